#pragma once
// The panel in which a person chooses how burned-in captions look: a grid of style tiles,
// font, weight, size, position, text and highlight colours and the reels effects on the
// left; on the right a looping sample caption drawn by the caption renderer over a still
// frame of the person's video (a grey gradient without one). The hosting page owns the look:
// it hands it in with setLook() and hears every edit through lookChanged(). GUI thread only.

#include "captions/CaptionOverlay.h"
#include "captions/CaptionStyle.h"
#include "language/Transcript.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QImage>
#include <QSize>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace kestrova::ui {
class SegmentedControl;
}

namespace kestrova::ui::tools {

class LatestLoad;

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

// One tile of the style grid: the style's name in its font, weight and colour.
class StyleTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyleTile(captions::CaptionStyle style, QWidget* parent = nullptr);
    captions::CaptionStyle style() const { return m_style; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    captions::CaptionStyle m_style;
    bool m_keyboardFocus = false; // reached with Tab: shows the focus ring
    QString m_text;
    QFont m_font;
    QColor m_color;
    bool m_selected = false;
};

// The row of text-colour dots; the dot close to the current colour is ringed.
class ColorSwatches : public QWidget {
    Q_OBJECT
public:
    explicit ColorSwatches(QWidget* parent = nullptr);
    void setColor(const QColor& color); // no signal
    // The name of the ringed dot, if any.
    std::optional<std::string> marked() const;

signals:
    void chosen(const QColor& color);

private:
    std::vector<QAbstractButton*> m_dots;
};

// What the hosting page gives the editor. Outside the class, so that `Config config = {}` can
// use its defaults inside it.
struct CaptionLookConfig {
    std::optional<std::filesystem::path> video; // frame and shape of the preview
    std::optional<QSize> aspect;                // fixed shape; wins over the video's
    bool showEffects = true;                    // the "Reels effects" block
    bool showPosition = true;                   // the "Position" row
};

class CaptionLookEditor : public QWidget {
    Q_OBJECT
public:
    using Config = CaptionLookConfig;
    // Styles shown before the person asks for all.
    static constexpr int kFirstStyles = 12;

    explicit CaptionLookEditor(Config config = {}, QWidget* parent = nullptr);
    ~CaptionLookEditor() override;

    void setVideo(std::optional<std::filesystem::path> video); // reloads the still frame
    void setAspect(std::optional<QSize> aspect);
    void setLook(const captions::CaptionLook& look); // no signal
    const captions::CaptionLook& look() const { return m_look; }

    CaptionPreview* preview() const { return m_preview; }
    // The shape the preview is given: the fixed aspect, else the video's (16:9 at first).
    QSizeF previewAspect() const;
    bool showsAllStyles() const { return m_showAll; }
    // True while the still frame of the current video is being read.
    bool isLoadingFrame() const { return m_loading; }

    QSize minimumSizeHint() const override;

signals:
    void lookChanged(const kestrova::captions::CaptionLook& look); // every edit

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    template <typename Edit> void edit(Edit change);
    void refresh();
    void showStyles();
    void pickHighlight();

    captions::CaptionLook m_look;
    std::optional<std::filesystem::path> m_video;
    std::optional<QSize> m_aspect;
    QSizeF m_videoAspect{16, 9};
    bool m_showAll = false;
    bool m_loading = false;

    QBoxLayout* m_panel;
    QWidget* m_controls;
    QWidget* m_grid;
    std::vector<StyleTile*> m_tiles;
    QPushButton* m_more;
    QLabel* m_hint;
    QComboBox* m_font;
    SegmentedControl* m_weight;
    SegmentedControl* m_size;
    SegmentedControl* m_position = nullptr;
    ColorSwatches* m_text;
    QWidget* m_highlightRow;
    QLabel* m_highlightLabel;
    QPushButton* m_well;
    QPushButton* m_styleColour;
    QCheckBox* m_zoom = nullptr;
    QCheckBox* m_emphasis = nullptr;
    QCheckBox* m_hook = nullptr;
    QCheckBox* m_progress = nullptr;
    CaptionPreview* m_preview;
    LatestLoad* m_loader;
};

} // namespace kestrova::ui::tools
