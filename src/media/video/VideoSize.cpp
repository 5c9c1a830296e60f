// Compression to an exact byte size: a plan from the target, then up to three encodes.
#include "VideoEngine.h"

#include "VideoFacts.h"

#include "core/FileType.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Reporter.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::VideoEngine {

namespace {

// Fewer bits get fewer pixels. Each bound belongs to the step above it: 899,999 b/s gives 640,
// 900,000 gives 854. Negative rates land on 480.
int longEdgeFor(int64_t videoBitrate) {
    if (videoBitrate < 400'000) {
        return 480;
    }
    if (videoBitrate < 900'000) {
        return 640;
    }
    if (videoBitrate < 1'800'000) {
        return 854;
    }
    if (videoBitrate < 3'500'000) {
        return 1280;
    }
    return 1920;
}

// Double to integer toward zero, held inside the 64-bit range (NaN gives 0).
int64_t wholeToward0(double value) {
    // Only positive infinity passes the comparison, since NaN and negative infinity are not above
    // 0. Half of INT64_MAX leaves callers room for further arithmetic without overflow.
    if (!std::isfinite(value)) {
        return value > 0 ? INT64_MAX / 2 : 0;
    }
    // Casting a double outside the integer's range is undefined, so the clamp has to come first.
    return int64_t(std::clamp(value, -9.0e15, 9.0e15));
}

// Two sizes as texts that differ: exact byte counts where the rounded texts would read
// the same ("got 2 KB" for a 2 KB target says nothing).
std::pair<std::string, std::string> sizeTexts(int64_t target, int64_t size) {
    std::pair texts{Format::bytes(target), Format::bytes(size)};
    if (texts.first == texts.second) {
        texts = {std::to_string(target) + " bytes", std::to_string(size) + " bytes"};
    }
    return texts;
}

} // namespace

// Spreads the target's bits over the duration and takes the sound off first. For 10,000,000 bytes
// and 60 s with sound: 80,000,000 bits × 0.96 / 60 = 1,280,000 b/s, less 96,000 leaves 1,184,000
// for video, so a long edge of 854 at most.
SizePlan plan(int64_t targetBytes, const VideoInfo& info, double duration, SoundTrack sound) {
    if (!std::isfinite(duration) || duration < 0) {
        throw KestrovaError("Kestrova can't tell how long this video is, so it can't plan its "
                            "size.");
    }
    const bool keepAudio = sound == SoundTrack::Keep;
    // Exactly 600 s still gets 96,000 b/s; a silent source or dropped sound costs nothing.
    const int audio = keepAudio && info.hasAudio ? (duration > 600 ? 64'000 : 96'000) : 0;
    // A duration of 0 passes the check above, and this floor keeps the division finite.
    const double seconds = std::max(duration, 0.1);
    const int64_t total = wholeToward0(double(targetBytes) * 8 * 0.96 / seconds);
    const int64_t video = total - audio;
    const int sourceEdge =
        int(std::clamp(std::max(info.displaySize.width, info.displaySize.height), 0.0, 65536.0));
    SizePlan result;
    result.audioBitrate = audio;
    // The smaller edge wins, so a small source is never enlarged.
    result.longEdge = std::min(longEdgeFor(video), sourceEdge);
    result.videoBitrate = int(std::clamp<int64_t>(video, 50'000, INT32_MAX));
    // Tests the rate before the 50,000 floor is applied, which would otherwise hide a negative or
    // tiny budget.
    result.tooSmall = video < 120'000;
    return result;
}

fs::path compressToSize(const fs::path& source, int64_t targetBytes, SoundTrack sound,
                        std::optional<TimeRange> range, Reporter& reporter,
                        const Destination& target) {
    const media::MediaFacts read = videoFacts(source, reporter.context());
    const VideoInfo facts = infoOf(read, source);
    // Done before planning, because the range's duration, not the whole video's, sets the rate.
    if (range) {
        range = withinVideo(*range, facts.duration);
    }
    const bool keepAudio = sound == SoundTrack::Keep;
    const double duration = range ? range->duration : facts.duration;
    const SizePlan p = plan(targetBytes, facts, duration, sound);
    if (p.tooSmall) {
        throw KestrovaError(Format::time(duration) + " of video can't fit in " +
                            Format::bytes(targetBytes) +
                            ". Trim it shorter or pick a bigger size.");
    }
    std::string suffix = Format::bytes(targetBytes);
    suffix.erase(std::remove(suffix.begin(), suffix.end(), ' '), suffix.end());
    const fs::path destination = target.resolve(source, suffix, "mp4", reporter.context());

    const int64_t sourceSize = Format::size(source);
    const std::string ext = lowerExtension(source);
    // The source's bytes will do only when nothing about them has to change: no trim, no sound to
    // drop, and already an mp4 or m4v.
    if (!range && sourceSize > 0 && sourceSize <= targetBytes && (keepAudio || !facts.hasAudio) &&
        (ext == "mp4" || ext == "m4v")) {
        // Already small enough: the person's own bytes under the new name.
        PendingFile pending(destination);
        std::error_code ec;
        fs::copy_file(source, pending.tempPath(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            Log::warning("copy " + source.string() + ": " + ec.message());
            throw KestrovaError(Output::writeFailureText(ec, "The video could not be copied."));
        }
        pending.commit();
        return destination;
    }

    // Holds the first try to 90 % of the source's rate, as a large target gains nothing from more
    // bits. A 1,000,000 b/s source is capped at 900,000; the 250,000 floor applies to the cap, so
    // a lower planned rate still stands.
    const int64_t cap = std::max<int64_t>(wholeToward0(0.9 * facts.bitrate), 250'000);
    int64_t rate = std::min<int64_t>(p.videoBitrate, cap);
    EncodeSettings settings;
    settings.longEdge = p.longEdge;
    settings.hevc = false;
    settings.includeAudio = keepAudio && facts.hasAudio;
    // Must match the choice in plan(), which subtracted this same rate from the video's share.
    settings.audioBitrate = duration > 600 ? 64'000 : 96'000;
    settings.timeRange = range;
    settings.fileType = FileType::MPEG4;
    // No loop condition: it ends by returning a file that fits or by throwing after the third
    // encode.
    for (int encode = 1;; ++encode) {
        settings.videoBitrate = int(std::clamp<int64_t>(rate, 1, INT32_MAX));
        transcode(read, source, destination, settings, reporter);
        const int64_t size = Format::size(destination);
        if (size <= targetBytes) {
            return destination;
        }
        if (encode == 3) {
            // An over-size file is no result.
            std::error_code ec;
            // The error code is ignored so that a failed removal doesn't replace the size message
            // below.
            fs::remove(destination, ec);
            const auto [under, got] = sizeTexts(targetBytes, size);
            throw KestrovaError("Couldn't get under " + under + " (got " + got +
                                "). Trim it or choose a bigger size.");
        }
        reporter.status("A bit over. Squeezing again (try " + std::to_string(encode + 1) +
                        " of 3)\u2026");
        // Scales by the overshoot and takes 3 % more. With a 10,000,000 byte target, 11,000,000
        // bytes at 1,184,000 b/s leads to 1,044,072 next. Only the video rate changes between
        // tries; picture size and sound stay as planned.
        rate = wholeToward0(double(rate) * (double(targetBytes) / double(size) * 0.97));
    }
}

} // namespace kestrova::VideoEngine
