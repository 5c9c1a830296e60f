#pragma once
// The pictures of one video clip asked for frame after frame at rising times, as a
// renderer that shows the clip behind a scene asks for them: decoded forward, upright,
// scaled down to a pixel limit, with only the current and the next frame kept. An earlier
// time (more than 1 ms back) restarts decoding from the clip's start.
//
// One instance belongs to one thread at a time (image() moves the decoder). No FFmpeg type
// appears here.

#include "core/RunContext.h"
#include "media/VideoFrames.h"

#include <QImage>

#include <filesystem>
#include <memory>
#include <optional>

namespace kestrova {

class ClipFrames {
public:
    // Reads the clip's facts; nothing is decoded yet. Throws KestrovaError "<name> has no
    // picture to use for a scene." for a file without video, the media layer's sentence for
    // an unreadable one, or Cancelled. `context` also cancels the later decoding.
    ClipFrames(const std::filesystem::path& file, double maxPixel, const RunContext& context = {});
    ~ClipFrames();
    ClipFrames(const ClipFrames&) = delete;
    ClipFrames& operator=(const ClipFrames&) = delete;

    // The clip's length in seconds, at least 0.1.
    double duration() const noexcept { return m_duration; }

    // The picture shown at `seconds` from the clip's start: the last frame starting at most
    // 0.5 ms after it (the first frame before it, the last one past the end). A null image
    // when nothing decodes; a decoder that failed is tried again at the next call. Throws
    // only Cancelled.
    QImage image(double seconds);

private:
    struct Frame {
        double time = 0;
        QImage image;
    };
    void restart();
    std::optional<Frame> readNext();

    std::filesystem::path m_file;
    double m_maxPixel = 0;
    double m_duration = 0.1;
    RunContext m_context;
    std::unique_ptr<media::VideoDecoder> m_decoder;
    std::optional<Frame> m_current;
    std::optional<Frame> m_upcoming;
};

} // namespace kestrova
