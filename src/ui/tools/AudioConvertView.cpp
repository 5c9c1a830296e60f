/*
 * Shows one page class for two tools, registered separately at the end and told apart by the tool
 * id kept in the model. A pick is written to the model first, then update() copies the whole model
 * back into the widgets. Changes of the session's file list take the same path, because the run
 * title depends on the file count.
 */
#include "AudioConvertView.h"

#include "AudioPickers.h"
#include "Pages.h"
#include "pipelines/AudioQuality.h"
#include "ui/kit/Labels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

AudioConvertView::AudioConvertView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    // Must precede the first update(): the model defaults to convertAudio, so the extract page
    // would otherwise show the convert titles.
    m_model.tool = tool.id;
    auto* card = new OptionsCard();
    using Options = AudioConvertModel::Options;
    m_format = makePicker(Options::format.label, Options::format.choices, 320, card);
    m_bitrate = makePicker(Options::bitrate.label, pipelines::qualities, 320, card);
    m_description = captionLabel({}, card);
    ChoicePicker::alignLabels({m_format, m_bitrate});
    card->content()->addWidget(m_format);
    card->content()->addWidget(m_bitrate);
    card->content()->addWidget(m_description);
    addOptions(card);

    connect(m_format, &ChoicePicker::chosen, this, [this](int tag) {
        m_model.format = AudioFormat(tag);
        update();
    });
    connect(m_bitrate, &ChoicePicker::chosen, this, [this](int tag) {
        m_model.kbps = tag;
        update();
    });
    connect(&session, &ToolSession::changed, this, &AudioConvertView::update);
    // this-> reaches the accessor, since the plain name is the constructor's parameter, which the
    // lambda does not capture.
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

void AudioConvertView::update() {
    // Setting a picker from code does not emit chosen(), so update() cannot trigger itself here.
    m_format->setCurrent(int(m_model.format));
    m_bitrate->setCurrent(int(m_model.kbps));
    m_bitrate->setVisible(m_model.showsBitrate());
    m_description->setText(m_model.description());
    setRunTitle(m_model.runTitle(session().files().size()));
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(convertAudio, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new AudioConvertView(t, s, p);
});
KESTROVA_TOOL_PAGE(extractAudio, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new AudioConvertView(t, s, p);
});

} // namespace kestrova::ui::tools
