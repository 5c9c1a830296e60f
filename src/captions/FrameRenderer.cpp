/*
 * Paints one video frame from a job and a frame number, back to front: background, cover, title,
 * waveform, captions. The time comes from the frame number, and positions, slides and scenes are
 * computed afresh from it, so frames do not depend on one another here. Scenes take precedence as
 * background, then still images, then a moving gradient. envelope() prepares the sound beforehand
 * as one loudness value per frame, which the waveform styles read, partly from earlier frames.
 */
#include "captions/FrameRenderer.h"

#include "captions/CaptionCanvas.h"
#include "captions/CaptionRenderer.h"
#include "core/KestrovaError.h"
#include "media/video/ClipFrames.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova::captions::FrameRenderer {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCrossFade = 0.5; // seconds
// The least length in seconds given to a slide or scene, so that dividing by it never meets zero.
constexpr double kMinimumSpan = 0.1;

// The envelope at frame i, the index held to the list.
double envelopeAt(const std::vector<float>& envelope, long i) {
    // The list must not be empty, or the upper bound would be -1; callers check hasEnvelope()
    // first. Holding the index matters because ring and bars look back: at frame 0 the outer bars
    // ask for index -20.
    const long last = long(envelope.size()) - 1;
    return double(envelope[size_t(std::clamp(i, 0L, last))]);
}

bool hasEnvelope(const RenderJob& job) {
    return job.envelope && !job.envelope->empty();
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

// drawFill in a y-up painter: the picture is flipped back about the rectangle's middle so
// it stands upright.
void drawFillUpright(const QImage& picture, const QRectF& rect, QPainter& painter) {
    painter.save();
    // Together these map y to 2 * middle - y, so the rectangle lands on itself: with edges at 100
    // and 300, 100 goes to 300.
    painter.translate(0, 2 * rect.center().y());
    painter.scale(1, -1);
    drawFill(picture, rect, painter);
    painter.restore();
}

void drawDrifting(const QImage& picture, QSizeF size, double progress, size_t index,
                  QPainter& painter) {
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    drawFillUpright(picture, driftRect(size, progress, index), painter);
    painter.restore();
}

void drawGradient(const RenderJob& job, double t, QPainter& painter) {
    const double w = job.size.width();
    const double h = job.size.height();
    const QRectF frame(0, 0, w, h);
    const std::vector<QColor>& colours = job.theme.colors;
    if (!colours.empty()) {
        // The colour axis passes through the middle of the frame and turns 0.15 radians a second,
        // a full turn in about 42 seconds.
        const double a = 0.15 * t;
        const double reach = 0.7 * std::max(w, h);
        QLinearGradient turning(w / 2 + reach * std::cos(a), h / 2 + reach * std::sin(a),
                                w / 2 - reach * std::cos(a), h / 2 - reach * std::sin(a));
        for (size_t i = 0; i < colours.size(); ++i) {
            // Three colours go to 0, 0.5 and 1. A single one goes to 0, which avoids dividing by
            // zero.
            turning.setColorAt(colours.size() > 1 ? double(i) / double(colours.size() - 1) : 0,
                               colours[i]);
        }
        turning.setSpread(QGradient::PadSpread);
        painter.fillRect(frame, turning);
    }
    QRadialGradient light(
        QPointF((0.5 + 0.3 * std::sin(0.4 * t)) * w, (0.6 + 0.2 * std::cos(0.3 * t)) * h), 0.7 * w);
    light.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.16f));
    light.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillRect(frame, light);
}

