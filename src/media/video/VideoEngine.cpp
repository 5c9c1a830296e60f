// Facts of a video and the copies made without re-encoding: passthrough export, fast trim,
// muting and a new sound under a picture.
#include "VideoEngine.h"

#include "media/FFmpegProgram.h"
#include "VideoFacts.h"
#include "core/MediaPrep.h"

#include "core/FileType.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"
#include "media/VideoFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace kestrova::VideoEngine {

namespace {

// The four-character code the file stores, or the usual one for its codec when the
// container keeps none (Matroska, WebM).
uint32_t codecCode(const media::VideoStreamFacts& video) {
    // A stored tag wins over the codec name, so a stream tagged 'hev1' keeps that code and
    // isH264orHEVC() answers false for it. The codec name is consulted only for a tag of 0, where
    // "hevc" becomes 'hvc1' and so counts as copyable into MP4.
    if (video.codecTag != 0) {
        return video.codecTag;
    }
    if (video.codec == "h264") {
        return media::fourcc("avc1");
    }
    if (video.codec == "hevc") {
        return media::fourcc("hvc1");
    }
    if (video.codec == "vp9") {
        return media::fourcc("vp09");
    }
    if (video.codec == "av1") {
        return media::fourcc("av01");
    }
    return 0;
}

// A copy written through a temporary name next to `destination`: removed on failure.
template <typename Write> void writeReplacing(const fs::path& destination, Write&& write) {
    // commit() is reached only when `write` returns. A throw leaves `pending` uncommitted, so a
    // half-written copy doesn't take the destination's name.
    PendingFile pending(destination);
    write(pending.tempPath());
    pending.commit();
}

} // namespace

// Both ends are rounded before the subtraction, so end() lands on the grid too: 1.001 s becomes
// 601/600 s, and with an end of 2.0 s the duration is 599/600 s. An end before the start gives a
// negative duration here; withinVideo() is what refuses it.
TimeRange TimeRange::seconds(double start, double end) {
    const double s = std::round(start * 600) / 600;
    const double e = std::round(end * 600) / 600;
    return {s, e - s};
}

KestrovaError rangeRefusal(double duration) {
    char length[32];
    // An infinite or NaN duration is printed as 0.0, so the sentence always holds a number.
    std::snprintf(length, sizeof length, "%.1f", std::isfinite(duration) ? duration : 0.0);
    return KestrovaError(std::string("The end must be after the start (the video is ") + length +
                         " s long).");
}

TimeRange withinVideo(const TimeRange& range, double duration) {
    // Moving the start up to 0 doesn't shift the end: a start of -1 s with a duration of 3 s ends
    // at 2 s, and {0, 2} is kept.
    const double start = std::max(0.0, range.start);
    // An infinite end is cut to a known duration, but with an unknown one it stays infinite and is
    // refused below. A NaN end passes through std::min and fails the negated comparison that
    // follows.
    const double end = duration > 0 ? std::min(range.end(), duration) : range.end();
    // The smallest selection the audio converter keeps, too.
    if (!(end - start > 0.05) || !std::isfinite(end)) {
        throw rangeRefusal(duration);
    }
    return {start, end - start};
}

bool VideoInfo::isH264orHEVC() const {
    return codec == media::fourcc("avc1") || codec == media::fourcc("hvc1");
}

media::MediaFacts videoFacts(const fs::path& file, const RunContext& context) {
    const std::string noVideo =
        "\u201C" + file.filename().string() + "\u201D has no video that Kestrova can read.";
    media::MediaFacts facts;
    // The probe's own message goes to the log only; the caller gets the one sentence that also
    // serves for a file without a video stream.
    try {
        facts = media::probe(file, context);
    } catch (const KestrovaError& error) {
        Log::warning("info " + file.string() + ": " + error.message());
        throw KestrovaError(noVideo);
    }
    if (!facts.video) {
        throw KestrovaError(noVideo);
    }
    // Called outside the try block so that its "too large" sentence reaches the caller instead of
    // being replaced by `noVideo`.
    media::checkPictureSize(facts, file);
    return facts;
}

VideoInfo info(const fs::path& file, const RunContext& context) {
    return infoOf(videoFacts(file, context), file);
}

// `facts.video` must be set, as it is dereferenced unchecked; videoFacts() guarantees that.
VideoInfo infoOf(const media::MediaFacts& facts, const fs::path& file) {
    VideoInfo result;
    result.duration = facts.duration;
    result.displaySize = {std::abs(facts.video->displayWidth),
                          std::abs(facts.video->displayHeight)};
    result.rotation = facts.video->rotation;
    result.fps = facts.video->fps > 0 ? float(facts.video->fps) : 30.0f;
    result.codec = codecCode(*facts.video);
    result.hasAudio = facts.audio.has_value();
    const double stream = double(facts.video->bitrate);
    const double size = double(Format::size(file));
    // The file's mean rate stands in when the stream declares none or too little: 10,000,000 bytes
    // over 40 s give 2,000,000 b/s, which beats a declared 1,500,000. Without a duration there is
    // nothing to divide by and the stream's figure is used alone.
    result.bitrate = result.duration > 0 ? std::max(stream, size * 8 / result.duration) : stream;
    return result;
}

bool canRead(const fs::path& file) {
    try {
        // Constructing the decoder is the whole test: it throws when the file can't be opened, and
        // no frame is asked for.
        media::VideoDecoder decoder(file, {});
        return true;
    } catch (const std::exception& error) {
        Log::info("not readable " + file.string() + ": " + error.what());
        return false;
    }
}

