/*
 * Builds the controls for each resize mode up front and shows the group that fits the current one.
 * Edits flow from a widget's signal into m_model, and sync() then refreshes visibility, title,
 * note and preview line from there. The constructor makes all widgets before it connects the
 * shared signals and calls sync(), which uses every group without checking for null.
 */
#include "ResizeImageView.h"

#include "Pages.h"
#include "PhotoControls.h"
#include "PhotoViews.h"
#include "core/QtStrings.h"
#include "photo/ImageEngine.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

namespace {

// The percent slider counts in steps of this size, so its value must be multiplied by it to get a
// percentage.
constexpr int kPercentStep = 5;

// The title serves as accessible name and tooltip only; a visible label is up to the caller. The
// range starts at 0 whatever the option's own minimum is.
QSpinBox* numberField(const QString& title, int width, int maximum, QWidget* parent) {
    auto* field = new QSpinBox(parent);
    field->setAccessibleName(title);
    field->setToolTip(title);
    field->setRange(0, maximum);
    field->setGroupSeparatorShown(true);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setFixedWidth(width);
    return field;
}

QHBoxLayout* rowOf(QWidget* owner) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return row;
}

} // namespace

ResizeImageView::ResizeImageView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    auto* card = new OptionsCard();
    QVBoxLayout* column = card->content();

    using Options = ResizeImageModel::Options;
    QStringList titles;
    for (ResizeMode mode : Options::pageModes) {
        // The result of find() is used unchecked, so each mode in pageModes needs an entry in
        // Options::mode.
        titles << qstring(Options::mode.find(mode)->label);
    }
    m_mode = new SegmentedControl(titles, card);
    m_mode->setMaximumWidth(560);
    column->addWidget(m_mode);
    // Exactly one of these three groups is visible after sync(): KB and Percent have their own,
    // and the other modes share the box.
    m_kbControls = makeKBControls(card);
    m_percentControls = makePercentControls(card);
    m_boxControls = makeBoxControls(card);
    column->addWidget(m_kbControls);
    column->addWidget(m_percentControls);
    column->addWidget(m_boxControls);
    m_modeNote = captionLabel(QString(), card);
    column->addWidget(m_modeNote);
    m_quality = new QualitySlider(m_model.quality, card);
    column->addWidget(m_quality);
    addOptions(card);

    connect(m_mode, &SegmentedControl::currentChanged, this, [this](int index) {
        // The index counts in pageModes, the list the titles came from; at() throws if it is out
        // of range.
        m_model.mode = ResizeImageModel::Options::pageModes.at(static_cast<size_t>(index));
        sync();
    });
    connect(m_quality, &QualitySlider::qualityChanged, this,
            [this](double quality) { m_model.quality = quality; });
    connect(&m_model, &ResizeImageModel::changed, this, &ResizeImageView::sync);
    connect(&session, &ToolSession::changed, this, [this] {
        m_model.setFiles(this->session().files());
        // Needed besides the model's signal, because the run title counts all files and setFiles
        // signals only for a new first one.
        sync();
    });
    setCanRun(true);
    setRunAction([this] { run(); });
    m_model.setFiles(session.files());
    sync();
}

// The two number fields are what writes kb and minKB in the model. No sync() follows an edit, as
// there is no preview line in this mode and nothing else on the page depends on these values.
QWidget* ResizeImageView::makeKBControls(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    auto* limitRow = new QWidget(box);
    auto* limit = rowOf(limitRow);
    using Options = ResizeImageModel::Options;
    limit->addWidget(new QLabel(qstring(Options::maxKB.label), limitRow));
    m_kb = numberField(QStringLiteral("KB"), 70, int(Options::maxKB.max), limitRow);
    m_kb->setValue(m_model.kb);
    limit->addWidget(m_kb);
    limit->addWidget(new QLabel(QStringLiteral("KB"), limitRow));
    for (int kb : {20, 50, 100, 200, 500, 1000}) {
        auto* button = linkButton(
            kb < 1000 ? QStringLiteral("%1 KB").arg(kb) : QStringLiteral("1 MB"), limitRow);
        // A shortcut sets the field rather than the model; the field's valueChanged then stores
        // the number, so the two stay equal.
        connect(button, &QPushButton::clicked, this, [this, kb] { m_kb->setValue(kb); });
        limit->addWidget(button);
    }
    limit->addStretch(1);
    rows->addWidget(limitRow);

    auto* minimumRow = new QWidget(box);
    auto* minimum = rowOf(minimumRow);
    minimum->addWidget(new QLabel(qstring(Options::minKB.label), minimumRow));
    m_minKB = numberField(QStringLiteral("KB"), 70, int(Options::minKB.max), minimumRow);
    m_minKB->setValue(m_model.minKB);
    minimum->addWidget(m_minKB);
    minimum->addWidget(new QLabel(QStringLiteral("KB (0 = no minimum)"), minimumRow));
    minimum->addStretch(1);
    rows->addWidget(minimumRow);

    connect(m_kb, &QSpinBox::valueChanged, this, [this](int kb) { m_model.kb = kb; });
    connect(m_minKB, &QSpinBox::valueChanged, this, [this](int kb) { m_model.minKB = kb; });
    return box;
}