// The first source present wins and returns. The clip picture is used only when the current scene
// holds a video.
void drawBackground(const RenderJob& job, double t, const QImage& clip, QPainter& painter) {
    const QSizeF size = job.size;
    const QRectF frame(QPointF(0, 0), size);
    if (!job.scenes.empty()) {
        const SceneFrame scene = sceneAt(job.scenes, t);
        const SceneBackground& background = job.scenes[scene.index];
        if (background.video) {
            if (!clip.isNull()) {
                drawFillUpright(clip, frame, painter);
            }
        } else if (!background.image.isNull()) {
            // Before the first scene starts its still waits at its first framing, never
            // smaller than the frame.
            drawDrifting(background.image, size, std::clamp(scene.local / scene.span, 0.0, 1.0),
                         scene.index, painter);
        } else {
            painter.fillRect(frame, Qt::black);
        }
        return;
    }
    if (!job.images.empty()) {
        const SlideFrame slide = slideAt(job.images.size(), job.duration, t);
        drawDrifting(job.images.at(slide.index), size, slide.progress, slide.index, painter);
        if (slide.fade > 0) {
            painter.save();
            painter.setOpacity(slide.fade);
            painter.setClipRect(frame);
            // The next picture fades in at the plain frame, which is where driftRect() puts it at
            // progress 0, so it does not jump when its own slide begins. Index + 1 is in range
            // because slideAt() gives a fade only when a next slide exists.
            drawFillUpright(job.images.at(slide.index + 1), frame, painter);
            painter.restore();
        }
        painter.fillRect(frame, QColor::fromRgbF(0, 0, 0, 0.3f));
        return;
    }
    drawGradient(job, t, painter);
}

// 72 bars standing out of a circle, longest at the top, following the recent loudness.
void drawRing(const RenderJob& job, int frame, QPointF centre, double radius, double reach,
              QPainter& painter) {
    QPainterPath bars;
    for (int j = 0; j < 72; ++j) {
        // Steps away from the top bar, 0 to 36, alike on both sides. Half of it is the delay in
        // frames, so a loud moment starts at the top and runs down to the bottom in 18 frames.
        const int d = std::min(j, 72 - j);
        const double value = envelopeAt(*job.envelope, long(frame) - d / 2);
        // At full loudness the top bar is 1.0 * reach long and the bottom one 0.6 * 0.88 + 0.12 =
        // 0.648 * reach; in silence 0.12 * reach remains.
        const double length = ((1 - 0.4 * d / 36.0) * 0.88 * value + 0.12) * reach;
        const double angle = 2 * kPi * j / 72 + kPi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        bars.moveTo(centre + direction * radius);
        bars.lineTo(centre + direction * (radius + length));
    }
    QPen pen(withAlpha(job.theme.accent, 0.92), std::max(3.0, radius * 2 * kPi / 72 * 0.45));
    pen.setCapStyle(Qt::RoundCap);
    painter.save();
    painter.strokePath(bars, pen);
    painter.restore();
}

void drawBars(const RenderJob& job, int frame, double centre, double reach, QPainter& painter) {
    const double w = job.size.width();
    const double step = 0.8 * w / 41;
    const double b = 0.55 * step;
    QPainterPath bars;
    bars.setFillRule(Qt::WindingFill);
    for (int j = 0; j < 41; ++j) {
        // Distance from the middle bar and also the delay in frames, so loudness travels outwards.
        const int d = std::abs(j - 20);
        const double value = envelopeAt(*job.envelope, long(frame) - d);
        // The lower bound b turns a silent bar into a dot, as high as it is wide. The loudness
        // part shrinks to 45 % at the outermost bars.
        const double height = std::max(b, value * reach * (1 - 0.55 * d / 20.0) + b / 2);
        const double left = 0.1 * w + j * step + (step - b) / 2;
        bars.addRoundedRect(QRectF(left, centre - height / 2, b, height), b / 2, b / 2);
    }
    painter.fillPath(bars, withAlpha(job.theme.accent, 0.92));
}

void drawLine(const RenderJob& job, int frame, double centre, double reach, QPainter& painter) {
    const double w = job.size.width();
    const double level = envelopeAt(*job.envelope, frame) + 0.15;
    const double x0 = 0.08 * w;
    QPen pen(withAlpha(job.theme.accent, 0.95), std::max(3.0, 0.005 * w));
    pen.setJoinStyle(Qt::RoundJoin);
    painter.save();
    for (int f = 0; f < 3; ++f) {
        const double phase = f * 1.7 + 0.22 * frame;
        QPainterPath curve;
        for (int j = 0; j <= 160; ++j) {
            // u runs from 0 to pi, so the factor sin(u) is 0 at both ends and pins the curves to
            // the centre line there. The phase grows by 0.22 radians a frame and makes the waves
            // travel.
            const double u = kPi * j / 160;
            const QPointF point(x0 + 0.84 * w * j / 160,
                                centre + std::sin(u) * std::sin(u * (f + 5) + phase) * reach *
                                             0.55 * level);
            if (j == 0) {
                curve.moveTo(point);
            } else {
                curve.lineTo(point);
            }
        }
        painter.setOpacity(f == 0 ? 1.0 : 0.45);
        painter.strokePath(curve, pen);
    }
    painter.restore();
}

