#include "captions/CaptionSprites.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrova::captions {
namespace {

enum class Part : char { Shadow = 's', Body = 'b' };

constexpr std::size_t kMaxWidths = 4096;

// Strokes thinner than this many device pixels are not resampled.
constexpr double kThinStroke = 3;

} // namespace

// Where a word's sprites sit under one world transform: the device pixel holding the
// word's baseline point, and a key naming everything about the transform that changes
// the sprite's pixels (its linear part and the point's place inside that pixel). Outside
// the anonymous namespace because SpriteCache::Motion holds it.
struct SpritePlacement {
    QPoint anchor;
    std::string key;
};

namespace {

qint64 quantized(double value) {
    // A millionth of a pixel changes nothing visible; it keeps rounding noise of equal
    // transforms from making new sprites.
    return std::llround(value * 1e6);
}

SpritePlacement placement(const QTransform& world, QPointF at) {
    const QPointF point = world.map(at);
    const QPoint anchor(int(std::floor(point.x())), int(std::floor(point.y())));
    KeyWriter key;
    for (const double value : {world.m11(), world.m12(), world.m21(), world.m22(),
                               point.x() - anchor.x(), point.y() - anchor.y()}) {
        key.add(quantized(value));
    }
    return {anchor, key.take()};
}

QRectF userBounds(const WordLayer& layer) {
    if (layer.emoji) {
        // The colour emoji rise about an em above the baseline and reach a quarter below.
        const double size = layer.face.font.pixelSize() * layer.face.scale;
        return QRectF(layer.at.x() - 0.25 * size, layer.at.y() - 0.6 * size,
                      textWidth(*layer.emoji, layer.face) + 0.5 * size, 2 * size);
    }
    QRectF bounds;
    for (const QPainterPath& path : layer.paths()) {
        bounds |= path.controlPointRect();
    }
    const double half = layer.strokeWidth / 2;
    return bounds.adjusted(-half, -half, half, half);
}

std::vector<Part> partsOf(const WordLayer& layer) {
    if (layer.shadow && !layer.emoji) {
        return {Part::Shadow, Part::Body};
    }
    return {Part::Body};
}

// A transparent picture of `size`; absent when the bitmap cannot be made.
std::optional<QImage> clearPicture(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.fill(Qt::transparent);
    return image;
}

void setHints(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

void drawBody(QPainter& painter, const WordLayer& layer) {
    if (layer.emoji) {
        drawEmoji(painter, *layer.emoji, layer.face, layer.at);
        return;
    }
    Canvas canvas{painter};
    drawShape(canvas, layer.paths(), layer.brush, layer.strokeWidth);
}

// The layer's body drawn under `world`; absent when the bitmap cannot be made.
std::optional<QImage> bodyImage(const WordLayer& layer, const QTransform& world, QPoint& topLeft) {
    const QRectF bounds = userBounds(layer);
    if (bounds.isEmpty()) {
        return QImage();
    }
    // Two pixels more on each side for antialiasing.
    const QRect pixels = world.mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2);
    std::optional<QImage> image = clearPicture(pixels.size());
    if (!image) {
        return std::nullopt;
    }
    QPainter painter(&*image);
    setHints(painter);
    painter.setTransform(world * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
    drawBody(painter, layer);
    painter.end();
    topLeft = pixels.topLeft();
    return image;
}

// The layer's shadow under `world`, unclipped, at full size.
std::optional<QImage> shadowImage(const WordLayer& layer, const QTransform& world, QPoint& topLeft,
                                  QPointF& offset) {
    const auto picture =
        shadowPicture(layer.paths(), layer.strokeWidth, *layer.shadow, world, std::nullopt);
    if (!picture) {
        return QImage();
    }
    const QRect pixels = picture->rect.toAlignedRect();
    std::optional<QImage> image = clearPicture(pixels.size());
    if (!image) {
        return std::nullopt;
    }
    QPainter painter(&*image);
    setHints(painter);
    painter.drawImage(picture->rect.translated(-QPointF(pixels.topLeft())), picture->image);
    painter.end();
    topLeft = pixels.topLeft();
    offset = picture->offset;
    return image;
}

} // namespace

void KeyWriter::add(const QString& text) {
    add(text.size());
    m_key.append(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2);
}

void KeyWriter::add(const std::string& text) {
    add(text.size());
    m_key.append(text);
}

void KeyWriter::add(const CaptionFace& face) {
    add(face.font.key());
    add(face.scale);
    add(face.slant);
}

void KeyWriter::add(const Shadow& shadow) {
    add(shadow.color);
    add(shadow.offset.x());
    add(shadow.offset.y());
    add(shadow.blur);
}

void drawLayer(QPainter& painter, const WordLayer& layer) {
    painter.save();
    if (layer.clip) {
        painter.setClipRect(*layer.clip, Qt::IntersectClip);
    }
    if (layer.emoji) {
        drawBody(painter, layer);
    } else {
        Canvas canvas{painter, layer.shadow};
        drawShape(canvas, layer.paths(), layer.brush, layer.strokeWidth);
    }
    painter.restore();
}

SpriteCache::SpriteCache(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

std::size_t SpriteCache::bytes() const {
    const std::lock_guard lock(m_lock);
    return m_bytes;
}

double SpriteCache::textWidth(const QString& text, const CaptionFace& face) {
    KeyWriter key;
    key.add('t');
    key.add(text);
    key.add(face);
    return width(key.take(), [&] { return captions::textWidth(text, face); });
}

double SpriteCache::emojiWidth(const QString& emoji, double size) {
    KeyWriter key;
    key.add('e');
    key.add(emoji);
    key.add(size);
    return width(key.take(), [&] { return captions::emojiWidth(emoji, size); });
}

double SpriteCache::width(const std::string& key, const std::function<double()>& measure) {
    {
        const std::lock_guard lock(m_lock);
        if (const auto found = m_widths.find(key); found != m_widths.end()) {
            return found->second;
        }
    }
    const double measured = measure();
    const std::lock_guard lock(m_lock);
    // A page has a few words; so many means pages of a long video went by.
    if (m_widths.size() >= kMaxWidths) {
        m_widths.clear();
    }
    m_widths.emplace(key, measured);
    return measured;
}

std::optional<SpriteCache::Sprite> SpriteCache::find(const std::string& key) {
    const std::lock_guard lock(m_lock);
    const auto found = m_index.find(key);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->second->second;
}

void SpriteCache::insert(const std::string& key, const Sprite& sprite) {
    const auto size = std::size_t(sprite.image.sizeInBytes());
    const std::lock_guard lock(m_lock);
    if (m_index.count(key) > 0 || size > m_maxBytes) {
        return;
    }
    m_order.emplace_front(key, sprite);
    m_index.emplace(key, m_order.begin());
    m_bytes += size;
    while (m_bytes > m_maxBytes) {
        const auto& last = m_order.back();
        m_bytes -= std::size_t(last.second.image.sizeInBytes());
        m_index.erase(last.first);
        m_order.pop_back();
    }
}

std::optional<SpriteCache::Sprite> SpriteCache::partSprite(const WordLayer& layer, char part,
                                                           const std::string& placementKey,
                                                           QPoint anchor, const QTransform& world) {
    const std::string key = layer.key + part + placementKey;
    if (auto found = find(key)) {
        return found;
    }
    Sprite made;
    QPoint topLeft;
    const std::optional<QImage> image = part == char(Part::Shadow)
                                            ? shadowImage(layer, world, topLeft, made.shadowOffset)
                                            : bodyImage(layer, world, topLeft);
    if (!image) {
        return std::nullopt;
    }
    made.image = *image;
    made.at = topLeft - anchor;
    insert(key, made);
    return made;
}

std::optional<SpriteCache::Sprite> SpriteCache::wordSprite(const std::vector<WordLayer>& layers,
                                                           const std::string& placementKey,
                                                           QPoint anchor, const QTransform& world) {
    KeyWriter words;
    words.add('w');
    for (const WordLayer& layer : layers) {
        words.add(layer.key);
    }
    const std::string key = words.take() + placementKey;
    if (auto found = find(key)) {
        return found;
    }
    std::vector<Sprite> parts;
    QRect united;
    for (const WordLayer& layer : layers) {
        for (const Part part : partsOf(layer)) {
            auto sprite = partSprite(layer, char(part), placementKey, anchor, world);
            if (!sprite) {
                return std::nullopt;
            }
            if (!sprite->image.isNull()) {
                united |= QRect(sprite->at, sprite->image.size());
                parts.push_back(std::move(*sprite));
            }
        }
    }
    Sprite made;
    if (!united.isEmpty()) {
        std::optional<QImage> image = clearPicture(united.size());
        if (!image) {
            return std::nullopt;
        }
        made.image = std::move(*image);
        QPainter painter(&made.image);
        for (const Sprite& part : parts) {
            painter.drawImage(part.at - united.topLeft(), part.image);
        }
        made.at = united.topLeft();
    }
    insert(key, made);
    return made;
}

// A word's transform now and at rest. While it moves, its sprites are those of its rest,
// moved and scaled; else they are made for the very transform it has.
struct SpriteCache::Motion {
    QTransform actual;
    SpritePlacement now;
    SpritePlacement still;
    bool moving;
    QTransform move; // from where the word is at rest to where it is now: a scale and a move
    double moveScale;
    double restScale;
    std::optional<QRectF> device;

    Motion(QPainter& painter, QPointF at, const QTransform& rest, bool steady)
        : actual(painter.worldTransform()), now(placement(actual, at)), still(placement(rest, at)),
          moving(!steady && still.key != now.key), move(rest.inverted() * actual),
          moveScale(std::sqrt(std::abs(move.determinant()))),
          restScale(std::sqrt(std::abs(rest.determinant()))) {
        if (const QPaintDevice* target = painter.device()) {
            device = QRectF(0, 0, target->width(), target->height());
        }
    }

    bool fits(const QTransform& place, const QRect& rect) const {
        return !device || device->contains(place.mapRect(QRectF(rect)));
    }
    const SpritePlacement& used() const { return moving ? still : now; }
    // A hairline scaled as a picture would dim.
    bool thinWhileMoving(const WordLayer& layer) const {
        return moving && layer.strokeWidth > 0 &&
               layer.strokeWidth * moveScale * restScale < kThinStroke;
    }
};

void SpriteCache::drawWord(QPainter& painter, const std::vector<WordLayer>& layers, QPointF at,
                           const QTransform& rest, bool steady) {
    const Motion motion(painter, at, rest, steady);
    if (drawWhole(painter, layers, rest, motion)) {
        return;
    }
    for (const WordLayer& layer : layers) {
        drawParts(painter, layer, rest, motion);
    }
}

bool SpriteCache::drawWhole(QPainter& painter, const std::vector<WordLayer>& layers,
                            const QTransform& rest, const Motion& motion) {
    // Fully opaque, the layers can be drawn as one picture: fewer, larger blends.
    bool whole = painter.opacity() == 1;
    double shadowShift = 0;
    for (const WordLayer& layer : layers) {
        whole = whole && !layer.clip;
        if (layer.shadow) {
            shadowShift = std::max(shadowShift,
                                   std::hypot(layer.shadow->offset.x(), layer.shadow->offset.y()));
        }
        whole = whole && !motion.thinWhileMoving(layer);
    }
    // Scaled as a picture, shadows move with the word by (scale − 1) × their offset; a
    // quarter pixel at most.
    whole = whole && (!motion.moving || std::abs(motion.moveScale - 1) * shadowShift < 0.25);
    if (!whole) {
        return false;
    }
    const SpritePlacement& used = motion.used();
    const auto sprite =
        wordSprite(layers, used.key, used.anchor, motion.moving ? rest : motion.actual);
    const QTransform place = motion.moving ? motion.move : QTransform();
    if (!sprite || (!sprite->image.isNull() &&
                    !motion.fits(place, QRect(used.anchor + sprite->at, sprite->image.size())))) {
        return false;
    }
    if (!sprite->image.isNull()) {
        painter.save();
        painter.setTransform(place);
        painter.drawImage(used.anchor + sprite->at, sprite->image);
        painter.restore();
    }
    return true;
}

void SpriteCache::drawParts(QPainter& painter, const WordLayer& layer, const QTransform& rest,
                            const Motion& motion) {
    // A part drawn as it comes, as drawLayer does.
    const auto direct = [&](Part part) {
        if (part == Part::Body) {
            painter.save();
            if (layer.clip) {
                painter.setClipRect(*layer.clip, Qt::IntersectClip);
            }
            drawBody(painter, layer);
            painter.restore();
        } else if (const auto picture =
                       shadowPicture(layer.paths(), layer.strokeWidth, *layer.shadow, motion.actual,
                                     motion.device)) {
            drawShadowPicture(painter, *picture);
        }
    };
    for (const Part part : partsOf(layer)) {
        if (part == Part::Body && motion.thinWhileMoving(layer)) {
            // Resampling would dim a hairline.
            direct(part);
            continue;
        }
        const SpritePlacement& used = motion.used();
        const auto sprite = partSprite(layer, char(part), used.key, used.anchor,
                                       motion.moving ? rest : motion.actual);
        if (!sprite) {
            // Too big for a bitmap.
            direct(part);
            continue;
        }
        if (sprite->image.isNull()) {
            continue;
        }
        QTransform place;
        if (motion.moving) {
            place = motion.move;
            if (part == Part::Shadow) {
                // The shadow's offset is in device pixels: it does not grow with the word.
                place *=
                    QTransform::fromTranslate((1 - motion.moveScale) * sprite->shadowOffset.x(),
                                              (1 - motion.moveScale) * sprite->shadowOffset.y());
            }
        }
        const QRect target(used.anchor + sprite->at, sprite->image.size());
        if (part == Part::Shadow && !motion.fits(place, target)) {
            // The blur of a shadow cut by the frame's edge ends there.
            direct(part);
            continue;
        }
        painter.save();
        if (layer.clip) {
            painter.setClipRect(*layer.clip, Qt::IntersectClip);
        }
        painter.setTransform(place);
        painter.drawImage(target.topLeft(), sprite->image);
        painter.restore();
    }
}

} // namespace kestrova::captions
