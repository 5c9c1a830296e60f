#pragma once
// The caption editor's preview: a looping sample caption drawn by the caption renderer over a
// still frame of the person's video (a grey gradient without one), in the frame's shape.
// GUI thread only.

#include "captions/CaptionOverlay.h"
#include "captions/CaptionStyle.h"
#include "language/Transcript.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace kestrova::ui::tools {

// The box and bitmap of the preview for a frame shape: any portrait shape is shown 9:16,
// any landscape one 16:9, a square 1:1.
struct PreviewShape {
    QSize bitmap;  // pixels the renderer draws
    int width = 0; // displayed width, device-independent pixels
    double ratio = 1;

    int height() const;
    friend bool operator==(const PreviewShape&, const PreviewShape&) = default;
};
PreviewShape previewShape(QSizeF aspect);

// The sample caption as one timed cue between 0.3 s and 4.3 s; when the look marks key
// words, its first "captions" is one, with the fire emoji.
std::vector<Cue> previewCues(const captions::CaptionLook& look, const std::string& sample);

// The looping sample caption: one renderer frame per tick, at most 30 a second, the loop
// position taken from the wall clock.
class CaptionPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLoop = 4.8; // seconds
    static constexpr const char* kSample = "This is how your captions will look on the video";
    static constexpr const char* kHook = "Watch this first";

    explicit CaptionPreview(QWidget* parent = nullptr);

    void setLook(const captions::CaptionLook& look);
    // A null image shows the gradient.
    void setBackground(QImage background);
    const QImage& background() const { return m_background; }
    void setAspect(QSizeF aspect);
    const PreviewShape& shape() const { return m_shape; }
    // Holds the loop at `t` (pictures of a fixed moment); none follows the clock again.
    void freezeAt(std::optional<double> t);
    // Where the loop is now.
    double time() const;
    const captions::CaptionOverlay& overlay() const { return *m_overlay; }
    // The renderer's frame at `t`, as the preview shows it; absent when the bitmap cannot
    // be made.
    std::optional<QImage> frame(double t) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();

    captions::CaptionLook m_look;
    QImage m_background;
    PreviewShape m_shape;
    std::optional<captions::CaptionOverlay> m_overlay;
    std::optional<double> m_frozen;
    QTimer* m_timer;
};

} // namespace kestrova::ui::tools