void drawCover(const RenderJob& job, int frame, const Placement& placement, QPainter& painter) {
    const QRectF square = *placement.cover;
    const double side = square.width();
    // Drawn before the cover because they overlap: the ring starts 0.62 of the side from the
    // middle, while the cover's rounded corners reach about 0.68.
    if (placement.ring && hasEnvelope(job)) {
        drawRing(job, frame, square.center(), 0.62 * side, 0.22 * side, painter);
    }
    QPainterPath rounded;
    rounded.addRoundedRect(square, 0.06 * side, 0.06 * side);
    Canvas canvas{painter, Shadow{QColor::fromRgbF(0, 0, 0, 0.5f), QPointF(0, -12), 40}};
    // The black shape casts the shadow and the picture then covers it. The clip comes afterwards,
    // as it would cut off the shadow outside the outline.
    fillShape(canvas, rounded, QBrush(Qt::black));
    painter.save();
    painter.setClipPath(rounded);
    drawFillUpright(job.cover, square, painter);
    painter.restore();
}

void drawWaveform(const RenderJob& job, int frame, const Placement& placement, QPainter& painter) {
    switch (job.waveStyle) {
    case WaveStyle::Bars:
        drawBars(job, frame, placement.waveY, placement.waveReach, painter);
        break;
    case WaveStyle::Line:
        drawLine(job, frame, placement.waveY, placement.waveReach, painter);
        break;
    case WaveStyle::Circle:
        // Around the cover it was drawn with the cover.
        if (!placement.cover) {
            const double radius = 0.16 * std::min(job.size.width(), job.size.height());
            drawRing(job, frame, QPointF(job.size.width() / 2, placement.waveY), radius,
                     0.7 * radius, painter);
        }
        break;
    }
}

} // namespace

int frameCount(double duration, int fps) {
    // Part frames are dropped: 2.99 s at 30 fps gives 89. A zero or negative duration still gives
    // one frame.
    const double frames = duration * fps;
    return frames >= 1 ? int(frames) : 1;
}

// The values fill Layout in the order of its fields. place() takes coverSide as a fraction of the
// shorter side and the others as fractions of the height.
Layout layoutFor(QSizeF size) {
    if (size.height() > size.width()) {
        return {0.5, 0.66, 0.44, 0.35, 0.22};
    }
    if (size.width() > size.height()) {
        return {0.38, 0.46, 0.3, 0.205, 0.09};
    }
    return {0.44, 0.44, 0.37, 0.265, 0.12};
}

Placement place(const RenderJob& job) {
    const double w = job.size.width();
    const double h = job.size.height();
    const Layout layout = layoutFor(job.size);
    Placement placement;
    const bool cover = !job.cover.isNull();
    if (cover) {
        // Follows the style alone, with or without an envelope. The cover then shrinks to 0.8 and
        // rises by 0.12 of its side, which leaves room for the bars.
        placement.ring = job.waveStyle == WaveStyle::Circle;
        const double side = std::min(w, h) * layout.coverSide * (placement.ring ? 0.8 : 1.0);
        const double bottom = layout.coverBottom * h + (placement.ring ? 0.12 * side : 0.0);
        placement.cover = QRectF((w - side) / 2, bottom, side, side);
    }
    placement.titleY = (cover ? layout.titleWithCover : 0.78) * h;
    placement.waveY = (cover ? layout.waveWithCover : 0.52) * h;
    placement.waveReach = (cover ? 0.075 : 0.16) * h;
    // A cover, or else a waveform, fixes the place of the captions; look.position counts only when
    // both are missing.
    double caption = 0;
    if (cover) {
        caption = layout.captionsWithCover;
    } else if (hasEnvelope(job)) {
        caption = 0.24;
    } else if (job.look.position == CaptionPosition::Bottom && h > w) {
        // Bottom captions of a vertical video sit clear of the platforms' buttons.
        caption = 0.3;
    } else {
        caption = positionY(job.look.position);
    }
    placement.captionY = caption * h;
    return placement;
}

