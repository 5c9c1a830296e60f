#pragma once
// Drawing one word of a caption page, and the background of its line, for CaptionRenderer;
// with the measures both use. Private to src/captions.

#include "captions/CaptionCanvas.h"
#include "captions/CaptionEffects.h"
#include "captions/CaptionSprites.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <limits>

namespace kestrova::captions::CaptionRenderer {

// The word as the style shows it (upper case in some).
QString shown(const Word& word, const CaptionStyleSpec& row);

// The number of graphemes of `text`, counting no further than `limit`, and where the last
// one counted ends.
struct Graphemes {
    int count = 0;
    qsizetype end = 0;
};
Graphemes graphemes(const QString& text, int limit = std::numeric_limits<int>::max());

double spaceWidth(const CaptionFace& face);
double pointSize(const CaptionFace& face);
// The dark stroke around outlined text: 16 % of the size, 9 % when thin.
double outlineWidth(const CaptionFace& face, bool thin);
QPainterPath rounded(const QRectF& rect, double radius);
void scaleAbout(QPainter& painter, QPointF point, double scale);
// Whether the word is drawn in the page's bigger face.
bool bigWord(const Word& word, const CaptionLook& look, const CaptionStyleSpec& row);

// Where a word's sprites come from: the cache, the word's transform when not animated, and
// whether its transform stays as it is for the next frame.
struct WordSprites {
    SpriteCache& cache;
    const QTransform& rest;
    bool steady = false;
};

// The background of line `line` of `lineCount` (box, band, banner or sticker), y-up.
void drawLineBackground(Canvas& canvas, const CaptionStyleSpec& row, const CaptionLook& look,
                        const QRectF& box, double pad, double bs, int pageIndex, int line,
                        int lineCount, double lh, double firstBaselineMinusDescent,
                        const WordSprites* sprites);

// Draws `word` (its text `fullText`) at the baseline point `at` with its effect at
// input.t: box, marker, underline, the text's layers and the emoji above.
void drawWord(Canvas& page, const Word& word, const QString& fullText, const CaptionFace& face,
              double width, QPointF at, double ascentBs, double descentBs, const WordInput& input,
              const WordSprites* sprites);

// Adds every field of `e` to `key`.
void addEffect(KeyWriter& key, const WordEffect& e);

} // namespace kestrova::captions::CaptionRenderer
