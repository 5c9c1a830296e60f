/*
 * Builds the volume page's option controls and keeps them in step with m_model. A widget's signal
 * writes one field of the model, then update() writes the model back to the widgets, the run title
 * and the parts that depend on the mode. The run action calls the model at the moment of running,
 * so the job gets the options as they are then. A change of the session also leads to update(),
 * because the title depends on the number of files.
 */
#include "BoostVolumeView.h"

#include "AudioPickers.h"
#include "Pages.h"

#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

BoostVolumeView::BoostVolumeView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    auto* card = new OptionsCard();
    using Options = BoostVolumeModel::Options;
    QStringList modes;
    for (const auto& mode : Options::modes) {
        modes << qstring(mode.label);
    }
    m_modes = new SegmentedControl(modes, card);
    // The segments keep their own widths.
    auto* modeRow = new QHBoxLayout();
    modeRow->addWidget(m_modes);
    modeRow->addStretch(1);
    card->content()->addLayout(modeRow);

    // The controls that count in the boost mode only share this parent, so update() hides or shows
    // them with one call.
    m_boost = new QWidget(card);
    auto* boost = new QVBoxLayout(m_boost);
    boost->setContentsMargins(0, 0, 0, 0);
    auto* gainRow = new QHBoxLayout();
    auto* gainLabel = new QLabel(qstring(Options::gain.label), m_boost);
    m_gain = new QSlider(Qt::Horizontal, m_boost);
    m_gain->setRange(int(Options::gain.min), int(Options::gain.max));
    m_gain->setSingleStep(1);
    m_gain->setPageStep(1);
    gainLabel->setBuddy(m_gain);
    m_gainText = new QLabel(m_boost);
    m_gainText->setFont(Theme::font(Theme::FontStyle::monospaced));
    // A fixed width keeps the slider from changing length as the readout grows, say from "+6 dB"
    // to "+12 dB".
    m_gainText->setFixedWidth(60);
    m_gainText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gainRow->addWidget(gainLabel);
    gainRow->addWidget(m_gain, 1);
    gainRow->addWidget(m_gainText);
    boost->addLayout(gainRow);
    m_explanation = captionLabel({}, m_boost);
    boost->addWidget(m_explanation);
    m_limiter = new QCheckBox(qstring(Options::limiter.label), m_boost);
    boost->addWidget(m_limiter);
    card->content()->addWidget(m_boost);

    m_modeText = styledLabel({}, Theme::FontStyle::callout, Theme::secondaryText(), card);
    m_modeText->setWordWrap(true);
    card->content()->addWidget(m_modeText);
    card->content()->addWidget(
        captionLabel(QStringLiteral("Videos keep their picture exactly as it is; only the sound "
                                    "changes. Audio saves in the same format as the original."),
                     card));
    addOptions(card);

    // Connected after the controls are set up: setRange() can move the slider's value, and a
    // signal from that would overwrite the model's initial gain.
    connect(m_modes, &SegmentedControl::currentChanged, this, [this](int index) {
        // The segments were added in the order of Options::modes, so a segment's index finds its
        // value in the same list.
        m_model.mode = BoostVolumeModel::Options::modes[size_t(index)].value;
        update();
    });
    connect(m_gain, &QSlider::valueChanged, this, [this](int value) {
        m_model.gain = value;
        update();
    });
    connect(m_limiter, &QCheckBox::toggled, this, [this](bool on) {
        m_model.limiter = on;
        update();
    });
    connect(&session, &ToolSession::changed, this, &BoostVolumeView::update);
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

// Hides QWidget::update(): within this class the name means a refresh from the model, not a
// request to repaint. The setters can signal back into it, but Qt's slider and check box signal
// only on a real change, so the nesting ends.
void BoostVolumeView::update() {
    m_modes->setCurrent(BoostVolumeModel::Options::mode.indexOf(m_model.mode));
    const bool boost = m_model.mode == BoostVolumeModel::Mode::boost;
    m_boost->setVisible(boost);
    m_gain->setValue(int(m_model.gain));
    m_gainText->setText(m_model.gainText());
    m_explanation->setText(m_model.explanation());
    m_limiter->setChecked(m_model.limiter);
    const auto text = m_model.modeText();
    m_modeText->setText(text.value_or(QString()));
    m_modeText->setVisible(text.has_value());
    setRunTitle(m_model.runTitle(session().files().size()));
    setCanRun(true);
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(boostVolume, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new BoostVolumeView(t, s, p);
});

} // namespace kestrova::ui::tools