// Needs a count of at least 1, as count - 1 is unsigned. Three pictures in 12 s get 4 s each: at t
// = 3.75 progress is 0.9375 and the fade, begun at 0.875, is 0.0625 / 0.125 = 0.5. The last slide
// does not fade.
SlideFrame slideAt(size_t count, double duration, double t) {
    const double d = std::max(kMinimumSpan, duration / double(count));
    const size_t index = std::min(count - 1, size_t(std::max(0.0, std::floor(t / d))));
    SlideFrame slide{index, (t - double(index) * d) / d, 0};
    const double fadeFrom = 1 - kCrossFade / d;
    if (slide.progress > fadeFrom && index + 1 < count) {
        slide.fade = std::min(1.0, (slide.progress - fadeFrom) / (kCrossFade / d));
    }
    return slide;
}

// At progress 1 the zoom leaves 6 % of the width spare on either side and the shift uses 4 %, so
// no edge shows: a 1920 wide frame with an even index is covered from -38.4 to 2112. Odd indexes
// drift the other way.
QRectF driftRect(QSizeF size, double progress, size_t index) {
    const double s = 1 + 0.12 * progress;
    const double x = (index % 2 == 0 ? 0.04 : -0.04) * progress;
    const double w = size.width();
    const double h = size.height();
    return QRectF(-w * (s - 1) / 2 + w * x, -h * (s - 1) / 2, w * s, h * s);
}

// Takes the last scene in list order that has started, or scene 0 before that, with a negative
// local time. Local can also exceed span once a scene has ended. The list must not be empty.
SceneFrame sceneAt(const std::vector<SceneBackground>& scenes, double t) {
    size_t index = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (scenes[i].start <= t) {
            index = i;
        }
    }
    const SceneBackground& scene = scenes[index];
    return {index, t - scene.start, std::max(kMinimumSpan, scene.end - scene.start)};
}

// A clip that is long enough plays at its own speed. A slightly short one is slowed to fill the
// scene: 4 s over 6 s shows second 2 at local 3. Beyond a ratio of 1.6 it loops at 0.8 speed: 4 s
// over 10 s shows 6 / 1.25 = 4.8, wrapped to 0.8, at local 6.
double clipTime(double local, double span, double clipDuration) {
    const double ratio = span / clipDuration;
    if (ratio <= 1) {
        return local;
    }
    if (ratio <= 1.6) {
        return local / ratio;
    }
    return std::fmod(local / 1.25, clipDuration);
}

QImage clipPicture(const RenderJob& job, int frame) {
    if (job.scenes.empty()) {
        return {};
    }
    const SceneFrame scene = sceneAt(job.scenes, double(frame) / job.fps);
    ClipFrames* clip = job.scenes[scene.index].video.get();
    if (!clip) {
        return {};
    }
    return clip->image(clipTime(scene.local, scene.span, clip->duration()));
}

void draw(const RenderJob& job, int frame, QPainter& painter) {
    draw(job, frame, painter, clipPicture(job, frame));
}

void draw(const RenderJob& job, int frame, QPainter& painter, const QImage& clip) {
    const double t = double(frame) / job.fps;
    const QSizeF size = job.size;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Everything but the captions is placed y-up from the bottom-left corner: flip once.
    painter.translate(0, size.height());
    painter.scale(1, -1);

    painter.save();
    if (job.overlay) {
        // The key-word punch-in moves the background only.
        if (const double zoom = job.overlay->zoom(t); zoom > 1.001) {
            painter.translate(size.width() / 2, size.height() / 2);
            painter.scale(zoom, zoom);
            painter.translate(-size.width() / 2, -size.height() / 2);
        }
    }
    drawBackground(job, t, clip, painter);
    painter.restore();

    const Placement placement = place(job);
    if (placement.cover) {
        drawCover(job, frame, placement, painter);
    }
    if (job.title && !job.title->empty()) {
        drawTitle(*job.title, placement.titleY, size, painter);
    }
    if (hasEnvelope(job)) {
        drawWaveform(job, frame, placement, painter);
    }
    // Ends the flip, so the captions get the painter in the state the caller gave it.
    painter.restore();
    if (job.overlay) {
        CaptionRenderer::draw(*job.overlay, t, size, painter, placement.captionY);
    }
}

