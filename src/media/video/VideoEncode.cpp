// Re-encoding: the sizing rules, the one transcoder of the engine, compression under the
// smaller-file rule and the follow-up that keeps a composition near its source's rate.
#include "VideoEngine.h"

#include "VideoFacts.h"

#include "core/FileType.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "core/SmallerFile.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"
#include "media/Transcode.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::VideoEngine {

namespace {

// x264/x265 speed preset of every re-encode: fast enough for long files, and the
// benchmark holds the ffmpeg program to the same.
constexpr const char* kPreset = "veryfast";
// The sound of a re-encode kept near its source's rate.
constexpr int kKeptSoundBitrate = 160'000;

} // namespace

// Pixels per second times bits per pixel, with the frame rate capped at 60 and HEVC given 65 % of
// the H.264 rate. 1920 × 1080 at 30 fps and 0.12 bits gives about 7.46 Mb/s, or about 4.85 Mb/s
// for HEVC. Zero, negative or non-finite input gives 0, which transcodeInto raises to 1.
int bitrate(double width, double height, float fps, double bpp, bool hevc) {
    const double rate = std::min(double(fps), 60.0) * (width * height) * bpp * (hevc ? 0.65 : 1.0);
    if (!std::isfinite(rate) || rate <= 0) {
        return 0;
    }
    // Capped before the cast, since converting a double beyond the range of int is undefined.
    return rate >= double(INT32_MAX) ? INT32_MAX : int(rate);
}

Size scaledSize(Size size, std::optional<int> longEdge) {
    if (!longEdge) {
        return size;
    }
    const double f = std::min(double(*longEdge) / std::max(size.width, size.height), 1.0);
    return {size.width * f, size.height * f};
}

// Drops the fraction, then steps down to an even number: 853.3 becomes 853, then 852. The result
// is at least 2, which also stands in for NaN, infinity and sides of 65536 or more.
int evenSide(double side) {
    int whole = std::isfinite(side) && side < 65536 ? int(side) : 2;
    if (whole % 2 != 0) {
        whole -= 1;
    }
    return std::max(whole, 2);
}

namespace {

// Builds the request from the probed facts and the settings. What can be refused here (no picture,
// a bad picture size, a bad range) is refused before the PendingFile exists, and the commit comes
// only after the transcode has returned, so a half-written file never takes the destination's
// name.
void transcodeInto(const media::MediaFacts& facts, const fs::path& source,
                   const fs::path& destination, const EncodeSettings& s, Reporter& reporter) {
    if (!facts.video) {
        throw KestrovaError("This file has no video track.");
    }
    media::checkPictureSize(facts, source);
    const media::VideoStreamFacts& video = *facts.video;
    // The frames are encoded as stored; the rotation goes with them as the display matrix.
    const Size stored =
        scaledSize({std::abs(double(video.width)), std::abs(double(video.height))}, s.longEdge);
    media::TranscodeRequest request;
    request.input = source;
    request.video.codec = s.hevc ? media::VideoCodec::HEVC : media::VideoCodec::H264;
    request.video.width = evenSide(stored.width);
    request.video.height = evenSide(stored.height);
    // The exact fraction is passed on only when both parts are positive; the decimal rate below
    // merely sets the key frame distance, with 30 for an unknown rate.
    if (video.fpsNum > 0 && video.fpsDen > 0) {
        request.video.fpsNum = video.fpsNum;
        request.video.fpsDen = video.fpsDen;
    }
    const double fps = video.fps > 0 ? video.fps : 30.0;
    request.video.keyInterval = media::keyFrameInterval(fps);
    request.video.bitrate = std::max(1, s.videoBitrate);
    request.video.rotation = video.rotation;
    request.video.preset = kPreset;
    request.video.container = s.fileType == FileType::QuickTimeMovie ? "mov" : "mp4";
    if (s.includeAudio && facts.audio) {
        media::AudioEncodeSettings audio;
        // Only two rates are produced: 96000 becomes 48000, while 22050 and 44100 both become
        // 44100. Likewise surround sound becomes stereo, and mono is held to 96 kb/s because it
        // carries one channel.
        audio.sampleRate = facts.audio->sampleRate >= 48000 ? 48000 : 44100;
        audio.channels = facts.audio->channels < 2 ? 1 : 2;
        audio.bitrate = audio.channels == 1 ? std::min(s.audioBitrate, 96000) : s.audioBitrate;
        request.audio = audio;
    }
    if (s.timeRange) {
        // Refused here, before the destination is touched.
        const TimeRange range = withinVideo(*s.timeRange, facts.duration);
        request.start = range.start;
        request.end = range.end();
    }
    PendingFile pending(destination);
    request.output = pending.tempPath();
    media::transcode(request, reporter);
    pending.commit();
}

// Runs `body`; on any failure nothing is left at the destination: not its reservation, nor
// an earlier result under that name.
template <typename Body>
void cleaningDestination(const fs::path& source, const fs::path& destination, Body&& body) {
    // This check must stay ahead of the try block: the handler deletes the destination, which
    // would be the source itself. A destination that does not exist yet only sets `ec` and
    // compares as different.
    std::error_code ec;
    if (fs::equivalent(source, destination, ec)) {
        throw std::invalid_argument("transcode: destination is the source");
    }
    try {
        body();
    } catch (...) {
        Output::release(destination);
        // The error code is ignored so that a failed removal cannot replace the exception being
        // passed on.
        fs::remove(destination, ec);
        throw;
    }
}

} // namespace

