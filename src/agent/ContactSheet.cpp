/*
 * Turns a picture, or a set of video frames, into one JPEG and a sentence describing it.
 * contactSheet chooses photoTiles or videoTiles by file type, lays the tiles out with
 * sheetGeometry from the first tile's size, paints them and encodes the sheet. videoTiles throws
 * rather than return an empty list, and photoTiles returns exactly one tile, so contactSheet can
 * read tiles[0] unchecked.
 */
#include "MediaFacts.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "media/MediaProbe.h"
#include "media/VideoFrames.h"
#include "photo/ImageEngine.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kestrova::agent::MediaFacts {

namespace fs = std::filesystem;

namespace {

// An empty label means no time stamp is drawn; photos use that.
struct Tile {
    QImage picture;
    std::string label;
};

std::vector<Tile> photoTiles(const fs::path& file, int tileWidth) {
    // Asks for twice the tile width but at least 512: a width of 160 gives 512, 320 gives 640.
    return {{ImageEngine::load(file, 2 * std::max(tileWidth, 256)), {}}};
}

std::vector<Tile> videoTiles(const fs::path& file, const std::vector<double>& wanted, int count,
                             int tileWidth, const RunContext& context) {
    const double duration = media::probe(file, context).duration;
    // Written as a negation so that a NaN duration is refused too.
    if (!(duration > 0)) {
        throw KestrovaError("This file has no pictures to preview.");
    }
    std::vector<double> times = wanted;
    if (times.empty()) {
        for (int i = 0; i < count; ++i) {
            // Takes the middle of each equal slice, which avoids the very first and last instants:
            // 60 seconds and 6 frames give 5, 15, 25, 35, 45 and 55.
            times.push_back(duration * (i + 0.5) / count);
        }
    }
    if (times.empty()) {
        throw KestrovaError("Nothing to preview.");
    }
    // Stays 0.05 seconds short of the end. The max keeps the upper bound from dropping below 0 on
    // a tiny clip, since std::clamp needs ordered bounds.
    const double last = std::max(duration - 0.05, 0.0);
    media::VideoDecoder decoder(file, {.maxWidth = 2 * tileWidth, .maxHeight = 2 * tileWidth},
                                context);
    std::vector<Tile> tiles;
    for (double time : times) {
        context.checkCancelled();
        // Overwrites the time so that the label shows the moment really read: 90 in a 60-second
        // clip becomes 59.95.
        time = std::clamp(time, 0.0, last);
        auto frame = decoder.frameAt(time);
        if (!frame) {
            throw KestrovaError("Couldn't read the frame at " + clock(time) + ".");
        }
        tiles.push_back({std::move(frame->image), clock(time)});
    }
    return tiles;
}

void drawStamp(QPainter& painter, const QRect& tile, const std::string& label) {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    const QString text = QString::fromStdString(label);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // QRect::bottom() is top + height - 1, hence the + 1. For a tile 180 high at y 0 the box spans
    // 158 to 176 and the text baseline sits at 172.
    const QRect box(tile.left() + 4, tile.bottom() + 1 - 4 - 18, textWidth + 8, 18);
    painter.fillRect(box, QColor(0, 0, 0, 153));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(tile.left() + 8, tile.bottom() + 1 - 8), text);
}

} // namespace

SheetGeometry sheetGeometry(int tiles, int pictureWidth, int pictureHeight, int tileWidth) {
    SheetGeometry g;
    g.tileWidth = tiles > 1 ? tileWidth : std::min(pictureWidth, 2 * tileWidth);
    // Never taller than the box frames are taken in: a tall, narrow picture would otherwise
    // make a tile (and sheet) of its height times the tile width.
    const int64_t height =
        static_cast<int64_t>(g.tileWidth) * pictureHeight / std::max(pictureWidth, 1);
    g.tileHeight = static_cast<int>(std::clamp<int64_t>(height, 1, 2 * int64_t{tileWidth}));
    // Four tiles make a 2 by 2 square instead of a row of three and a leftover. Zero tiles give
    // zero columns, which the next line checks before dividing.
    g.columns = tiles <= 3 ? tiles : (tiles == 4 ? 2 : 3);
    g.rows = g.columns > 0 ? (tiles + g.columns - 1) / g.columns : 0;
    g.gap = tiles > 1 ? 4 : 0;
    // Gaps lie only between tiles: six of 320 by 180 make 3 columns and 2 rows, 968 by 364.
    g.width = g.columns * g.tileWidth + g.gap * std::max(g.columns - 1, 0);
    g.height = g.rows * g.tileHeight + g.gap * std::max(g.rows - 1, 0);
    return g;
}

Sheet contactSheet(const fs::path& file, const std::vector<double>& times, int count, int tileWidth,
                   const RunContext& context) {
    const auto type = typeOf(file);
    // A file of unknown type is tried as a video. For an image, `times` and `count` are ignored.
    const std::vector<Tile> tiles = type && conforms(*type, FileType::Image)
                                        ? photoTiles(file, tileWidth)
                                        : videoTiles(file, times, count, tileWidth, context);
    const int n = static_cast<int>(tiles.size());
    const SheetGeometry g =
        sheetGeometry(n, tiles[0].picture.width(), tiles[0].picture.height(), tileWidth);

    QImage sheet(g.width, g.height, QImage::Format_RGBA8888_Premultiplied);
    if (sheet.isNull()) {
        throw KestrovaError("Couldn't draw the preview.");
    }
    sheet.fill(QColor(38, 38, 38));
    {
        // The inner scope destroys the painter, which ends painting, before the sheet is converted
        // below.
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < n; ++k) {
            const QRect rect((k % g.columns) * (g.tileWidth + g.gap),
                             (k / g.columns) * (g.tileHeight + g.gap), g.tileWidth, g.tileHeight);
            painter.drawImage(rect, tiles[static_cast<size_t>(k)].picture);
            if (!tiles[static_cast<size_t>(k)].label.empty()) {
                drawStamp(painter, rect, tiles[static_cast<size_t>(k)].label);
            }
        }
    }
    context.checkCancelled();
    const auto jpeg = ImageEngine::jpeg(sheet.convertToFormat(QImage::Format_RGB888), 0.7);
    if (!jpeg) {
        throw KestrovaError("Couldn't encode the preview.");
    }

    const std::string size = std::to_string(g.width) + "×" + std::to_string(g.height);
    std::string description;
    // Also true for a single video frame, whose time then appears only in its stamp.
    if (n == 1) {
        description = size + " preview";
    } else {
        std::string labels;
        for (const Tile& tile : tiles) {
            labels += (labels.empty() ? "" : ", ") + tile.label;
        }
        description = std::to_string(n) + " frames (" + labels + ") in one " + size + " sheet";
    }
    description +=
        ", about " + std::to_string(static_cast<int64_t>(g.width) * g.height / 750) + " tokens.";
    return {std::vector<uint8_t>(jpeg->begin(), jpeg->end()), description};
}

} // namespace kestrova::agent::MediaFacts
