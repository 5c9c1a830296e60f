#pragma once
// Word pictures of the caption renderer kept between frames. A word is drawn as layers
// (shapes after their drop shadows, emoji); each layer is drawn once into a premultiplied
// sprite at the device transform it is seen under, and later frames composite the sprite:
// at whole pixels when the word sits as it did, moved and scaled while it animates. What
// changes with time apart from the word's place and size (opacity, clips, which layers are
// drawn) is applied per frame. Also keeps the measured widths of words. Bounded: the least
// recently used sprites go first. Any thread, several frames at once.

#include "captions/CaptionCanvas.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace kestrova::captions {

// Appends the bytes of values to a key.
class KeyWriter {
public:
    template <typename T> void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        m_key.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void add(const QColor& color) { add(quint64(color.rgba64())); }
    void add(const QString& text);
    void add(const std::string& text);
    void add(const CaptionFace& face);
    void add(const Shadow& shadow);
    template <typename T> void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) {
            add(*value);
        }
    }
    std::string take() { return std::move(m_key); }

private:
    std::string m_key;
};

// One layer of a word in the page's y-up user space: `paths` filled with `brush` (or stroked
// with round joins) after their drop shadow, or the colour emoji of `emoji` set in `face`
// with its baseline point at `at`.
struct WordLayer {
    using Shapes = std::function<std::vector<QPainterPath>()>;
    Shapes paths; // made when drawn; empty for emoji
    QBrush brush;
    double strokeWidth = 0;
    std::optional<Shadow> shadow;
    std::optional<QRectF> clip; // only inside this rectangle (user space)
    std::optional<QString> emoji;
    CaptionFace face;
    QPointF at;
    // Names what the layer draws relative to its word's baseline point, apart from the clip:
    // layers with equal keys differ only by where they are.
    std::string key;
};

// Draws a layer straight onto the painter.
void drawLayer(QPainter& painter, const WordLayer& layer);

class SpriteCache {
public:
    explicit SpriteCache(std::size_t maxBytes = std::size_t(64) << 20);

    // Draws the layers of one word whose baseline point is `at` (user space), as drawLayer
    // would. `rest` is the world transform the word has when not animated; `steady` says its
    // transform is not changing at this moment, so a sprite made for it will be used again.
    void drawWord(QPainter& painter, const std::vector<WordLayer>& layers, QPointF at,
                  const QTransform& rest, bool steady);

    std::size_t bytes() const;

    // textWidth() and emojiWidth(), measured once: shaping a word every frame costs more
    // than drawing its sprite.
    double textWidth(const QString& text, const CaptionFace& face);
    double emojiWidth(const QString& emoji, double size);

private:
    struct Sprite {
        QImage image; // null: the layer draws nothing
        QPoint at;    // top-left, device pixels from the word's anchor pixel
        QPointF shadowOffset;
    };
    // One part of a layer ('s' its shadow, 'b' its body) or all layers drawn as one, under
    // `world`; made and kept when missing. Absent when the bitmap cannot be made.
    std::optional<Sprite> partSprite(const WordLayer& layer, char part,
                                     const std::string& placementKey, QPoint anchor,
                                     const QTransform& world);
    std::optional<Sprite> wordSprite(const std::vector<WordLayer>& layers,
                                     const std::string& placementKey, QPoint anchor,
                                     const QTransform& world);
    // drawWord's two ways: all layers as one sprite (false when that cannot be), or each
    // layer's shadow and body apart.
    struct Motion;
    bool drawWhole(QPainter& painter, const std::vector<WordLayer>& layers, const QTransform& rest,
                   const Motion& motion);
    void drawParts(QPainter& painter, const WordLayer& layer, const QTransform& rest,
                   const Motion& motion);
    double width(const std::string& key, const std::function<double()>& measure);
    std::optional<Sprite> find(const std::string& key);
    void insert(const std::string& key, const Sprite& sprite);

    mutable std::mutex m_lock;
    std::list<std::pair<std::string, Sprite>> m_order; // most recently used first
    std::unordered_map<std::string, std::list<std::pair<std::string, Sprite>>::iterator> m_index;
    std::size_t m_bytes = 0;
    std::size_t m_maxBytes;
    std::unordered_map<std::string, double> m_widths;
};

} // namespace kestrova::captions