void transcode(const fs::path& source, const fs::path& destination, const EncodeSettings& s,
               Reporter& reporter) {
    cleaningDestination(source, destination, [&] {
        // Probing inside the body means an unreadable source also clears the destination.
        transcodeInto(media::probe(source, reporter.context()), source, destination, s, reporter);
    });
}

void transcode(const media::MediaFacts& facts, const fs::path& source, const fs::path& destination,
               const EncodeSettings& s, Reporter& reporter) {
    cleaningDestination(source, destination,
                        [&] { transcodeInto(facts, source, destination, s, reporter); });
}

void keepRateNear(const fs::path& sourcePath, const fs::path& result, double allow,
                  Reporter& reporter) {
    VideoInfo source;
    try {
        source = info(sourcePath, reporter.context());
    } catch (const std::exception& error) {
        // Without the source's rate there is nothing to keep near.
        Log::warning(std::string("keepRateNear: ") + error.what());
        return;
    }
    keepRateNear(source, result, allow, reporter);
}

// Measures the finished result and encodes it again only when its rate is far above the source's.
// Every std::exception, cancellation included, is logged and not passed on, so a caller that must
// stop has to check for cancellation afterwards, as renderResult does.
void keepRateNear(const VideoInfo& source, const fs::path& result, double allow,
                  Reporter& reporter) {
    try {
        const media::MediaFacts resultFacts = videoFacts(result, reporter.context());
        const VideoInfo made = infoOf(resultFacts, result);
        if (!isFarAboveRate(source.bitrate, made.bitrate, Format::size(result), allow)) {
            return;
        }
        reporter.status("Keeping the file size close to the original\u2026");
        EncodeSettings settings;
        settings.videoBitrate = rateNear(source.bitrate, allow);
        settings.includeAudio = made.hasAudio;
        settings.audioBitrate = kKeptSoundBitrate;
        // The re-encode goes to a hidden name beside the result, so the swap is a rename.
        PendingFile pending(result);
        // The target is the temporary name, so the cleanup after a failed transcode removes that
        // file and not the good result.
        transcode(resultFacts, result, pending.tempPath(), settings, *Reporter::silent(reporter));
        const int64_t size = Format::size(pending.tempPath());
        // An empty file does not count as smaller, and one of equal size is not worth the swap.
        if (size > 0 && size < Format::size(result)) {
            pending.commit();
        }
    } catch (const std::exception& error) {
        // The result stays as it was; this step only ever improves it.
        Log::warning(std::string("keepRateNear: ") + error.what());
    }
}

// The extra 0.2 leaves room between the rate aimed for and the rate that triggers a re-encode.
// With `allow` 1.1 and a 5 Mb/s source, the result must exceed 6.5 Mb/s and also 2,000,000 bytes.
// An unknown source rate (0) never triggers it.
bool isFarAboveRate(double sourceBitrate, double resultBitrate, int64_t resultBytes, double allow) {
    return sourceBitrate > 0 && resultBitrate > (allow + 0.2) * sourceBitrate &&
           resultBytes > 2'000'000;
}

