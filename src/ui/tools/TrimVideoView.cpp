#include "TrimVideoView.h"

#include "Pages.h"
#include "VideoPageWidgets.h"
#include "VideoPreview.h"
#include "VideoRangeEditor.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui {

TrimVideoView::TrimVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_preview(new VideoPreview(this)) {
    auto* card = new OptionsCard();
    m_editor = new VideoRangeEditor(*m_preview, std::nullopt, Theme::tint(tool.category), card);
    m_exact = new QCheckBox(QStringLiteral("Frame-exact cut"), card);
    m_modeText = secondaryText(m_model.modeText(), card);
    card->content()->addWidget(m_editor);
    card->content()->addWidget(m_exact);
    card->content()->addWidget(m_modeText);
    addOptions(card);

    connect(m_editor, &VideoRangeEditor::rangeEdited, this, [this](double start, double end) {
        m_model.start = start;
        m_model.end = end;
        refresh();
    });
    connect(m_exact, &QCheckBox::toggled, this, [this](bool on) {
        m_model.exact = on;
        refresh();
    });
    connect(m_preview, &VideoPreview::changed, this, &TrimVideoView::previewChanged);
    connect(&session, &ToolSession::changed, this, [this] {
        if (isVisible()) {
            m_preview->load(firstFile(this->session()));
        }
    });
    setRunAction([this] {
        m_preview->stop();
        m_model.run(this->session());
    });
    refresh();
}

void TrimVideoView::showEvent(QShowEvent* event) {
    ToolScaffold::showEvent(event);
    m_preview->load(firstFile(session()));
}

void TrimVideoView::hideEvent(QHideEvent* event) {
    m_preview->stop();
    ToolScaffold::hideEvent(event);
}

void TrimVideoView::previewChanged() {
    m_model.info = m_preview->info();
    const std::optional<double> duration =
        m_model.info ? std::optional(m_model.info->duration) : std::nullopt;
    if (duration != m_duration) {
        m_duration = duration;
        m_model.durationChanged(duration);
        m_editor->setRange(m_model.start, m_model.end);
    }
    refresh();
}

void TrimVideoView::refresh() {
    setRunTitle(m_model.runTitle());
    setCanRun(m_model.canRun());
    setNote(m_model.note());
    m_modeText->setText(m_model.modeText());
}

KESTROVA_TOOL_PAGE(trimVideo, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new TrimVideoView(t, s, p);
});

} // namespace kestrova::ui
