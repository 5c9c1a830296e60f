/*
 * Builds a page that compresses video towards a size picked from presets or typed, and shows the
 * plan for the first input. The controls write into m_model and then call refresh(), which asks
 * the model for the run title, whether a run is possible, the preset to highlight and the line to
 * show. A change of the session's list goes through loadFacts() instead, which has the first
 * file's facts read by m_load, stores them in m_model.info and refreshes once they arrive. The
 * widgets must exist before the constructor calls loadFacts(), because refresh() writes to them.
 */
#include "CompressToSizeView.h"

#include "LatestLoad.h"
#include "Pages.h"
#include "VideoPageWidgets.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova::ui::tools {

namespace {

using Facts = std::optional<VideoEngine::VideoInfo>;

// The field's text: no or one fractional digit, in the person's locale.
QString megabytesText(double megabytes) {
    // A whole number loses its decimals and others are rounded to one: 25.0 gives "25", 24.5 gives
    // "24.5" and 24.04 gives "24.0". The typed text is parsed with the same default locale, so
    // what is written here can be read back.
    const QLocale locale;
    return std::trunc(megabytes) == megabytes ? locale.toString(megabytes, 'f', 0)
                                              : locale.toString(megabytes, 'f', 1);
}

// A button whose height follows its label: a name too long for a narrow button wraps.
class PresetButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // The button has no text of its own, so its size has to come from the labels laid out inside
    // it. These overrides need a layout to be installed; makePresetButton() does so right after
    // creating the button.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

QPushButton* makePresetButton(const pipelines::SizePreset& preset, QWidget* parent) {
    auto* button = new PresetButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    // The visible words sit in child labels, so the button itself needs a name for assistive
    // tools.
    button->setAccessibleName(qstring(preset.name));
    auto* stack = new QVBoxLayout(button);
    stack->setContentsMargins(4, 6, 4, 6);
    stack->setSpacing(1);
    auto* size = new QLabel(QString::number(preset.megabytes, 'f', 0) + QStringLiteral(" MB"));
    size->setFont(Theme::font(Theme::FontStyle::headline, true));
    auto* name = new QLabel(qstring(preset.name));
    name->setFont(Theme::font(Theme::FontStyle::caption2));
    name->setWordWrap(true);
    for (QLabel* label : {size, name}) {
        label->setAlignment(Qt::AlignCenter);
        // Clicks on the size or the name have to reach the button, not stop at the label.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(label);
    }
    // Expanding lets the presets share the width of their row; the name then wraps to the share
    // its button gets.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    return button;
}

} // namespace

CompressToSizeView::CompressToSizeView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_load(new LatestLoad(this)) {
    auto* card = new OptionsCard();
    using Options = CompressToSizeModel::Options;
    auto* presets = new QHBoxLayout();
    presets->setSpacing(8);
    for (size_t i = 0; i < Options::presets.size(); ++i) {
        m_presets[i] = makePresetButton(Options::presets[i], card);
        presets->addWidget(m_presets[i]);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        connect(m_presets[i], &QPushButton::clicked, this,
                [this, i] { setTarget(Options::presets[i].megabytes); });
    }
    card->content()->addLayout(presets);

    auto* targetRow = new QHBoxLayout();
    targetRow->setSpacing(8);
    m_target = new QLineEdit(megabytesText(m_model.targetMB), card);
    m_target->setFixedWidth(70);
    m_target->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_target->setAccessibleName(qstring(Options::targetMB.label));
    auto* keepSound = new QCheckBox(qstring(Options::keepAudio.label), card);
    keepSound->setChecked(m_model.keepAudio);
    targetRow->addWidget(new QLabel(qstring(Options::targetMB.label), card));
    targetRow->addWidget(m_target);
    targetRow->addWidget(new QLabel(QStringLiteral("MB"), card));
    targetRow->addStretch(1);
    targetRow->addWidget(keepSound);
    card->content()->addLayout(targetRow);

    m_warning = new IconLabel(card);
    m_plan = styledLabel({}, Theme::FontStyle::callout, Theme::secondaryText(), card);
    m_plan->setWordWrap(true);
    card->content()->addWidget(m_warning);
    card->content()->addWidget(m_plan);
    addOptions(card);

    // This fires on Return or when the field loses focus, not at each key, so a half-typed number
    // is not reformatted. Text that is no number, an empty field included, is replaced by the
    // target still in force.
    connect(m_target, &QLineEdit::editingFinished, this, [this] {
        bool isNumber = false;
        const double typed = QLocale().toDouble(m_target->text().trimmed(), &isNumber);
        if (isNumber) {
            setTarget(typed);
        } else {
            m_target->setText(megabytesText(m_model.targetMB));
        }
    });
    connect(keepSound, &QCheckBox::toggled, this, [this](bool on) {
        m_model.keepAudio = on;
        refresh();
    });
    connect(&session, &ToolSession::changed, this, &CompressToSizeView::loadFacts);
    setRunAction([this] { m_model.run(this->session()); });
    loadFacts();
    // With a file in the list loadFacts() only starts a read, so this call gives the widgets their
    // first state until the facts arrive.
    refresh();
}

