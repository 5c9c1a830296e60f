// GIFs and frame thumbnails: frames sampled by time from the media layer's decoder.
#include "VideoEngine.h"

#include "VideoFacts.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "media/GifWriter.h"
#include "media/VideoFrames.h"

#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::VideoEngine {

namespace {

// Each colour channel to 7 levels, for smaller GIFs.
void posterize(QImage& image) {
    // The 256 results are worked out once, so each pixel costs three lookups. The levels are 0,
    // 43, 85, 128, 170, 213 and 255: for example 100 × 6 / 255 is 2.35, rounded to step 2, which
    // is 85.
    uint8_t levels[256];
    for (int v = 0; v < 256; ++v) {
        levels[v] = uint8_t(std::lround(std::round(v * 6 / 255.0) * 255.0 / 6));
    }
    for (int y = 0; y < image.height(); ++y) {
        // Expects four bytes a pixel; the fourth is left alone. The non-const scanLine() detaches
        // a shared QImage, so other holders of the picture don't see the change.
        uint8_t* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            p[0] = levels[p[0]];
            p[1] = levels[p[1]];
            p[2] = levels[p[2]];
        }
    }
}

// The time at which frame `index` starts, in hundredths of a second from the GIF's start. `fps`
// must be above zero; makeGIF() checks this.
int64_t gridTick(int index, double fps) {
    return std::llround(100.0 * index / fps);
}

} // namespace

int gifFrameCount(double rangeSeconds, double fps, double speed) {
    // 10 s at speed 2 and 15 fps give 75 frames. Fractions are dropped, and anything below 2 or
    // not finite becomes 1. The limit of 900 is applied before the conversion, so a huge count
    // can't overflow an int.
    const double n = rangeSeconds / speed * fps;
    if (!std::isfinite(n) || n < 2) {
        return 1;
    }
    return n > 900 ? 900 : int(n);
}

int gifDelay(int index, double fps) {
    // Differences of rounded start times, so rounding errors don't add up: at 15 fps the starts
    // are 0, 7, 13 and 20, giving delays of 7, 6 and 7.
    return int(gridTick(index + 1, fps) - gridTick(index, fps));
}

fs::path makeGIF(const fs::path& source, const TimeRange& range, const GifOptions& options,
                 Reporter& reporter, const Destination& target) {
    const double fps = options.fps;
    const double speed = options.speed;
    // The negated comparisons refuse NaN as well as zero and negatives. Both values are divisors
    // further down.
    if (!(fps > 0) || !std::isfinite(fps) || !(speed > 0) || !std::isfinite(speed) ||
        options.width < 1) {
        throw KestrovaError("Choose a frame rate, speed and width above zero.");
    }
    std::optional<media::VideoDecoder> decoder;
    try {
        decoder.emplace(source, media::FrameDecodeOptions{options.width, 3 * options.width},
                        reporter.context());
    } catch (const KestrovaError& error) {
        Log::warning("gif " + source.string() + ": " + error.message());
        throw KestrovaError("Couldn't read frames from this video.");
    }
    const double duration = decoder->duration();
    // Unlike withinVideo(), this doesn't trim the range to the video; the loop skips the times
    // that fall outside instead.
    if (!(range.duration > 0) || !std::isfinite(range.start)) {
        throw rangeRefusal(duration);
    }
    const int n = gifFrameCount(range.duration, fps, speed);
    const fs::path destination = target.resolve(source, "", "gif", reporter.context());
    // Declared before the writer, so on a throw the writer is destroyed first and `pending` cleans
    // up its file afterwards.
    PendingFile pending(destination);
    std::optional<media::GifWriter> gif;
    try {
        gif.emplace(pending.tempPath(), decoder->outputWidth(), decoder->outputHeight(),
                    options.loop == GifLoop::Forever ? media::GifLoop::Forever
                                                     : media::GifLoop::Once);
    } catch (const KestrovaError& error) {
        Log::warning("gif writer " + destination.string() + ": " + error.message());
        throw KestrovaError("Couldn't create the GIF.");
    }
    // A frame that fails is left out; the frames after it keep their own delays. Times
    // outside the video fail, as they have no frame of their own.
    for (int i = 0; i < n; ++i) {
        reporter.checkCancelled();
        // Computed from `i` each time, not summed, so it doesn't drift: at speed 2 and 15 fps,
        // frame 3 is taken 0.4 s after the start.
        const double t = range.start + std::round(i * speed / fps * 600) / 600;
        std::optional<media::DecodedFrame> frame;
        // With an unknown duration only negative times are skipped here, and the decoder decides
        // about the rest.
        if (t >= 0 && (duration <= 0 || t < duration)) {
            try {
                frame = decoder->frameAt(t);
            } catch (const KestrovaError& error) {
                Log::warning("gif frame: " + error.message());
            }
        }
        if (frame) {
            if (options.colours == GifColours::Fewer) {
                posterize(frame->image);
            }
            // The delay follows the frame's place in the range, not the number of frames added so
            // far.
            gif->addFrame(frame->image, gifDelay(i, fps));
        }
        // Stops at 0.95, as finish() is still to come.
        reporter.progress(double(i + 1) / n * 0.95);
    }
    try {
        gif->finish();
    } catch (const KestrovaError& error) {
        // Nothing read, or a file that can't be completed: either way no GIF.
        Log::warning("gif finish: " + error.message());
        throw KestrovaError("Couldn't read frames from this video.");
    }
    return pending.commit();
}

std::vector<QImage> thumbnails(const fs::path& file, int count, double height) {
    std::vector<QImage> frames;
    try {
        if (count <= 0 || !(height >= 1)) {
            return frames;
        }
        // Limited before the conversion, so an infinite or huge height still fits an int, and so
        // does three times it.
        const int h = int(std::min(height, 8192.0));
        media::VideoDecoder decoder(file, {3 * h, h});
        const double duration = decoder.duration();
        if (!(duration > 0)) {
            return frames;
        }
        for (int i = 0; i < count; ++i) {
            // The middle of slice `i`: for 10 s and 4 frames the times are 1.25, 3.75, 6.25 and
            // 8.75 s, before rounding to 1/600 s.
            const double t = std::round((i + 0.5) * duration / count * 600) / 600;
            try {
                // Skipped frames leave no gap, so the result can be shorter than `count` and an
                // index doesn't tell which slice a picture came from.
                if (auto frame = decoder.frameAt(t)) {
                    frames.push_back(frame->image);
                }
            } catch (const KestrovaError&) {
                // A frame that fails is left out.
            }
        }
    } catch (const std::exception& error) {
        Log::info(std::string("thumbnails: ") + error.what());
    }
    return frames;
}

} // namespace kestrova::VideoEngine
