#pragma once
// Draws the captions of one moment of a video: the progress bar, the hook title of the
// first seconds and the caption page on screen, laid out in lines with the style's fonts,
// colours, backgrounds and word effects. Keeps nothing itself; draw() keeps the words'
// pictures in the overlay's sprite cache. Any thread, several at once with different painters.
// Positions are y-up from the frame's bottom-left corner; the flip to QPainter's y-down space
// happens once, in draw() and image().

#include "captions/CaptionCanvas.h"
#include "captions/CaptionOverlay.h"
#include "captions/CaptionSprites.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kestrova::captions::CaptionRenderer {

// Draws bar, hook and page into `painter` (y-down, the frame's pixels). `centerY` (y-up,
// pixels) overrides the look's position.
void draw(const CaptionOverlay& overlay, double t, QSizeF size, QPainter& painter,
          std::optional<double> centerY = std::nullopt);
// Names the picture draw() makes at `t`: equal names at one size mean the same pixels.
std::string pictureKey(const CaptionOverlay& overlay, double t, QSizeF size,
                       std::optional<double> centerY = std::nullopt);
// The frame with its captions, over `background` covered and punched in when given.
// Absent when the bitmap cannot be made.
std::optional<QImage> image(const CaptionOverlay& overlay, double t, QSize size,
                            const QImage* background = nullptr);

// The base font size of a look on a frame of `size`.
double baseFontSize(QSizeF size, const CaptionLook& look);
// The look's font at `size` pixels.
CaptionFace font(const CaptionLook& look, double size);
// Words in lines no wider than `maxWidth` (a wider single word stays alone); empty words
// are dropped.
std::vector<std::vector<QString>> wrap(const std::vector<QString>& words, const CaptionFace& face,
                                       double maxWidth);

// Geometry of the progress bar (y-up): the track along the top edge and its accent part.
struct ProgressBar {
    QRectF track;
    QRectF done;
};
std::optional<ProgressBar> progressBar(QSizeF size, double t, double duration);
// The hook title's opacity and scale at t.
double hookAlpha(double t);
double hookScale(double t);
// Vertical centre (y-up) of the page at t.
double pageCentre(const CaptionOverlay& overlay, double t, double height,
                  std::optional<double> centerY);

// A page laid out: its lines of word indexes, with the transforms of the whole page.
struct PageLayout {
    std::vector<std::vector<int>> lines; // indexes into the page's words
    std::vector<double> widths;          // measured width of each word (by index)
    std::vector<double> lineWidths;
    int current = -1;    // the spoken word, −1 before any
    double fitScale = 1; // < 1 when the widest line is wider than maxW
    double anchorX = 0;  // the fit's fixed point
    double tilt = 0;     // radians, anticlockwise
    double popScale = 1; // the page's pop-in
};
// `sprites`, when given, keeps the words' measured widths.
PageLayout layoutPage(const CaptionPage& page, double t, const CaptionLook& look, QSizeF size,
                      SpriteCache* sprites = nullptr);

// Draws one page in the y-up space of `canvas`, the words' text through `sprites` when given.
void drawPage(const CaptionPage& page, double t, const CaptionLook& look, QSizeF size,
              double centerY, Canvas& canvas, SpriteCache* sprites = nullptr);
// Draws the hook title in the y-up space of `painter`.
void drawHook(const QString& hook, double t, QSizeF size, QPainter& painter);
// One line of text at a baseline point, with the dark stroke (16 %, thin 9 % of the size)
// carrying the canvas's shadow and the fill on top.
void drawOutlined(const QString& text, const CaptionFace& face, const QColor& fill, bool outline,
                  QPointF at, Canvas& canvas, bool thin = false);

} // namespace kestrova::captions::CaptionRenderer