// Visibility is asked relative to this page, so the answer holds even while the page itself is not
// on screen. refresh() shows at most one of the two lines.
QString CompressToSizeView::planText() const {
    return m_plan->isVisibleTo(this)      ? m_plan->text()
           : m_warning->isVisibleTo(this) ? m_warning->text()
                                          : QString();
}

// Shared by the presets and the typed field. The model takes the number as given, while the field
// shows it rounded; setText() does not emit editingFinished, so this does not call itself again.
void CompressToSizeView::setTarget(double megabytes) {
    m_model.targetMB = megabytes;
    m_target->setText(megabytesText(megabytes));
    refresh();
}

// Only the first file matters here, so changes further down the list start no new read.
// m_hasLoaded tells "not loaded yet" from "loaded with an empty list", which both leave m_loaded
// empty.
void CompressToSizeView::loadFacts() {
    const auto first = firstFile(session());
    if (m_hasLoaded && first == m_loaded) {
        refresh();
        return;
    }
    m_hasLoaded = true;
    m_loaded = first;
    if (!first) {
        // With no file left, the read is given up and the facts are cleared, so no plan rests on a
        // file that is gone.
        m_load->forget();
        m_model.info.reset();
        refresh();
        return;
    }
    // The reading function holds a copy of the path and does not touch the page; only the second
    // function writes to the model.
    m_load->start<Facts>(
        [file = *first](std::stop_token token) -> Facts {
            try {
                return VideoEngine::info(file, {token, std::nullopt});
            } catch (const Cancelled&) {
                throw; // the page is going; the loader drops the read
            } catch (...) {
                return std::nullopt; // no plan and no run for a file that cannot be read
            }
        },
        [this](Facts facts) {
            m_model.info = std::move(facts);
            refresh();
        });
}

void CompressToSizeView::refresh() {
    const auto first = firstFile(session());
    // The size goes into the model before the title, the run check and the plan line are asked of
    // it.
    m_model.firstFileSize = first ? Format::size(*first) : 0;
    setRunTitle(m_model.runTitle());
    setCanRun(m_model.canRun());
    setNote(std::nullopt);

    const auto selected = m_model.selectedPreset();
    const QColor tint = Theme::tint(tool().category);
    QColor wash = tint;
    wash.setAlphaF(0.16f);
    for (size_t i = 0; i < m_presets.size(); ++i) {
        // An empty style sheet takes the highlight off a button that was selected before.
        m_presets[i]->setStyleSheet(
            selected == i ? QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px;"
                                           " background: %2; } QLabel { color: %1; }")
                                .arg(Theme::css(tint), Theme::css(wash))
                          : QString());
    }

    // Three outcomes: no line hides both widgets, a plan shows the plain text, and other kinds
    // show the icon label, green for alreadyUnder and a warning otherwise.
    const auto line = m_model.planLine();
    const bool isLabel = line && line->kind != CompressToSizeModel::LineKind::plan;
    m_plan->setVisible(line && !isLabel);
    m_warning->setVisible(isLabel);
    if (!line) {
        return;
    }
    if (!isLabel) {
        m_plan->setText(line->text);
    } else if (line->kind == CompressToSizeModel::LineKind::alreadyUnder) {
        m_warning->show("checkmark.circle", line->text, Theme::success());
    } else {
        m_warning->show("exclamationmark.triangle.fill", line->text, Theme::warning());
    }
}

KESTROVA_TOOL_PAGE(compressToSize, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new CompressToSizeView(t, s, p);
});

} // namespace kestrova::ui::tools