QWidget* ResizeImageView::makePercentControls(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setMaximumWidth(460);
    auto* row = rowOf(box);
    const QString scale = qstring(ResizeImageModel::Options::percent.label);
    row->addWidget(new QLabel(scale, box));
    m_percent = new QSlider(Qt::Horizontal, box);
    m_percent->setAccessibleName(scale);
    // With steps of 5 the slider runs from 1 to 40, which is 5% to 200%.
    m_percent->setRange(1, 200 / kPercentStep);
    // The division drops the remainder: 50 gives step 10, and so would 52, while the readout shows
    // the model's own value until the slider moves.
    m_percent->setValue(static_cast<int>(m_model.percent) / kPercentStep);
    row->addWidget(m_percent, 1);
    m_percentReadout = new QLabel(ResizeImageModel::percentReadout(m_model.percent), box);
    m_percentReadout->setFont(Theme::font(Theme::FontStyle::monospaced));
    m_percentReadout->setFixedWidth(50);
    m_percentReadout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_percentReadout);
    connect(m_percent, &QSlider::valueChanged, this, [this](int step) {
        // Step 15 becomes 75 percent; the readout is set here because sync() doesn't touch it.
        m_model.percent = step * kPercentStep;
        m_percentReadout->setText(ResizeImageModel::percentReadout(m_model.percent));
        sync();
    });
    return box;
}

QWidget* ResizeImageView::makeBoxControls(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = rowOf(box);
    using Options = ResizeImageModel::Options;
    m_width = numberField(qstring(Options::width.label), 80, int(Options::width.max), box);
    m_width->setValue(m_model.width);
    m_height = numberField(qstring(Options::height.label), 80, int(Options::height.max), box);
    m_height->setValue(m_model.height);
    row->addWidget(m_width);
    row->addWidget(new QLabel(QStringLiteral("×"), box));
    row->addWidget(m_height);
    row->addWidget(new QLabel(QStringLiteral("px"), box));
    auto* presets = new QToolButton(box);
    presets->setText(qstring(Options::preset.label));
    presets->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(presets);
    for (const ResizeImageModel::Preset& preset : Options::presets) {
        // The preset is captured by copy, so the action doesn't depend on the loop's reference.
        menu->addAction(ResizeImageModel::presetLabel(preset), this, [this, preset] {
            m_model.applyPreset(preset);
            // The model already holds both numbers. Muting the fields keeps each setValue from
            // writing back and running its own sync(); the single call below covers both. The
            // blockers last until the end of the lambda.
            const QSignalBlocker quietWidth(m_width);
            const QSignalBlocker quietHeight(m_height);
            m_width->setValue(m_model.width);
            m_height->setValue(m_model.height);
            sync();
        });
    }
    presets->setMenu(menu);
    row->addWidget(presets);
    row->addStretch(1);
    connect(m_width, &QSpinBox::valueChanged, this, [this](int value) {
        m_model.width = value;
        sync();
    });
    connect(m_height, &QSpinBox::valueChanged, this, [this](int value) {
        m_model.height = value;
        sync();
    });
    return box;
}

void ResizeImageView::sync() {
    const auto& modes = ResizeImageModel::Options::pageModes;
    // Turns the mode into its segment index. A mode that pageModes lacks would give the length of
    // the list, one past the last segment.
    m_mode->setCurrent(static_cast<int>(std::ranges::find(modes, m_model.mode) - modes.begin()));
    m_kbControls->setVisible(m_model.mode == ResizeMode::KB);
    m_percentControls->setVisible(m_model.mode == ResizeMode::Percent);
    m_boxControls->setVisible(m_model.showsBox());
    const auto note = m_model.modeNote();
    m_modeNote->setText(note.value_or(QString()));
    m_modeNote->setVisible(note.has_value());
    m_quality->setVisible(m_model.showsQuality());
    setRunTitle(ResizeImageModel::runTitle(session().files().size()));
    // Without a preview, as before the size is read or in KB mode, this passes an empty note.
    setNote(m_model.preview());
}

void ResizeImageView::run() {
    m_model.run(session());
}

// Makes a new page on each call and hands the parent on to it.
KESTROVA_TOOL_PAGE(resizeImage, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new ResizeImageView(t, s, p);
});

} // namespace kestrova::ui::tools
