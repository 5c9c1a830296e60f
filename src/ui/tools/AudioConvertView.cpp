#include "AudioConvertView.h"

#include "AudioPickers.h"
#include "Pages.h"
#include "ui/kit/Labels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui {

AudioConvertView::AudioConvertView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    m_model.tool = tool.id;
    auto* card = new OptionsCard();
    m_format = makeFormatPicker(false, card);
    m_bitrate = makeBitratePicker(card);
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
        m_model.bitrate = tag;
        update();
    });
    connect(&session, &ToolSession::changed, this, &AudioConvertView::update);
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

void AudioConvertView::update() {
    m_format->setCurrent(int(m_model.format));
    m_bitrate->setCurrent(m_model.bitrate);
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

} // namespace kestrova::ui
