/*
 * Provides two language rows and a note about who writes the text. Both pickers share the same row
 * builder and store the language's identifier as item data, so labels can change without touching
 * the chosen value. Pages set a value through setId() or setCode() and hear of the person's choice
 * through chosen. The note is worked out by the plain function aiNoticeLine() and painted by
 * AINotice::refresh(), which runs at construction and again on show and window activation.
 */
#include "LanguagePickers.h"

#include "Translators.h"
#include "core/Settings.h"
#include "language/LLM.h"
#include "language/SpeechLanguage.h"
#include "language/TranslationBroker.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace kestrova::ui::tools {

namespace {

constexpr int kPickerWidth = 380;

// Installs the row's layout on `owner`, which also becomes the parent of the label and the box;
// the returned pointer carries no ownership.
QComboBox* languagePickerRow(QWidget* owner, const QString& label) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label, owner);
    auto* box = new QComboBox(owner);
    box->setMaximumWidth(kPickerWidth);
    box->setAccessibleName(label);
    title->setBuddy(box);
    row->addWidget(title);
    row->addWidget(box, 1);
    row->addStretch(0);
    return box;
}

// Selects the row tagged `value`, or none when no row has it.
void select(QComboBox* box, const std::string& value) {
    box->setCurrentIndex(box->findData(QString::fromStdString(value)));
}

std::string chosenValue(const QComboBox* box) {
    // With no row selected the data is an invalid variant, so the result is an empty string.
    return box->currentData().toString().toStdString();
}

} // namespace

SpeechLanguagePicker::SpeechLanguagePicker(const QString& label, QWidget* parent)
    : QWidget(parent), m_box(languagePickerRow(this, label)) {
    for (const auto& language : SpeechSupport::languages()) {
        m_box->addItem(QString::fromStdString(language.label()),
                       QString::fromStdString(language.id));
    }
    m_box->setToolTip(QStringLiteral("Every language here is transcribed on this computer."));
    // activated fires on the person's choice and not on setCurrentIndex(), so setId() does not
    // echo back to the page as chosen.
    connect(m_box, &QComboBox::activated, this, [this] { emit chosen(id()); });
}

void SpeechLanguagePicker::setId(const std::string& id) {
    select(m_box, id);
}

std::string SpeechLanguagePicker::id() const {
    return chosenValue(m_box);
}

TargetLanguagePicker::TargetLanguagePicker(const QString& label, QWidget* parent)
    : QWidget(parent), m_box(languagePickerRow(this, label)) {
    for (const auto& target : TranslationBroker::targets()) {
        // The plain name is a placeholder: the refresh below replaces it, assuming the preferred
        // language is spoken until the page passes the real one.
        m_box->addItem(QString::fromStdString(target.name), QString::fromStdString(target.code));
    }
    refresh(SpeechLanguage::preferred());
    connect(m_box, &QComboBox::activated, this, [this] { emit chosen(code()); });
}

void TargetLanguagePicker::refresh(const SpeechLanguage& spoken) {
    const Translators translators = Translators::here();
    const auto& targets = TranslationBroker::targets();
    // Rows and targets are matched by index, relying on the constructor having added them in this
    // same order. Item texts alone change, so the selection and the stored codes survive; the
    // double bound keeps the index inside both lists.
    for (int i = 0; i < m_box->count() && size_t(i) < targets.size(); ++i) {
        const auto& target = targets[size_t(i)];
        m_box->setItemText(
            i, QString::fromStdString(translators.label(spoken, target.code, target.name)));
    }
}

void TargetLanguagePicker::setCode(const std::string& code) {
    select(m_box, code);
}

std::string TargetLanguagePicker::code() const {
    return chosenValue(m_box);
}

AINoticeLine aiNoticeLine(bool available, const std::string& reason, const std::string& writer) {
    // An unavailable writer takes precedence over the setting, so the reason is shown whichever
    // writer is stored. After that, any value other than exactly "claude", an empty one included,
    // gives the on-device text.
    if (!available) {
        return {true, reason};
    }
    if (writer == "claude") {
        return {false, "Written by Claude through Claude Code: uses your Claude plan. Change it "
                       "in Settings › AI Writing."};
    }
    return {false, "Written by the on-device language model on this computer. For stronger "
                   "writing and Indian languages, choose Claude in Settings › AI Writing."};
}

AINotice::AINotice(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    refresh();
}

void AINotice::refresh() {
    m_line = aiNoticeLine(LLM::isAvailable(), LLM::unavailableReason(),
                          Settings::stringOrDefault(Settings::kAiWriter));
    const bool claude = Settings::stringOrDefault(Settings::kAiWriter) == "claude";
    // The warning is tested first here too, so the icon agrees with the text when Claude is chosen
    // but cannot run.
    const auto symbol = m_line.warning ? "exclamationmark.triangle.fill"
                        : claude       ? "sparkles"
                                       : "apple.logo";
    const auto color = m_line.warning ? Theme::warning() : Theme::secondaryText();
    const auto style = m_line.warning ? Theme::FontStyle::callout : Theme::FontStyle::caption;
    // Drawn at the widget's current pixel ratio, so the 14-unit icon stays sharp on scaled
    // screens.
    m_icon->setPixmap(Icons::pixmap(symbol, 14, color, devicePixelRatioF()));
    m_text->setFont(Theme::font(style));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(color)));
    m_text->setText(QString::fromStdString(m_line.text));
}

bool AINotice::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
        refresh();
    }
    // The event is passed on after the refresh, because QWidget still has to do its own handling
    // of it.
    return QWidget::event(event);
}

} // namespace kestrova::ui::tools
