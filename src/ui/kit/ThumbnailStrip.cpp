/*
 * Shows frames that a worker thread reads. load() notes the request and starts the fetch on
 * m_workers; the result returns through m_link and is kept only if it still belongs to the latest
 * request, after which setImages() stores it and asks for a repaint. The fetch itself works on
 * copies and does not touch the widget's members.
 */
#include "ThumbnailStrip.h"

#include "core/GuiLink.h"
#include "media/video/VideoEngine.h"

#include <QPainter>

#include <algorithm>

namespace kestrova::ui {

ThumbnailStrip::ThumbnailStrip(QWidget* parent)
    : ThumbnailStrip(&VideoEngine::thumbnails, parent) {}

ThumbnailStrip::ThumbnailStrip(Fetch fetch, QWidget* parent)
    : QWidget(parent), m_fetch(std::move(fetch)), m_link(GuiLink<ThumbnailStrip>::make(this)) {}

// The link is detached while the strip is still whole, because a running fetch can post to it
// until m_workers has joined its threads.
ThumbnailStrip::~ThumbnailStrip() {
    m_link->detach();
}

void ThumbnailStrip::load(const std::filesystem::path& file, int count, double height) {
    const Request request{file, count, height};
    if (request == m_request) {
        return;
    }
    // When only the count or height changes, the old frames stay up until the new ones arrive.
    if (request.file != m_request.file) {
        setImages({});
    }
    m_request = request;
    // Tells two loads of an equal request apart: after files A, B and A again, the first A's
    // result matches m_request but carries an older number and is dropped.
    const std::uint64_t generation = ++m_generation;
    m_workers.start([fetch = m_fetch, link = m_link, request, generation](std::stop_token) {
        std::vector<QImage> images = fetch(request.file, request.count, request.height);
        link->post(
            [request, generation, images = std::move(images)](ThumbnailStrip& strip) mutable {
                // Only the latest request's frames are shown.
                if (generation == strip.m_generation && request == strip.m_request) {
                    strip.setImages(std::move(images));
                    emit strip.loaded();
                }
            });
    });
}

void ThumbnailStrip::setImages(std::vector<QImage> images) {
    m_images = std::move(images);
    update();
}

void ThumbnailStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.8 * 255)));
    if (m_images.empty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double cell = double(width()) / double(m_images.size());
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        const QImage& image = m_images[i];
        if (image.isNull()) {
            continue;
        }
        const QRectF target(double(i) * cell, 0, cell, height());
        // Fill the cell keeping the aspect ratio: crop the source to the cell's shape.
        const double scale =
            std::max(target.width() / image.width(), target.height() / image.height());
        // The part of the frame that fills the cell: a 160 x 90 frame in a 40 x 45 cell has scale
        // max(0.25, 0.5) = 0.5, so 80 x 90 of it is drawn, starting at x = 40.
        const QSizeF shown(target.width() / scale, target.height() / scale);
        const QRectF source((image.width() - shown.width()) / 2,
                            (image.height() - shown.height()) / 2, shown.width(), shown.height());
        painter.drawImage(target, image, source);
    }
}

} // namespace kestrova::ui
