/*
 * Looks up a clip's pictures by time. The constructor only probes the file; the first image() call
 * opens the decoder through restart(), and readNext() then feeds a two-frame window that slides
 * forward until the waiting frame lies after the requested time. Each KestrovaError while decoding
 * is logged and becomes an empty result, so a broken clip yields null images instead of stopping
 * the renderer.
 */
#include "ClipFrames.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "media/MediaProbe.h"
#include "media/VideoFrames.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova {

ClipFrames::ClipFrames(const fs::path& file, double maxPixel, const RunContext& context)
    : m_file(file), m_maxPixel(maxPixel), m_context(context) {
    const media::MediaFacts facts = media::probe(file, context);
    if (!facts.video) {
        throw KestrovaError(file.filename().string() + " has no picture to use for a scene.");
    }
    media::checkPictureSize(facts, file);
    // A zero or NaN duration fails the comparison and becomes 0.1.
    m_duration = facts.duration > 0.1 ? facts.duration : 0.1;
}

ClipFrames::~ClipFrames() = default;

void ClipFrames::restart() {
    // Both frames go with the old decoder: a kept m_current would stop image() from reading the
    // new decoder's first frame.
    m_current.reset();
    m_upcoming.reset();
    m_decoder.reset();
    // The limit bounds the longer side; the decoder scales down only, aspect kept.
    const int limit = std::max(1, int(std::floor(m_maxPixel)));
    try {
        m_decoder = std::make_unique<media::VideoDecoder>(
            m_file,
            media::FrameDecodeOptions{.maxWidth = limit,
                                      .maxHeight = limit,
                                      .format = QImage::Format_ARGB32_Premultiplied},
            m_context);
    } catch (const KestrovaError& error) {
        Log::warning("clip " + m_file.string() + ": " + error.what());
    }
}

std::optional<ClipFrames::Frame> ClipFrames::readNext() {
    if (!m_decoder) {
        return std::nullopt;
    }
    try {
        if (auto frame = m_decoder->next()) {
            return Frame{frame->time, std::move(frame->image)};
        }
    } catch (const KestrovaError& error) {
        Log::warning("clip " + m_file.string() + ": " + error.what());
    }
    return std::nullopt;
}

QImage ClipFrames::image(double seconds) {
    if (!m_decoder || (m_current && seconds < m_current->time - 0.001)) {
        restart();
    }
    if (!m_current) {
        m_current = readNext();
        m_upcoming = m_current ? readNext() : std::nullopt;
    }
    // With frames at 0, 0.04 and 0.08, a request for 0.05 moves 0.04 into m_current and stops at
    // 0.08. An empty m_upcoming ends the loop, so the last frame stays.
    while (m_upcoming && m_upcoming->time <= seconds + 0.0005) {
        m_current = std::move(m_upcoming);
        m_upcoming = readNext();
    }
    return m_current ? m_current->image : QImage();
}

} // namespace kestrova
