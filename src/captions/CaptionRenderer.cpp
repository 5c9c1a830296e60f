/*
 * Paints the captions, hook title and progress bar of an overlay at time t, in coordinates with
 * the origin at the bottom left and y pointing up. draw() flips the painter and then paints bar,
 * hook and page in that order, so the page lies on top. layoutPage() chooses, measures and breaks
 * the words; drawPage() and pictureKey() both call it, so the key describes the layout that is
 * painted. A new time-dependent input to the drawing must also go into pictureKey(). Word pictures
 * are kept in the overlay's sprite cache, not here.
 */
#include "captions/CaptionRenderer.h"

#include "captions/CaptionEffects.h"
#include "captions/CaptionSprites.h"
#include "captions/CaptionWords.h"
#include "captions/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova::captions::CaptionRenderer {
namespace {

// Equals the end of the fade in hookAlpha(), 2.9 + 0.3 seconds; change them together or the title
// vanishes early or is drawn invisibly.
constexpr double kHookSeconds = 3.2;

// The page's pop-in scale at t.
double popScale(const CaptionPage& page, double t, const CaptionLook& look) {
    const CaptionStyleSpec row = spec(look.style);
    const bool popIn = row.pagePopsIn && row.mode != CaptionMode::Single;
    // Can be slightly negative, down to -0.01, because pageAt() shows a page 10 ms before its
    // start.
    const double age = t - page.start;
    return popIn && age < 0.18 ? 0.9 + 0.1 * ease(age / 0.18) : 1;
}

// A word whose scale and place are the same this much later stays put long enough for a
// sprite of its own (a frame at 25 fps).
constexpr double kSteadyLookAhead = 0.04;

} // namespace

// Scales with the shorter side, and a portrait frame gets the larger share: before the style
// factors 1080 × 1920 gives 99.36 and 1920 × 1080 gives 66.96. A square frame counts as landscape.
double baseFontSize(QSizeF size, const CaptionLook& look) {
    const CaptionStyleSpec row = spec(look.style);
    const double w = size.width();
    const double h = size.height();
    return std::min(w, h) * (h > w ? 0.092 : 0.062) * row.textScale *
           (row.mode == CaptionMode::Single ? 1.3 : 1.0) * sizeScale(look.size) * row.sizeBoost;
}

CaptionFace font(const CaptionLook& look, double size) {
    const CaptionStyleSpec row = spec(look.style);
    const CaptionFont choice = look.font == CaptionFont::Auto ? row.font : look.font;
    // For a bundled font 500 selects the lightest file that postScriptName() lists, so text that
    // is not bold can still look heavy.
    const int weight = isBold(look.fontStyle) ? row.weight : 500;
    return makeFace(choice, size, weight, isItalic(look.fontStyle));
}

