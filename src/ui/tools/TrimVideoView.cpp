/*
 * Adds the exact switch and a line describing the current mode to the shared range page. The
 * switch writes to the model, and refresh() then brings the base page and the mode line up to
 * date.
 */
#include "TrimVideoView.h"

#include "VideoPageWidgets.h"
#include "core/QtStrings.h"
#include "ui/kit/Labels.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

TrimVideoView::TrimVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : VideoRangePage(tool, session, std::nullopt, parent) {
    auto* card = new OptionsCard();
    m_exact = new QCheckBox(qstring(TrimVideoModel::Options::exact.label), card);
    m_exact->setChecked(m_model.exact);
    m_modeText = captionLabel(m_model.modeText(), card);
    card->content()->addWidget(&editor());
    card->content()->addWidget(m_exact);
    card->content()->addWidget(m_modeText);
    addOptions(card);

    connect(m_exact, &QCheckBox::toggled, this, [this](bool on) {
        m_model.exact = on;
        refresh();
    });
    // Comes last because refresh() writes to m_modeText, which must exist by then.
    refresh();
}

// Until facts arrive here, the model's canRun() is false and its run() does nothing.
void TrimVideoView::takeFacts(const std::optional<VideoEngine::VideoInfo>& info) {
    m_model.info = info;
}

void TrimVideoView::refresh() {
    VideoRangePage::refresh();
    m_modeText->setText(m_model.modeText());
}

KESTROVA_TOOL_PAGE(trimVideo, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new TrimVideoView(t, s, p);
});

} // namespace kestrova::ui::tools