void drawTitle(const std::string& title, double centerY, QSizeF size, QPainter& painter) {
    const double fontSize = 0.05 * std::min(size.width(), size.height());
    const CaptionFace face = systemFace(fontSize, 700, false);
    std::vector<QString> words;
    for (const QString& word : QString::fromStdString(title).split(u' ', Qt::SkipEmptyParts)) {
        words.push_back(word);
    }
    const auto lines = CaptionRenderer::wrap(words, face, 0.84 * size.width());
    const double lineHeight = 1.22 * fontSize;
    // Centres the block on centerY: the top lies half the total height above it, and the first
    // baseline one ascent below the top. Two lines at size 54 are 65.88 high each, so the top is
    // centerY + 65.88. As y points up, later lines subtract.
    double baseline = centerY + double(lines.size()) * lineHeight / 2 - ascent(face);
    for (const std::vector<QString>& line : lines) {
        QStringList joined(line.begin(), line.end());
        const QString text = joined.join(u' ');
        const QPointF at((size.width() - textWidth(text, face)) / 2, baseline);
        painter.save();
        Canvas canvas{painter, Shadow{QColor::fromRgbF(0, 0, 0, 0.6f), QPointF(0, -3), 12}};
        const TextPart part = visiblePart(text, face, at, painter);
        const QPointF from(at.x() + part.offset, at.y());
        fillShape(canvas, textPath(part.text, face, from), QBrush(Qt::white));
        drawEmoji(painter, part.text, face, from);
        painter.restore();
        baseline -= lineHeight;
    }
}

QRectF fillRect(QSizeF picture, const QRectF& rect) {
    if (picture.isEmpty()) {
        return {};
    }
    // The larger ratio covers the rectangle and lets the other dimension hang over: 1600 x 1200 in
    // 1080 x 1920 is scaled by 1.6 to 2560 x 1920, starting at x = -740. drawFill() does not clip
    // the overhang; callers set a clip where it would show.
    const double s = std::max(rect.width() / picture.width(), rect.height() / picture.height());
    const QSizeF drawn = picture * s;
    return QRectF(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2,
                  drawn.width(), drawn.height());
}

void drawFill(const QImage& picture, const QRectF& rect, QPainter& painter) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (picture.isNull()) {
        return;
    }
    painter.drawImage(fillRect(QSizeF(picture.size()), rect), picture);
}

std::vector<float> envelope(const std::vector<float>& samples, double rate, int fps,
                            size_t frames) {
    // Without a frame there is no percentile to scale by.
    if (frames == 0 || fps < 1) {
        throw KestrovaError("The sound is shorter than one video frame.");
    }
    const auto window = std::max<size_t>(1, size_t(rate / fps));
    std::vector<float> values(frames, 0.0f);
    for (size_t k = 0; k < frames; ++k) {
        const size_t from = k * window;
        // Frames past the end of the sound stay at 0. Stopping here also keeps to above from, so
        // the mean never divides by zero.
        if (from >= samples.size()) {
            break;
        }
        const size_t to = std::min(samples.size(), from + window);
        double sum = 0;
        for (size_t i = from; i < to; ++i) {
            sum += double(samples[i]) * double(samples[i]);
        }
        values[k] = float(std::sqrt(sum / double(to - from)));
    }
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Scaling by a high percentile keeps a few peaks from flattening the rest; 300 frames use
    // index 291. The floor of 0.01 keeps near silence from being raised to full height.
    const double reference = std::max(0.01, double(sorted[size_t(double(frames) * 0.97)]));
    double previous = 0;
    for (float& value : values) {
        const double normalised = std::min(double(value) / reference, 1.0);
        // Rises at once but falls by a quarter of the gap per frame: after 1, silence gives 0.75,
        // then 0.5625. Results stay between 0 and 1.
        previous = normalised > previous ? normalised : 0.25 * normalised + 0.75 * previous;
        value = float(previous);
    }
    return values;
}

} // namespace kestrova::captions::FrameRenderer