// Fills each line greedily. With a space of 10 and a limit of 100, words of 40 and 50 share a line
// because exactly 100 still fits, and a following 30 starts the next. A word wider than the limit
// gets a line of its own and is not split.
std::vector<std::vector<QString>> wrap(const std::vector<QString>& words, const CaptionFace& face,
                                       double maxWidth) {
    const double space = spaceWidth(face);
    std::vector<std::vector<QString>> lines;
    std::vector<QString> line;
    double x = 0;
    for (const QString& word : words) {
        if (word.isEmpty()) {
            continue;
        }
        const double w = textWidth(word, face);
        if (!line.empty() && x + space + w > maxWidth) {
            lines.push_back(std::move(line));
            // A moved-from vector has an unspecified content, so it is cleared before reuse.
            line.clear();
            x = 0;
        }
        x += w + (line.empty() ? 0 : space);
        line.push_back(word);
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<ProgressBar> progressBar(QSizeF size, double t, double duration) {
    // Keeps the division by the duration below valid.
    if (duration <= 0) {
        return std::nullopt;
    }
    // 0.8 % of the height but at least 6 pixels: 1920 gives 15.36, while 720 would give 5.76 and
    // is raised to 6.
    const double h = std::max(6.0, 0.008 * size.height());
    // With y pointing up this is the bar's lower edge, which puts the bar at the top of the frame.
    const double y = size.height() - h;
    return ProgressBar{QRectF(0, y, size.width(), h),
                       QRectF(0, y, std::min(t / duration, 1.0) * size.width(), h)};
}

// The smaller of a fade-in and a fade-out wins. The fade-in runs over the first quarter second;
// the fade-out falls from 1 at 2.9 to 0 at 3.2, so it is 0.5 at 3.05.
double hookAlpha(double t) {
    const double appear = t > 0 ? ease(4 * t) : 0;
    const double fade = t > 2.9 ? 1 - (t - 2.9) / 0.3 : 1;
    return std::min(std::max(fade, 0.0), appear);
}

// Follows the same curve as the fade-in of hookAlpha(), so size and opacity rise together.
double hookScale(double t) {
    return 0.85 + 0.15 * (t > 0 ? ease(4 * t) : 0);
}

double pageCentre(const CaptionOverlay& overlay, double t, double height,
                  std::optional<double> centerY) {
    // While the hook title occupies the area around 0.8 of the height, a top page moves down to
    // 0.62. This also overrules an explicit centerY until the hook's time is over.
    if (overlay.hook() && t < kHookSeconds && overlay.look().position == CaptionPosition::Top) {
        return 0.62 * height;
    }
    return centerY ? *centerY : positionY(overlay.look().position) * height;
}

// Lines hold indices into page.words, and widths has an entry for every word, 0 for those not
// shown. All widths are before fitScale, popScale and tilt, which the caller applies through the
// painter.
PageLayout layoutPage(const CaptionPage& page, double t, const CaptionLook& look, QSizeF size,
                      SpriteCache* sprites) {
    const CaptionStyleSpec row = spec(look.style);
    const double w = size.width();
    const double bs = baseFontSize(size, look);
    const CaptionFace face = font(look, bs);
    const CaptionFace big = font(look, 1.3 * bs);
    const double gap = spaceWidth(face) + pointSize(face) * (row.outline ? 0.22 : 0.1);
    const double maxW = row.alignLeft ? w * 0.8 : w * 0.86;

    PageLayout layout;
    // Searches backwards for the last word in list order that has begun, with the same 10 ms
    // look-ahead as pageAt(). If none has begun, current keeps its initial value.
    for (int i = int(page.words.size()) - 1; i >= 0; --i) {
        if (page.words[size_t(i)].start <= t + 0.01) {
            layout.current = i;
            break;
        }
    }
    std::vector<int> visible;
    if (row.mode == CaptionMode::Single) {
        if (!page.words.empty()) {
            // A single-word page shows its first word until one has begun.
            visible.push_back(std::max(layout.current, 0));
        }
    } else {
        for (int i = 0; i < int(page.words.size()); ++i) {
            visible.push_back(i);
        }
    }
    layout.widths.assign(page.words.size(), 0);
    for (const int i : visible) {
        const Word& word = page.words[size_t(i)];
        // The choice between big and normal face must be the same as in drawPage(), otherwise
        // words are drawn at a width other than the measured one.
        layout.widths[size_t(i)] =
            sprites ? sprites->textWidth(shown(word, row), bigWord(word, look, row) ? big : face)
                    : textWidth(shown(word, row), bigWord(word, look, row) ? big : face);
    }
    std::vector<int> line;
    double lineWidth = 0;
    for (const int i : visible) {
        const double ww = layout.widths[size_t(i)];
        // The check for an empty line stops a forced break or an overlong word at the start from
        // producing a line without words. An overlong word is handled by fitScale.
        if (!line.empty() && (lineWidth + gap + ww > maxW || page.words[size_t(i)].breakBefore)) {
            layout.lines.push_back(std::move(line));
            line.clear();
            lineWidth = 0;
        }
        lineWidth += (line.empty() ? 0 : gap) + ww;
        line.push_back(i);
    }
    if (!line.empty()) {
        layout.lines.push_back(std::move(line));
    }
    const bool anyBreak = std::any_of(page.words.begin(), page.words.end(),
                                      [](const Word& word) { return word.breakBefore; });
    // Three or more lines become two with equal word counts, the first taking the odd word: 7
    // words split into 4 and 3. Pages with forced breaks are left alone, since regrouping would
    // join lines meant to stay apart. The new lines may exceed maxW.
    if (row.evensOutLines && layout.lines.size() >= 3 && !anyBreak) {
        std::vector<int> all;
        for (const auto& l : layout.lines) {
            all.insert(all.end(), l.begin(), l.end());
        }
        const size_t half = (all.size() + 1) / 2;
        layout.lines = {std::vector<int>(all.begin(), all.begin() + long(half)),
                        std::vector<int>(all.begin() + long(half), all.end())};
    }
    // Widths are added up only now because the regrouping above changes which words share a line.
    double widest = 0;
    for (const auto& l : layout.lines) {
        double width = 0;
        for (size_t k = 0; k < l.size(); ++k) {
            width += layout.widths[size_t(l[k])] + (k > 0 ? gap : 0);
        }
        layout.lineWidths.push_back(width);
        widest = std::max(widest, width);
    }
    layout.anchorX = row.alignLeft ? 0.1 * w : 0.5 * w;
    // One factor for the whole page keeps its lines in proportion. In a centred page 1080 wide the
    // limit is 928.8, so a line of 1161 gives 0.8.
    if (widest > maxW) {
        layout.fitScale = maxW / widest;
    }
    if (row.tilt) {
        // In radians, about 4 degrees, with the direction alternating from page to page.
        layout.tilt = page.index % 2 == 0 ? -0.07 : 0.07;
    }
    layout.popScale = popScale(page, t, look);
    return layout;
}

void drawOutlined(const QString& text, const CaptionFace& face, const QColor& fill, bool outline,
                  QPointF at, Canvas& canvas, bool thin) {
    const TextPart part = visiblePart(text, face, at, canvas.painter);
    // The glyph path and the emoji both start from this shifted origin, so they stay aligned when
    // the part begins later than the text.
    const QPointF from(at.x() + part.offset, at.y());
    const QPainterPath glyphs = textPath(part.text, face, from);
    if (!outline) {
        fillShape(canvas, glyphs, fill);
    } else {
        // The black goes down first, so the fill then covers whatever of it lies inside the
        // letters.
        drawShape(canvas, {glyphs}, QColor(Qt::black), outlineWidth(face, thin));
        canvas.painter.fillPath(glyphs, fill);
    }
    drawEmoji(canvas.painter, part.text, face, from);
}

void drawPage(const CaptionPage& page, double t, const CaptionLook& look, QSizeF size,
              double centerY, Canvas& canvas, SpriteCache* sprites) {
    const CaptionStyleSpec row = spec(look.style);
    const double w = size.width();
    const double bs = baseFontSize(size, look);
    const CaptionFace face = font(look, bs);
    const CaptionFace big = font(look, 1.3 * bs);
    const PageLayout layout = layoutPage(page, t, look, size, sprites);
    if (layout.lines.empty()) {
        return;
    }
    const double asc = ascent(face);
    const double desc = descent(face);
    const double lh = (asc + desc) * row.lineSpacing;
    const double pad = 0.32 * bs;
    // Must stay the same formula as in layoutPage(), or the words no longer add up to the line
    // widths used for centring and boxes.
    const double gap = spaceWidth(face) + pointSize(face) * (row.outline ? 0.22 : 0.1);

    QPainter& painter = canvas.painter;
    painter.save();
    if (layout.fitScale != 1) {
        // Shrinks about the anchor, so a left-aligned page keeps its left edge and a centred one
        // its middle.
        scaleAbout(painter, QPointF(layout.anchorX, centerY), layout.fitScale);
    }
    if (layout.tilt != 0) {
        // Moves the page centre to the origin, turns, and moves back, so the page tilts in place.
        // QPainter::rotate takes degrees, hence the conversion.
        painter.translate(w / 2, centerY);
        painter.rotate(layout.tilt * 180 / std::numbers::pi);
        painter.translate(-w / 2, -centerY);
    }
    // Taken after fit and tilt but before the pop-in, so it is the transform the page settles
    // into.
    const QTransform rest = painter.worldTransform();
    // Exact comparison works because popScale() returns exactly 1 once the pop-in is over.
    const bool popSteady = popScale(page, t + kSteadyLookAhead, look) == layout.popScale;
    if (layout.popScale != 1) {
        scaleAbout(painter, QPointF(w / 2, centerY), layout.popScale);
    }
    const int n = int(layout.lines.size());
    // Centres the block of n lines on centerY. With two lines of 100, an ascent of 70 and a centre
    // of 500, the baselines are 530 and 430.
    const double firstBaseline = centerY + n * lh / 2 - asc;
    for (int li = 0; li < n; ++li) {
        const double baseline = firstBaseline - li * lh;
        const double lineWidth = layout.lineWidths[size_t(li)];
        const double x0 = row.alignLeft ? 0.1 * w : (w - lineWidth) / 2;
        // The rectangle's y is its lower edge here; it reaches half a pad below the descent and
        // half a pad above the ascent.
        const QRectF box(x0 - pad, baseline - desc - 0.5 * pad, lineWidth + 2 * pad,
                         asc + desc + pad);
        std::optional<WordSprites> backgroundSprites;
        if (sprites) {
            backgroundSprites.emplace(WordSprites{*sprites, rest, popSteady});
        }
        // Called before the words of the line so that whatever it paints lies beneath them.
        drawLineBackground(canvas, row, look, box, pad, bs, page.index, li, n, lh,
                           firstBaseline - desc, backgroundSprites ? &*backgroundSprites : nullptr);
        double x = x0;
        for (const int i : layout.lines[size_t(li)]) {
            const Word& word = page.words[size_t(i)];
            const QString text = shown(word, row);
            const WordInput input{look,           row, bs, page.index,
                                  layout.current, i,   t,  graphemes(text).count};
            std::optional<WordSprites> cached;
            if (sprites) {
                // The effect is computed for now and for one look-ahead later. Only scale and
                // offset are compared, so a word that changes in another way still counts as
                // steady.
                WordInput later = input;
                later.t = t + kSteadyLookAhead;
                const WordEffect now = wordEffect(input, word);
                const WordEffect next = wordEffect(later, word);
                cached.emplace(WordSprites{*sprites, rest,
                                           popSteady && now.scale == next.scale &&
                                               now.dx == next.dx && now.dy == next.dy});
            }
            drawWord(canvas, word, text, bigWord(word, look, row) ? big : face,
                     layout.widths[size_t(i)], QPointF(x, baseline), asc, desc, input,
                     cached ? &*cached : nullptr);
            // Advances by the measured width, not by the word's animated scale, so a growing word
            // does not push its neighbours.
            x += layout.widths[size_t(i)] + gap;
        }
    }
    painter.restore();
}

// Uses its own font and size whatever the look says: Poppins at weight 900 and 6.2 % of the
// shorter side.
void drawHook(const QString& hook, double t, QSizeF size, QPainter& painter) {
    const double w = size.width();
    const double h = size.height();
    const double fs = std::min(w, h) * 0.062;
    const CaptionFace face = makeFace(CaptionFont::Poppins, fs, 900, false);
    std::vector<QString> words;
    for (const QString& piece : hook.toUpper().split(QChar(' '), Qt::SkipEmptyParts)) {
        words.push_back(piece);
    }
    const auto lines = wrap(words, face, 0.8 * w);
    painter.save();
    painter.setOpacity(hookAlpha(t));
    scaleAbout(painter, QPointF(w / 2, 0.8 * h), hookScale(t));
    const double lh = 1.2 * fs;
    // Stacks the lines around 0.8 of the height, starting with the topmost. A single line gets its
    // baseline 0.2 × fs below that height.
    double y = 0.8 * h + double(lines.size()) * lh * 0.5 - 0.8 * fs;
    Canvas canvas{painter};
    for (const auto& line : lines) {
        QStringList parts;
        for (const QString& word : line) {
            parts.push_back(word);
        }
        const QString text = parts.join(QChar(' '));
        const double tw = textWidth(text, face);
        const double x = w / 2 - tw / 2;
        painter.fillPath(
            rounded(QRectF(x - 0.35 * fs, y - 0.32 * fs, tw + 0.7 * fs, lh), 0.25 * fs),
            QColor(Qt::white));
        drawOutlined(text, face, QColor(Qt::black), false, QPointF(x, y), canvas);
        // The step is 8 % more than the height of a white box, which leaves a narrow gap between
        // the boxes of adjacent lines.
        y -= 1.08 * lh;
    }
    painter.restore();
}

// Saves and restores the painter, so the flip and the hints do not reach the caller's later
// drawing.
void draw(const CaptionOverlay& overlay, double t, QSizeF size, QPainter& painter,
          std::optional<double> centerY) {
    const CaptionLook& look = overlay.look();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The captions are laid out y-up from the bottom-left corner: flip once here.
    painter.translate(0, size.height());
    painter.scale(1, -1);
    if (look.progressBar) {
        if (const auto bar = progressBar(size, t, overlay.duration())) {
            painter.fillRect(bar->track, QColor::fromRgbF(1, 1, 1, 0.25f));
            painter.fillRect(bar->done, look.accent());
        }
    }
    if (overlay.hook() && !overlay.hook()->empty() && t < kHookSeconds) {
        drawHook(QString::fromStdString(*overlay.hook()), t, size, painter);
    }
    if (const CaptionPage* page = overlay.pageAt(t)) {
        Canvas canvas{painter};
        drawPage(*page, t, look, size, pageCentre(overlay, t, size.height(), centerY), canvas,
                 &overlay.sprites());
    }
    painter.restore();
}

std::string pictureKey(const CaptionOverlay& overlay, double t, QSizeF size,
                       std::optional<double> centerY) {
    // Everything draw() reads that changes with t; the rest is fixed per overlay and size.
    const CaptionLook& look = overlay.look();
    // Optional parts are preceded by a flag, index or count, so that a picture without a part
    // cannot produce the same sequence as one with it.
    KeyWriter key;
    key.add('k');
    if (look.progressBar) {
        const auto bar = progressBar(size, t, overlay.duration());
        key.add(bar ? bar->done.width() : -1.0);
    }
    const bool hook = overlay.hook() && !overlay.hook()->empty() && t < kHookSeconds;
    key.add(hook);
    if (hook) {
        key.add(hookAlpha(t));
        key.add(hookScale(t));
    }
    const CaptionPage* page = overlay.pageAt(t);
    // -1 marks a gap without a page. The tilt is not added separately because it follows from the
    // style and this index.
    key.add(page ? page->index : -1);
    if (page) {
        key.add(pageCentre(overlay, t, size.height(), centerY));
        const CaptionStyleSpec row = spec(look.style);
        const double bs = baseFontSize(size, look);
        const PageLayout layout = layoutPage(*page, t, look, size, &overlay.sprites());
        key.add(layout.current);
        key.add(layout.fitScale);
        key.add(layout.popScale);
        for (const auto& line : layout.lines) {
            // The count separates the lines: without it, words 0 and 1 on one line would look like
            // the same words on two.
            key.add(line.size());
            for (const int i : line) {
                const Word& word = page->words[size_t(i)];
                // Must be filled as in drawPage(), or the key would describe other effects than
                // those painted.
                const WordInput input{look,           row, bs, page->index,
                                      layout.current, i,   t,  graphemes(shown(word, row)).count};
                key.add(i);
                addEffect(key, wordEffect(input, word));
            }
        }
    }
    return key.take();
}

std::optional<QImage> image(const CaptionOverlay& overlay, double t, QSize size,
                            const QImage* background) {
    QImage frame(size, QImage::Format_RGBA8888_Premultiplied);
    // An empty size or a failed allocation gives a null image, which cannot be painted on.
    if (frame.isNull()) {
        return std::nullopt;
    }
    // A new QImage holds uninitialised pixels, so it has to be cleared even when a background
    // follows.
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    if (background && !background->isNull()) {
        // The punch-in scales the background alone; the captions are drawn after the restore. That
        // is why pictureKey() does not contain the zoom.
        const double z = overlay.zoom(t);
        painter.save();
        scaleAbout(painter, QPointF(size.width() / 2.0, size.height() / 2.0), z);
        FrameRenderer::drawFill(*background, QRectF(0, 0, size.width(), size.height()), painter);
        painter.restore();
    }
    draw(overlay, t, QSizeF(size), painter);
    // Ends painting before the image is returned, since the painter still refers to it.
    painter.end();
    return frame;
}

} // namespace kestrova::captions::CaptionRenderer
