/*
 * Agent tools for existing videos: trimming, cutting, compressing, making GIFs, converting to MP4
 * and muting. A body usually runs its input through prepared(), measures it where times matter,
 * clamps those times to the real length and then calls a pipeline or the composer. Ranges that
 * leave almost nothing are refused before any encoding starts, with a sentence that gives the
 * video's length. Some tools add a note on sizes or kept length, so the agent can report the
 * outcome without opening the files.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/MediaFacts.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/FileType.h"
#include "core/Format.h"
#include "core/MediaPrep.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "media/MediaProbe.h"
#include "media/video/MediaPrepConvert.h"
#include "media/video/VideoComposer.h"
#include "media/video/VideoEngine.h"
#include "pipelines/AIPipelines.h"
#include "pipelines/CompressToSizeJob.h"
#include "pipelines/CompressVideoJob.h"
#include "pipelines/ConvertToMP4Job.h"
#include "pipelines/RemoveAudioJob.h"
#include "pipelines/TrimVideoJob.h"
#include "pipelines/VideoToGIFJob.h"

#include <algorithm>
#include <cmath>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

// A start time that must not lie before the beginning of the file.
std::optional<double> startTime(const Args& args, const TimeOption& option) {
    const auto start = args.read(option);
    // A missing start passes through as none, so the callers pick the default themselves; they use
    // 0.
    if (start && *start < 0) {
        throw KestrovaError("“" + std::string(option.name) + "” can't be before 0.");
    }
    return start;
}

// Marked noreturn because it always throws, so callers need no return after it.
[[noreturn]] void endBeforeStart(double duration) {
    throw KestrovaError("The end must be after the start (the video is " + oneDecimal(duration) +
                        " s long).");
}

// Gives one source per input in the same order; the first file that fails to prepare ends the
// whole call.
std::vector<fs::path> preparedAll(const std::vector<fs::path>& files, Reporter& reporter) {
    std::vector<fs::path> sources;
    for (const fs::path& file : files) {
        sources.push_back(prepared(file, reporter));
    }
    return sources;
}

// Compares totals, not single files: inputs of 30 MB and 20 MB with outputs of 6 MB and 4 MB are
// reported as 50 MB to 10 MB. The inputs are measured through MediaPrep::original, so the figure
// is for the person's own file and not for a prepared copy.
std::string bytesNote(const std::vector<fs::path>& before, const std::vector<fs::path>& after) {
    int64_t in = 0;
    int64_t out = 0;
    for (const fs::path& file : before) {
        in += Format::size(MediaPrep::original(file));
    }
    for (const fs::path& file : after) {
        out += Format::size(file);
    }
    return Format::bytes(in) + " → " + Format::bytes(out) + ".";
}

AgentResult trimVideo(const Args& args, Reporter& reporter) {
    using Options = pipelines::TrimVideoOptions;
    pipelines::TrimVideoRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    // Read from the prepared file, since that is the one being cut, and kept in the request so the
    // job has the same facts.
    request.info = VideoEngine::info(request.file);
    const double duration = request.info->duration;
    request.start = startTime(args, Options::start).value_or(0);
    // An end past the video is pulled back to its length, and a missing end means the whole rest.
    // In a 12 s video an end of 20 becomes 12.
    request.end = std::min(args.read(Options::end).value_or(duration), duration);
    // One test covers an end before the start, a start beyond the video and a part too short to
    // use. With a length of 12, a start of 11.95 leaves 0.05 s and is refused.
    if (request.end - request.start <= 0.1) {
        endBeforeStart(duration);
    }
    request.mode = pipelines::trimMode(args.read(Options::exact));
    return AgentResult::saved({pipelines::trimVideo(request, reporter)}, std::nullopt);
}

// Reduces both ways of asking to one list of kept ranges. When keep and remove are both given,
// keep is used and remove is ignored.
AgentResult cutVideo(const Args& args, Reporter& reporter) {
    using Options = pipelines::CutVideoOptions;
    const fs::path source = prepared(args.read(CommonOptions::file), reporter);
    const double duration = VideoEngine::info(source).duration;
    std::vector<SecondsRange> kept;
    if (const auto keep = args.read(Options::keep)) {
        // Kept parts play in the order given; the composer takes ranges in any order.
        for (const SecondsRange& range : *keep) {
            // In a 10 s video, 8 to 15 becomes 8 to 10, while 12 to 14 is dropped because it
            // starts after the end.
            if (range.lower < duration) {
                kept.push_back({range.lower, std::min(range.upper, duration)});
            }
        }
    } else if (const auto remove = args.read(Options::remove)) {
        // Merging first makes overlapping removals count once. In a 10 s video, removing 2 to 4
        // and 3 to 5 merges to 2 to 5 and keeps 0 to 2 and 5 to 10.
        kept = pipelines::subtract({{0, duration}}, pipelines::merged(*remove));
    } else {
        throw KestrovaError("Pass keep or remove ranges.");
    }
    // Ranges from keep aren't merged, so a stretch that is named twice counts twice in the total
    // and in the note.
    double total = 0;
    for (const SecondsRange& range : kept) {
        total += range.length();
    }
    // Also catches an empty list, as when every kept range lay past the end or the removals
    // covered the whole video.
    if (total <= 0.3) {
        throw KestrovaError("That leaves nothing to keep (the video is " + oneDecimal(duration) +
                            " s long).");
    }
    std::vector<VideoComposer::KeptRange> ranges;
    for (const SecondsRange& range : kept) {
        ranges.push_back({range.lower, range.upper});
    }
    const fs::path url = VideoComposer::keepRanges(source, ranges, "edited", reporter);
    const std::string note = "Kept " + std::to_string(kept.size()) + " part" +
                             (kept.size() == 1 ? "" : "s") + ": " + MediaFacts::clock(total) +
                             " of " + MediaFacts::clock(duration) + ".";
    return AgentResult::saved({url}, note);
}

AgentResult compressVideo(const Args& args, Reporter& reporter) {
    using Options = pipelines::CompressVideoOptions;
    pipelines::CompressVideoRequest request;
    request.quality = args.read(Options::quality);
    request.resolution = args.read(Options::resolution);
    request.hevc = args.read(Options::hevc);
    request.keepAudio = args.read(Options::keepAudio);
    // Preparing comes after the settings are read, so a refused setting stops the call before that
    // work begins.
    request.files = preparedAll(args.read(CommonOptions::files), reporter);
    const auto outputs = pipelines::compressVideo(request, reporter);
    return AgentResult::saved(outputs, bytesNote(request.files, outputs));
}

AgentResult compressVideoToSize(const Args& args, Reporter& reporter) {
    using Options = pipelines::CompressToSizeOptions;
    pipelines::CompressToSizeRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    const double target = args.read(Options::targetMB);
    // The range is set only when the call names a start or an end; otherwise it stays unset and
    // the video isn't measured here. Giving one of them is enough: the other falls back to 0 or to
    // the full length.
    if (args.has(std::string(Options::start.name)) || args.has(std::string(Options::end.name))) {
        const double duration = VideoEngine::info(request.file).duration;
        const double start = startTime(args, Options::start).value_or(0);
        const double stop = std::min(args.read(Options::end).value_or(duration), duration);
        if (stop <= start) {
            endBeforeStart(duration);
        }
        request.range = VideoEngine::TimeRange::seconds(start, stop);
    }
    request.keepAudio = args.read(Options::keepAudio);
    // The range of target_mb keeps it far inside what 64 bits of bytes hold.
    request.targetBytes = *pipelines::bytesOf(target);
    const fs::path url = pipelines::compressToSize(request, reporter);
    // Judged by the size of the written file, not by the plan. A file of exactly the target size
    // counts as under it.
    const std::string note =
        Format::size(url) <= request.targetBytes
            ? "Under " + decimalText(target) + " MB."
            : "Couldn't get under " + decimalText(target) + " MB; this is the smallest it goes.";
    return AgentResult::saved({url}, note);
}

AgentResult videoToGIF(const Args& args, Reporter& reporter) {
    using Options = pipelines::VideoToGIFOptions;
    pipelines::VideoToGIFRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    const double duration = VideoEngine::info(request.file).duration;
    request.start = startTime(args, Options::start).value_or(0);
    // The default end is counted from the start, not from 0, so a later start still gets a clip of
    // the usual length. It is capped by the video: a start of 58 in a 60 s video leaves at most 2
    // s.
    request.end = std::min(
        args.read(Options::end).value_or(request.start + Options::initialSeconds), duration);
    if (request.end - request.start <= 0.1) {
        endBeforeStart(duration);
    }
    request.fps = static_cast<double>(args.read(Options::fps));
    request.width = static_cast<int>(args.read(Options::width));
    request.speed = args.read(Options::speed);
    request.loop = args.read(Options::loop);
    request.smaller = args.read(Options::smaller);
    return AgentResult::saved({pipelines::videoToGIF(request, reporter)}, std::nullopt);
}

// The files go to the job as named, without the prepared() step the other tools here use.
AgentResult convertToMP4(const Args& args, Reporter& reporter) {
    const pipelines::ConvertToMP4Request request{
        .files = args.read(CommonOptions::files),
        .video = pipelines::mp4Video(args.read(pipelines::ConvertToMP4Options::forceH264))};
    return AgentResult::saved(pipelines::convertToMP4(request, reporter), std::nullopt);
}

AgentResult removeAudio(const Args& args, Reporter& reporter) {
    // All files are prepared before the job starts, so the request holds only files that passed
    // that step.
    const pipelines::RemoveAudioRequest request{
        preparedAll(args.read(CommonOptions::files), reporter)};
    return AgentResult::saved(pipelines::removeAudio(request, reporter), std::nullopt);
}

} // namespace

// Each entry pairs an options type with the body that reads those options. The descriptions steer
// the agent between neighbouring tools, so a change in what a body does belongs in its text too.
std::vector<AgentTool> videoTools() {
    return {
        toolOf<pipelines::TrimVideoOptions>(
            "Keep one part of a video. By default instant and lossless (cuts at the nearest "
            "keyframes); exact re-encodes for frame-accurate cuts.",
            trimVideo),
        toolOf<pipelines::CutVideoOptions>(
            "Cut a video at exact time ranges the person gives (or a moment they describe, found "
            "with get_transcript): keep some parts in the order given, or remove some. For ums, "
            "pauses and retakes use ai_edit_video.",
            cutVideo),
        toolOf<pipelines::CompressVideoOptions>(
            "Make videos smaller with H.264 or HEVC while keeping them sharp. For an exact size "
            "limit use compress_video_to_size.",
            compressVideo),
        toolOf<pipelines::CompressToSizeOptions>(
            "Fit a video under an exact size, e.g. 10 MB for Discord, 25 MB for email, 100 MB for "
            "WhatsApp. Picks the resolution and bitrate itself.",
            compressVideoToSize),
        toolOf<pipelines::VideoToGIFOptions>("Turn part of a video into a looping GIF.",
                                             videoToGIF),
        toolOf<pipelines::ConvertToMP4Options>(
            "MOV, M4V, MKV, WebM, AVI and more to an MP4 that plays everywhere. H.264/HEVC are "
            "copied without re-encoding (instant, lossless).",
            convertToMP4),
        toolOf<pipelines::RemoveAudioOptions>(
            "Mute videos by dropping the sound track. The picture is copied, so there's no "
            "quality loss.",
            removeAudio),
    };
}

} // namespace kestrova::agent
