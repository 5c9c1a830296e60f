/*
 * Paints one caption word and the background behind a line of words, in coordinates where y grows
 * upwards. drawWord asks wordEffect how the word looks at this moment, moves and scales the
 * painter about the word's centre, paints box, marker and underline, and then the text. The text
 * becomes a stack of layers, bottom first, each with a key that stands for its pixels. With
 * WordSprites given, the layers go through its cache under those keys; without them each layer is
 * drawn directly. The line backgrounds follow the same two paths for stickers.
 */
#include "captions/CaptionWords.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova::captions::CaptionRenderer {

// Upper-casing can change the length ("ß" becomes "SS"), so grapheme counts and cuts belong on
// this result and not on word.text.
QString shown(const Word& word, const CaptionStyleSpec& row) {
    const QString text = QString::fromStdString(word.text);
    return row.uppercase ? text.toUpper() : text;
}

// Counts user-visible characters up to `limit`; `end` is the UTF-16 index just after the last one
// counted, fit for QString::left. For "e" plus a combining accent plus "x" and limit 1, count is 1
// and end is 2, so the accent stays with its letter.
Graphemes graphemes(const QString& text, int limit) {
    Graphemes out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (out.count < limit && finder.toNextBoundary() != -1) {
        ++out.count;
        out.end = finder.position();
    }
    return out;
}

double spaceWidth(const CaptionFace& face) {
    return QFontMetricsF(face.font).horizontalAdvance(QChar(' ')) * face.scale;
}

// The font must be sized in pixels: QFont::pixelSize() is -1 for a font sized in points.
double pointSize(const CaptionFace& face) {
    return face.font.pixelSize() * face.scale;
}

