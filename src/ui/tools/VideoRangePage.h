#pragma once
// The frame of the pages that cut a range out of their first input: the preview and its
// range editor, and the model that keeps the range. The preview follows the first file
// while the page shows and stops when the page hides or a run starts. GUI thread only.

#include "Pages.h"
#include "VideoPreview.h"
#include "VideoRangeEditor.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolScaffold.h"

#include <QScrollArea>

#include <algorithm>
#include <optional>

namespace kestrova::ui::tools {

// `Model` has `start`, `end`, `durationChanged()`, `runTitle()`, `canRun()`, `note()` and
// `run()`.
template <typename Model> class VideoRangePage : public ToolScaffold {
public:
    const Model& model() const { return m_model; }
    VideoPreview& preview() const { return *m_preview; }
    VideoRangeEditor& editor() const { return *m_editor; }

protected:
    // `maxLength`: the longest range the editor allows (none: no limit). The page places
    // editor() in its options and calls refresh() once it is built.
    VideoRangePage(const ToolInfo& tool, ToolSession& session, std::optional<double> maxLength,
                   QWidget* parent)
        : ToolScaffold(tool, session, parent), m_preview(new VideoPreview(this)),
          m_editor(new VideoRangeEditor(*m_preview, maxLength, Theme::tint(tool.category), this)) {
        connect(m_editor, &VideoRangeEditor::rangeEdited, this, [this](double start, double end) {
            m_model.start = start;
            m_model.end = end;
            refresh();
        });
        connect(m_preview, &VideoPreview::changed, this, [this] { previewChanged(); });
        connect(&session, &ToolSession::changed, this, [this] {
            if (isVisible()) {
                m_preview->load(firstFile(this->session()));
            }
        });
        setRunAction([this] {
            m_preview->stop();
            m_model.run(this->session());
        });
    }

    // The model's facts of the first input: the preview's, or none while there are none.
    virtual void takeFacts(const std::optional<VideoEngine::VideoInfo>& info) = 0;
    // Shows what the model derives; a page with more to show adds to it.
    virtual void refresh() {
        setRunTitle(m_model.runTitle());
        setCanRun(m_model.canRun());
        setNote(m_model.note());
    }

    void showEvent(QShowEvent* event) override {
        ToolScaffold::showEvent(event);
        m_preview->load(firstFile(session()));
    }
    void resizeEvent(QResizeEvent* event) override {
        ToolScaffold::resizeEvent(event);
        fitPlayer();
    }
    void hideEvent(QHideEvent* event) override {
        m_preview->stop();
        ToolScaffold::hideEvent(event);
    }

    Model m_model;

private:
    // The player gives up height (down to its least) so that the page fits the window's
    // height where it can, and the run button stays in view.
    void fitPlayer() {
        QScrollArea* scroll = scrollArea();
        QWidget* content = scroll->widget();
        const int width = scroll->viewport()->width();
        const int needed = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                        : content->sizeHint().height();
        const int current = m_editor->playerHeight();
        const int wanted = current + scroll->viewport()->height() - needed;
        if (std::clamp(wanted, VideoRangeEditor::kPlayerMin, VideoRangeEditor::kPlayerMax) !=
            current) {
            m_editor->setPlayerHeight(wanted);
        }
    }

    void previewChanged() {
        const std::optional<VideoEngine::VideoInfo>& info = m_preview->info();
        takeFacts(info);
        const std::optional<double> duration = info ? std::optional(info->duration) : std::nullopt;
        // Only a new video resets the range: the preview also changes as it plays.
        if (duration != m_duration) {
            m_duration = duration;
            m_model.durationChanged(duration);
            m_editor->setRange(m_model.start, m_model.end);
        }
        refresh();
        fitPlayer();
    }

    VideoPreview* m_preview;
    VideoRangeEditor* m_editor;
    std::optional<double> m_duration;
};

} // namespace kestrova::ui::tools
