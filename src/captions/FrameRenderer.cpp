#include "captions/FrameRenderer.h"

#include "core/KestrovaError.h"

#include <algorithm>
#include <cmath>

namespace kestrova::captions::FrameRenderer {

QRectF fillRect(QSizeF picture, const QRectF& rect) {
    if (picture.isEmpty()) {
        return {};
    }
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
    const double reference = std::max(0.01, double(sorted[size_t(double(frames) * 0.97)]));
    double previous = 0;
    for (float& value : values) {
        const double normalised = std::min(double(value) / reference, 1.0);
        previous = normalised > previous ? normalised : 0.25 * normalised + 0.75 * previous;
        value = float(previous);
    }
    return values;
}

} // namespace kestrova::captions::FrameRenderer