// The full stroke width. The stroke is centred on the glyph edge, so half of it shows outside: at
// size 100 it is 16 wide and reaches 8 past the glyph.
double outlineWidth(const CaptionFace& face, bool thin) {
    return (thin ? 0.09 : 0.16) * pointSize(face);
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Qt applies the last call to the coordinates first: `point` moves to the origin, is scaled there
// and moves back, so it stays in place. The painter is left changed; the caller saves and restores
// it.
void scaleAbout(QPainter& painter, QPointF point, double scale) {
    painter.translate(point);
    painter.scale(scale, scale);
    painter.translate(-point);
}

bool bigWord(const Word& word, const CaptionLook& look, const CaptionStyleSpec& row) {
    return row.emphasis && look.usesEmphasis() && word.emphasis;
}

// The first kind that matches wins: soft box, banner, band, sticker. A row with both softBox and
// band gets the soft box alone, and a row with none of them paints nothing.
void drawLineBackground(Canvas& canvas, const CaptionStyleSpec& row, const CaptionLook& look,
                        const QRectF& box, double pad, double bs, int pageIndex, int line,
                        int lineCount, double lh, double firstBaselineMinusDescent,
                        const WordSprites* sprites) {
    QPainter& painter = canvas.painter;
    if (row.softBox) {
        painter.fillPath(rounded(box, 0.6 * pad), QColor::fromRgbF(0, 0, 0, 0.6f));
    } else if (row.banner) {
        const QRectF grown = box.adjusted(-0.3 * pad, -0.2 * pad, 0.3 * pad, 0.2 * pad);
        painter.fillPath(rounded(grown, 0.3 * pad), look.accent());
    } else if (row.band) {
        painter.fillPath(rounded(box, pad), QColor::fromRgbF(0, 0, 0, 0.72f));
        // The bar is drawn once, with the first line, and spans all lines of the page.
        if (row.accentBar && line == 0) {
            // Lines stack towards smaller y, so the bar starts half a pad below the last line.
            // With 3 lines, lh 40, pad 10 and a first value of 200, y is 200 - 120 + 40 - 5 = 115
            // and the bar ends at 237.
            const double y = firstBaselineMinusDescent - lineCount * lh + lh - 0.5 * pad;
            painter.fillRect(
                QRectF(box.left() - 0.6 * pad, y, 0.35 * pad, lineCount * lh + 0.2 * pad),
                look.accent());
        }
    } else if (row.sticker) {
        painter.save();
        // Radians, about -2.6 or 2.3 degrees. The parity of page plus line makes neighbouring
        // lines lean opposite ways, and so does the same line on the next page.
        const double angle = (pageIndex + line) % 2 == 0 ? -0.045 : 0.04;
        QTransform tilt;
        tilt.translate(box.center().x(), box.center().y());
        // QTransform::rotate takes degrees. The translations around it keep the box centre fixed.
        tilt.rotate(angle * 180 / std::numbers::pi);
        tilt.translate(-box.center().x(), -box.center().y());
        painter.setTransform(tilt, true);
        const Shadow shadow{QColor::fromRgbF(0, 0, 0, 0.45f), {0, -0.08 * bs}, 0.2 * bs};
        if (sprites) {
            KeyWriter key;
            // The key holds size, pad and shadow but neither position nor tilt: those go to the
            // cache separately, so equal boxes elsewhere can share a sprite. The capital letter
            // keeps it apart from the word recipes, which are lower case.
            key.add('S');
            key.add(box.width());
            key.add(box.height());
            key.add(pad);
            key.add(shadow);
            const WordLayer sticker{[box, pad] { return std::vector{rounded(box, 0.5 * pad)}; },
                                    QColor(Qt::white),
                                    0,
                                    shadow,
                                    std::nullopt,
                                    std::nullopt,
                                    {},
                                    box.topLeft(),
                                    key.take()};
            // Qt multiplies transforms left to right: the tilt applies first, then `rest`.
            sprites->cache.drawWord(painter, {sticker}, box.topLeft(), tilt * sprites->rest,
                                    sprites->steady);
        } else {
            Canvas sticker{painter, shadow};
            fillShape(sticker, rounded(box, 0.5 * pad), QColor(Qt::white));
        }
        painter.restore();
    }
}

namespace {

std::string colourKey(const QColor& colour) {
    KeyWriter key;
    key.add(colour);
    return key.take();
}

// Collects a word's layers, bottom first, each with the key of its sprite. The shadow goes
// with the layers until it is dropped.
class LayerStack {
public:
    // The part of the key shared by the word's layers is built once here. The position `at` is
    // left out of the keys on purpose, so a word that only moves keeps its sprites.
    LayerStack(const TextPart& part, const CaptionFace& face, QPointF at, double bs,
               std::optional<Shadow> shadow)
        : m_text(part.text), m_shift(part.offset), m_face(face), m_at(at), m_bs(bs),
          m_shadow(std::move(shadow)) {
        KeyWriter wordKey;
        wordKey.add(m_text);
        wordKey.add(m_shift);
        wordKey.add(m_face);
        m_base = wordKey.take();
    }

    // The word's glyphs with their baseline point at `point`. Glyph outlines are made only
    // when a sprite is: most frames find theirs.
    WordLayer::Shapes glyphs(QPointF point) const {
        // Everything is captured by value: the layers are drawn after wordLayers has returned and
        // this stack is gone, so a captured `this` or reference would dangle.
        return [text = m_text, face = m_face, point, shift = m_shift] {
            return std::vector<QPainterPath>{textPath(text, face, {point.x() + shift, point.y()})};
        };
    }

    // The word's glyphs copied six times down and to the right, for the 3D look.
    WordLayer::Shapes extruded() const {
        // With bs 100 the copies lie 10.8 down to 1.8 away, in steps of 1.8.
        return [text = m_text, face = m_face, at = m_at, bs = m_bs, shift = m_shift] {
            QPainterPath path;
            for (int k = 6; k >= 1; --k) {
                path.addPath(textPath(text, face,
                                      {at.x() + shift + 0.018 * bs * k, at.y() - 0.018 * bs * k}));
            }
            // The copies overlap, and the default odd-even rule would punch holes where they do.
            path.setFillRule(Qt::WindingFill);
            return std::vector<QPainterPath>{path};
        };
    }

    // Adds a layer with the current shadow. `brushKey` must tell apart any brushes used with the
    // same recipe letter, since the brush itself is not in the key; it may be empty where a recipe
    // has one fixed colour, as for 'o' and 'h'.
    void shape(char recipe, WordLayer::Shapes paths, const QBrush& brush,
               const std::string& brushKey, double strokeWidth) {
        KeyWriter key;
        key.add(recipe);
        key.add(m_base);
        key.add(m_bs);
        key.add(brushKey);
        key.add(strokeWidth);
        key.add(m_shadow);
        m_layers.push_back({std::move(paths), brush, strokeWidth, m_shadow, std::nullopt,
                            std::nullopt, m_face, m_at, key.take()});
    }

    // The fill, over the dark stroke when `outline`.
    void outlined(const QColor& fill, bool outline) {
        if (!outline) {
            shape('f', glyphs(m_at), fill, colourKey(fill), 0);
        } else {
            // The stroke goes below and takes the shadow; the fill then covers its inner half.
            // Dropping the shadow in between keeps the fill from casting a second one onto the
            // stroke.
            shape('o', glyphs(m_at), QColor(Qt::black), {}, outlineWidth(m_face, false));
            m_shadow.reset();
            shape('f', glyphs(m_at), fill, colourKey(fill), 0);
        }
    }

    // Emoji come after the fill as a layer of their own that carries text instead of shapes. It
    // has no brush, stroke or shadow, so the key needs only the word.
    void emoji() {
        if (hasEmoji(m_text)) {
            KeyWriter key;
            key.add('e');
            key.add(m_base);
            m_layers.push_back({{},
                                {},
                                0,
                                std::nullopt,
                                std::nullopt,
                                m_text,
                                m_face,
                                {m_at.x() + m_shift, m_at.y()},
                                key.take()});
        }
    }

    void dropShadow() { m_shadow.reset(); }
    // Needs at least one layer, and the reference holds only until the next layer is added.
    WordLayer& top() { return m_layers.back(); }
    // Moves the layers out, so it has to be the last call on the stack.
    std::vector<WordLayer> take() { return std::move(m_layers); }

private:
    QString m_text;
    double m_shift;
    CaptionFace m_face;
    QPointF m_at;
    double m_bs;
    std::optional<Shadow> m_shadow;
    std::string m_base;
    std::vector<WordLayer> m_layers;
};

// The karaoke fill over the word `width` wide at `at`: the accent, or the style's gradient
// swept across the word; `fill` of it is shown.
void addKaraokeFill(LayerStack& layers, double width, QPointF at, const QRectF& r, double fill,
                    const WordInput& input, const std::vector<QColor>& gradient) {
    const double bs = input.bs;
    // Without an outline the text below still holds the shadow; the fill must not cast it again
    // over that text.
    layers.dropShadow();
    KeyWriter fillKey;
    QBrush brush = input.look.accent();
    // Two colours are the least that make a sweep; with one, the division below would be 0 / 0, so
    // the accent is used instead. Three colours stand at 0, 0.5 and 1.
    if (gradient.size() >= 2) {
        QLinearGradient sweep(QPointF(at.x(), 0), QPointF(at.x() + width, 0));
        for (size_t k = 0; k < gradient.size(); ++k) {
            sweep.setColorAt(double(k) / double(gradient.size() - 1), gradient[k]);
            fillKey.add(gradient[k]);
        }
        // The sweep starts at the word's baseline point: its width places it.
        fillKey.add(width);
        brush = QBrush(sweep);
    } else {
        fillKey.add(input.look.accent());
    }
    layers.shape('k', layers.glyphs(at), brush, fillKey.take(), 0);
    // Set after the key is made, so one sprite of the full word serves all fill fractions. With
    // width 100 and fill 0.5 the clip is 52 wide and ends 50 past the word's start; at fill 1 it
    // reaches 2 past the end. The extra height keeps strokes beyond the line box from being cut.
    layers.top().clip = QRectF(at.x() - 2, r.top() - bs, (width + 4) * fill, r.height() + 2 * bs);
}

// The text of a word as layers, bottom first: the 3D copies, the glitch copies, the outline
// or the hollow stroke, the fill, the emoji and the karaoke fill.
std::vector<WordLayer> wordLayers(const TextPart& part, const CaptionFace& face, double width,
                                  QPointF at, const QRectF& r, const WordEffect& effect,
                                  const WordInput& input, const std::vector<QColor>& gradient) {
    const double bs = input.bs;
    LayerStack layers(part, face, at, bs, effect.shadow);
    // The lowest layer present casts the shadow: after the 3D copies, the layers above go without.
    if (effect.extrude) {
        const QColor dark = QColor::fromRgbF(0.05f, 0.05f, 0.05f, 1);
        layers.shape('x', layers.extruded(), dark, colourKey(dark), 0);
        layers.dropShadow();
    }
    if (effect.glitchCopies) {
        const QColor red = QColor::fromRgbF(1, 0.1f, 0.3f, 0.85f);
        const QColor cyan = QColor::fromRgbF(0.1f, 0.9f, 1, 0.85f);
        // The copies stand 0.06 × bs out past the dark stroke, which would hide them at
        // 0.06 × bs from the glyphs.
        const double split = 0.06 * bs + (effect.outline ? outlineWidth(face, false) / 2 : 0);
        // Both copies lie under the main text, so only their offset edges show. With bs 100 and an
        // outlined face of size 100, split is 6 + 8 = 14.
        layers.shape('r', layers.glyphs({at.x() - split, at.y()}), red, colourKey(red), 0);
        layers.shape('c', layers.glyphs({at.x() + split, at.y()}), cyan, colourKey(cyan), 0);
    }
    // Hollow is tested first, so such a word gets neither a fill nor the karaoke sweep, even in
    // karaoke mode.
    if (effect.hollow) {
        layers.shape('h', layers.glyphs(at), QColor(Qt::white), {}, 0.03 * pointSize(face));
        layers.emoji();
    } else if (input.row.mode == CaptionMode::Karaoke) {
        // The base text ignores effect.color here: the highlight comes from the sweep laid over
        // it.
        layers.outlined(input.row.hollow ? QColor(Qt::white) : input.look.textColor,
                        effect.outline);
        layers.emoji();
        if (effect.karaokeFill) {
            addKaraokeFill(layers, width, at, r, *effect.karaokeFill, input, gradient);
        }
    } else {
        layers.outlined(effect.color, effect.outline);
        layers.emoji();
    }
    return layers.take();
}

} // namespace

// Box, marker and underline are painted before the text and so lie behind it. They share the
// word's opacity and transform, as does the emoji above it.
void drawWord(Canvas& page, const Word& word, const QString& fullText, const CaptionFace& face,
              double width, QPointF at, double ascentBs, double descentBs, const WordInput& input,
              const WordSprites* sprites) {
    const WordEffect effect = wordEffect(input, word);
    // Returns before the painter is saved, so save and restore stay paired.
    if (!effect.drawn) {
        return;
    }
    const double bs = input.bs;
    const CaptionStyleSpec& row = input.row;
    // y-up: the rectangle starts at the descent edge. A baseline at 100 with descent 20 and ascent
    // 80 gives 80 to 180.
    const QRectF r(at.x(), at.y() - descentBs, width, ascentBs + descentBs);
    QPainter& painter = page.painter;
    painter.save();
    painter.setOpacity(effect.alpha);
    // The word scales about its own centre, and dx and dy are applied outside the scale, so a
    // growing word does not travel further.
    painter.translate(r.center().x() + effect.dx, r.center().y() + effect.dy);
    painter.scale(effect.scale, effect.scale);
    painter.translate(-r.center());

    const QColor accent = input.look.accent();
    if (effect.box) {
        const QRectF box = r.adjusted(-0.16 * bs, -0.096 * bs, 0.16 * bs, 0.096 * bs);
        painter.fillPath(rounded(box, 0.224 * bs), accent);
    }
    if (effect.marker) {
        const double f = *effect.marker;
        const double h = ascentBs + descentBs;
        // The fraction grows the stroke from the left: with width 200, bs 100 and f 0.5 it is 110
        // wide. It leaves 12% of the height free below and 10% above.
        const QRectF m(r.left() - 0.1 * bs, r.top() + 0.12 * h, f * (width + 0.2 * bs), 0.78 * h);
        QPainterPath stroke;
        // y-up: QRectF::top() is the smaller y, the bottom edge of the stroke.
        stroke.moveTo(m.left() + 0.1 * bs, m.top());
        stroke.lineTo(m.right(), m.top() + 0.04 * bs);
        stroke.lineTo(m.right() - 0.05 * bs, m.bottom());
        stroke.lineTo(m.left(), m.bottom() - 0.04 * bs);
        stroke.closeSubpath();
        QColor marker = accent;
        marker.setAlphaF(0.9f);
        painter.fillPath(stroke, marker);
    }
    if (effect.underline) {
        // The bar straddles the lower edge of the word, 0.078 below to 0.052 above in units of bs.
        // Its radius is half its height, which rounds the ends fully.
        const QRectF bar(r.left(), r.top() - 0.078 * bs, *effect.underline * width, 0.13 * bs);
        painter.fillPath(rounded(bar, 0.065 * bs), accent);
    }
    QString text = fullText;
    // A negative count means no typing effect and the whole word. Only the text is cut; `at` and
    // `width` stay as passed, so letters do not shift as more appear: "hello" with 3 typed draws
    // "hel" in its final place.
    if (effect.typed >= 0) {
        text = fullText.left(graphemes(fullText, effect.typed).end);
    }

    // Only what can show is outlined: a huge word costs what the frame can hold.
    const std::vector<WordLayer> layers = wordLayers(visiblePart(text, face, at, painter), face,
                                                     width, at, r, effect, input, row.gradient);
    // Both branches need the layers in their bottom-first order.
    if (sprites) {
        sprites->cache.drawWord(painter, layers, at, sprites->rest, sprites->steady);
    } else {
        for (const WordLayer& layer : layers) {
            drawLayer(painter, layer);
        }
    }

    // emojiScale may be set only for a word that has an emoji, which is dereferenced here
    // unchecked.
    if (effect.emojiScale) {
        const double e = *effect.emojiScale;
        const QString emoji = QString::fromStdString(*word.emoji);
        const double eb = at.y() + ascentBs + 0.25 * bs;
        painter.save();
        // Grows from the middle of the emoji, half its 1.1 × bs size above its baseline. The floor
        // keeps the scale off zero, where the transform could not be inverted.
        scaleAbout(painter, QPointF(r.center().x(), eb + 0.55 * bs), std::max(e, 1e-3));
        const double w =
            sprites ? sprites->cache.emojiWidth(emoji, 1.1 * bs) : emojiWidth(emoji, 1.1 * bs);
        drawEmojiText(painter, emoji, 1.1 * bs, QPointF(r.center().x() - w / 2, eb));
        painter.restore();
    }
    painter.restore();
}

// Writes the effect into a key, so that effects that differ in these fields get different keys. A
// new WordEffect field that changes the drawing must be added here, or two different looks would
// share one key.
void addEffect(KeyWriter& key, const WordEffect& e) {
    key.add(e.drawn);
    key.add(e.color);
    key.add(e.alpha);
    key.add(e.scale);
    key.add(e.dx);
    key.add(e.dy);
    key.add(e.box);
    key.add(e.marker);
    key.add(e.underline);
    key.add(e.typed);
    key.add(e.outline);
    key.add(e.shadow);
    key.add(e.extrude);
    key.add(e.glitchCopies);
    key.add(e.hollow);
    key.add(e.karaokeFill);
    key.add(e.emojiScale);
}

} // namespace kestrova::captions::CaptionRenderer