// The allowed total less the sound's share: 5,000,000 × 1.1 − 160,000 = 5,340,000. Low or
// non-finite rates end at the floor of 500,000, as a 500,000 source does with 390,000 left.
int rateNear(double sourceBitrate, double allow) {
    const double whole = std::trunc(sourceBitrate * allow);
    const double video =
        std::isfinite(whole) ? std::min(whole, double(INT32_MAX)) - kKeptSoundBitrate : 0;
    return video > 500'000 ? int(video) : 500'000;
}

int retryVideoBitrate(int attempt, int videoBitrate, std::optional<double> sourceBitrate) {
    double base = double(videoBitrate);
    if (sourceBitrate) {
        base = std::min(0.85 * *sourceBitrate, double(videoBitrate));
    }
    const double factor = attempt == 1 ? 0.6 : 0.4;
    const double rate = factor * base;
    const int whole = std::isfinite(rate) && rate < double(INT32_MAX) ? int(rate) : 0;
    return whole > 100'000 ? whole : 100'000;
}

fs::path compress(const fs::path& source, const std::string& suffix, const EncodeSettings& s,
                  Reporter& reporter, const Destination& target) {
    std::optional<VideoInfo> facts;
    try {
        facts = info(source, reporter.context());
    } catch (const KestrovaError&) {
        // Without facts the retries use the settings' own rate.
    }
    // Without facts any long edge counts as a resize, the cautious answer, since it rules out
    // keeping or re-wrapping the original.
    const bool resizes =
        s.longEdge &&
        (!facts || *s.longEdge < std::max(facts->displaySize.width, facts->displaySize.height));
    const std::string ext = lowerExtension(source);
    // The original can stand in for the result only if nothing was asked that it does not meet: it
    // is already MP4, and it is not cut, shrunk or stripped of its sound.
    const bool keepOriginal =
        (ext == "mp4" || ext == "m4v") && !s.timeRange && !resizes && s.includeAudio;
    const std::string outExt = s.fileType == FileType::QuickTimeMovie ? "mov" : "mp4";

    const fs::path result = SmallerFile::ensure(source, 3, keepOriginal, [&](int attempt) {
        EncodeSettings t = s;
        // Attempt 0 runs with the caller's settings unchanged; only retries lower the rates.
        if (attempt >= 1) {
            if (attempt == 1) {
                reporter.status(
                    "That came out bigger than the original. Trying a smaller version\u2026");
            }
            t.videoBitrate =
                retryVideoBitrate(attempt, s.videoBitrate,
                                  facts ? std::optional<double>(facts->bitrate) : std::nullopt);
            t.audioBitrate = std::min(s.audioBitrate, 64'000);
        }
        const fs::path destination = target.resolve(source, suffix, outExt, reporter.context());
        transcode(source, destination, t, reporter);
        return destination;
    });

    // Mainly for sources in another container, such as a .mov, whose re-encode came out no
    // smaller. Copied packets cannot be shrunk or muted, so the same limits on range, size and
    // sound apply as for keeping the original.
    if (!keepOriginal && !s.timeRange && !resizes && s.includeAudio &&
        Format::size(result) >= Format::size(source) &&
        media::canCopyStreams(source, "mp4", media::StreamPick::VideoAndAudio,
                              reporter.context())) {
        // The original's own streams re-wrapped, when that is smaller than the re-encode.
        try {
            PendingFile pending(result);
            media::PacketCopyRequest request;
            request.input = source;
            request.output = pending.tempPath();
            request.container = "mp4";
            request.streams = media::StreamPick::VideoAndAudio;
            media::copyPackets(request, *Reporter::silent(reporter));
            const int64_t size = Format::size(pending.tempPath());
            if (size > 0 && size < Format::size(result)) {
                pending.commit();
            }
        } catch (const Cancelled&) {
            std::error_code ec;
            fs::remove(result, ec); // a cancelled run leaves nothing
            throw;
        } catch (const std::exception& error) {
            // Any other failure is only logged, because the finished re-encode is still a valid
            // result to return.
            Log::warning(std::string("re-wrap: ") + error.what());
        }
    }
    return result;
}

} // namespace kestrova::VideoEngine
