#pragma once
// The panel in which a person chooses how burned-in captions look: a grid of style tiles,
// font, weight, size, position, text and highlight colours and the reels effects on the
// left; on the right a looping sample caption drawn by the caption renderer over a still
// frame of the person's video (a grey gradient without one). The hosting page owns the look:
// it hands it in with setLook() and hears every edit through lookChanged(). GUI thread only.

#include "CaptionPreview.h"
#include "CaptionStyleTiles.h"

#include "captions/CaptionStyle.h"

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
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrova::ui {
class SegmentedControl;
}

namespace kestrova::ui::tools {

class LatestLoad;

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
    // The parts of the controls column, made in focus order.
    QWidget* makeStyleGrid(QWidget* parent);
    QGridLayout* makeLookRows(QWidget* parent, bool showPosition);
    QComboBox* makeFontMenu(QWidget* parent);
    QWidget* makeHighlightRow(QWidget* parent);
    void addEffectToggles(QVBoxLayout* column, QWidget* parent);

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