CopyType copyFileType(const fs::path& file, const VideoInfo& info, const RunContext& context) {
    // Taken from the original, so a converted copy of a .mov still yields "mov" whatever its own
    // extension is.
    const std::string ext = lowerExtension(MediaPrep::original(file));
    if (ext == "mov") {
        return {"mov", "mov"};
    }
    if (ext == "m4v") {
        return {"mp4", "m4v"};
    }
    // A container the layer writes keeps its own kind when the file is read directly
    // (a converted copy stands for a file the layer could not read).
    if (MediaPrep::original(file) == file && ext != "mp4") {
        const std::string own = media::containerForExtension(file);
        // Copying is checked for picture and sound only. exportCopy() takes subtitles as well,
        // which is why copyInto() asks again for the streams it will really copy.
        if (!own.empty() && own != "ipod" &&
            media::canCopyStreams(file, own, media::StreamPick::VideoAndAudio, context)) {
            return {own, ext};
        }
    }
    // Reached by .mp4 files, converted copies and containers that can't take the streams. The
    // codec alone decides here, so a VP9 picture in an .mp4 goes to QuickTime.
    return info.isH264orHEVC() ? CopyType{"mp4", "mp4"} : CopyType{"mov", "mov"};
}

namespace {

// The chosen streams copied into `type`'s container, else QuickTime, under the name
// already chosen.
void copyInto(const fs::path& file, const fs::path& destination, const CopyType& type,
              std::optional<TimeRange> range, media::StreamPick streams, Reporter& reporter) {
    // Taken first, so a refusal below also releases the reserved name.
    PendingFile pending(destination);
    const RunContext& context = reporter.context();
    std::string container = type.container;
    // QuickTime is the single fallback. When it can't hold the streams either, the refusal comes
    // before any packet is copied.
    if (!media::canCopyStreams(file, container, streams, context)) {
        if (!media::canCopyStreams(file, "mov", streams, context)) {
            throw KestrovaError("This video can't be saved in that format.");
        }
        container = "mov";
    }
    media::PacketCopyRequest request;
    request.input = file;
    request.container = container;
    request.streams = streams;
    // Without a range, start and end keep the request's defaults.
    if (range) {
        request.start = range->start;
        request.end = range->end();
    }
    request.output = pending.tempPath();
    media::copyPackets(request, reporter);
    // Only after copyPackets() has returned; a failure or cancellation throws past this line.
    pending.commit();
}

} // namespace

// The range is passed on as it is, so a caller must hold it to the video first, as trimFast() does
// with withinVideo().
void exportCopy(const fs::path& file, const fs::path& destination, const CopyType& type,
                std::optional<TimeRange> range, Reporter& reporter) {
    copyInto(file, destination, type, range, media::StreamPick::All, reporter);
}

fs::path trimFast(const fs::path& file, const TimeRange& range, Reporter& reporter,
                  const Destination& target) {
    const VideoInfo facts = info(file, reporter.context());
    // Comes before target.resolve(), so a refused range ends the call before a result name is
    // chosen.
    const TimeRange kept = withinVideo(range, facts.duration);
    const CopyType type = copyFileType(file, facts, reporter.context());
    const fs::path destination = target.resolve(file, "trimmed", type.ext, reporter.context());
    exportCopy(file, destination, type, kept, reporter);
    return destination;
}

fs::path removeAudio(const fs::path& file, Reporter& reporter, const Destination& target) {
    const fs::path original = MediaPrep::original(file);
    // Needs the ffmpeg program, as the original is a file the media layer may not read itself.
    // Without the program the converted copy is muted instead, by the route below.
    if (original != file && FFmpegProgram::isAvailable()) {
        // A converted copy: mute the person's own file so the result keeps its container.
        const fs::path destination =
            target.resolve(original, "muted", lowerExtension(original), reporter.context());
        writeReplacing(destination, [&](const fs::path& temp) {
            std::vector<std::string> args = FFmpegProgram::inputArgs(original);
            // "0:v:0" takes the first video stream only, and "-c copy" keeps its packets as they
            // are. The "file:" prefix stops ffmpeg from reading a path with a colon in it as a
            // protocol name.
            args.insert(args.end(),
                        {"-map", "0:v:0", "-c", "copy", "-an", "file:" + temp.string()});
            FFmpegProgram::run(args, FFmpegProgram::duration(original), reporter);
        });
        return destination;
    }
    // The file is probed once and its facts feed the choice of container, which in turn gives the
    // extension for the name.
    const VideoInfo facts = info(file, reporter.context());
    const CopyType type = copyFileType(file, facts, reporter.context());
    const fs::path destination = target.resolve(file, "muted", type.ext, reporter.context());
    copyInto(file, destination, type, std::nullopt, media::StreamPick::VideoOnly, reporter);
    return destination;
}

void muxAudio(const fs::path& video, const fs::path& audio, const fs::path& destination,
              const CopyType& type, Reporter& reporter) {
    std::error_code ec;
    try {
        writeReplacing(destination, [&](const fs::path& temp) {
            media::muxStreams(
                {.video = video, .audio = audio, .output = temp, .container = type.container},
                reporter);
        });
    } catch (...) {
        // Runs for cancellation as well as errors. The error_code overload doesn't throw when the
        // removal fails, so the exception rethrown below is still the one that stopped the mux.
        fs::remove(destination, ec);
        throw;
    }
}

} // namespace kestrova::VideoEngine
