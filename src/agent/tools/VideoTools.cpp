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
#include "media/FFmpegProgram.h"
#include "media/video/MediaPrepConvert.h"
#include "media/video/VideoComposer.h"
#include "media/video/VideoEngine.h"
#include "media/video/VideoPresets.h"
#include "media/video/VideoRecipes.h"
#include "pipelines/AIPipelines.h"

#include <algorithm>
#include <cmath>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

// A start time that must not lie before the beginning of the file.
std::optional<double> startTime(const Args& args) {
    const auto start = args.time("start");
    if (start && *start < 0) {
        throw KestrovaError("“start” can't be before 0.");
    }
    return start;
}

[[noreturn]] void endBeforeStart(double duration) {
    throw KestrovaError("The end must be after the start (the video is " + oneDecimal(duration) +
                        " s long).");
}

std::vector<fs::path> preparedAll(const std::vector<fs::path>& files, Reporter& reporter) {
    std::vector<fs::path> sources;
    for (const fs::path& file : files) {
        sources.push_back(prepared(file, reporter));
    }
    return sources;
}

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
    const fs::path source = prepared(args.file(), reporter);
    const VideoEngine::VideoInfo info = VideoEngine::info(source);
    const double start = startTime(args).value_or(0);
    const double end = args.time("end").value_or(info.duration);
    const double stop = std::min(end, info.duration);
    if (stop - start <= 0.1) {
        endBeforeStart(info.duration);
    }
    const auto range = VideoEngine::TimeRange::seconds(start, stop);
    if (!args.boolean("exact", false)) {
        return AgentResult::saved({VideoEngine::trimFast(source, range, reporter)}, std::nullopt);
    }
    return AgentResult::saved({VideoRecipes::trimExact(source, info, range, reporter)},
                              std::nullopt);
}

AgentResult cutVideo(const Args& args, Reporter& reporter) {
    const fs::path source = prepared(args.file(), reporter);
    const double duration = VideoEngine::info(source).duration;
    std::vector<SecondsRange> kept;
    if (const auto keep = args.ranges("keep")) {
        // Kept parts play in the order given; the composer takes ranges in any order.
        for (const SecondsRange& range : *keep) {
            if (range.lower < duration) {
                kept.push_back({range.lower, std::min(range.upper, duration)});
            }
        }
    } else if (const auto remove = args.ranges("remove")) {
        kept = AIPipelines::subtract({{0, duration}}, TavroPipelines::merged(*remove));
    } else {
        throw KestrovaError("Pass keep or remove ranges.");
    }
    double total = 0;
    for (const SecondsRange& range : kept) {
        total += range.length();
    }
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
    const VideoQuality quality = args.choice<VideoQuality>("quality",
                                                           {{"smallest", VideoQuality::small},
                                                            {"balanced", VideoQuality::balanced},
                                                            {"high", VideoQuality::high}},
                                                           VideoQuality::balanced);
    const VideoResolution resolution =
        args.choice<VideoResolution>("resolution",
                                     {{"original", VideoResolution::original},
                                      {"1080p", VideoResolution::p1080},
                                      {"720p", VideoResolution::p720},
                                      {"480p", VideoResolution::p480}},
                                     VideoResolution::p1080);
    const bool hevc = args.boolean("hevc", false);
    const auto sound = args.boolean("keep_audio", true) ? VideoEngine::SoundTrack::Keep
                                                        : VideoEngine::SoundTrack::Drop;
    const std::vector<fs::path> sources = preparedAll(args.files(), reporter);
    const auto outputs = reporter.each(sources, [&](const fs::path& source, size_t) {
        const VideoEngine::VideoInfo info = VideoEngine::info(source);
        return VideoEngine::compress(source, "compressed",
                                     compressSettings(info, quality, resolution, hevc, sound),
                                     reporter);
    });
    return AgentResult::saved(outputs, bytesNote(sources, outputs));
}

AgentResult compressVideoToSize(const Args& args, Reporter& reporter) {
    const fs::path source = prepared(args.file(), reporter);
    const double target = args.number("target_mb", 10, 0.5, 100'000);
    std::optional<VideoEngine::TimeRange> range;
    if (args.has("start") || args.has("end")) {
        const double duration = VideoEngine::info(source).duration;
        const double start = startTime(args).value_or(0);
        const double stop = std::min(args.time("end").value_or(duration), duration);
        if (stop <= start) {
            endBeforeStart(duration);
        }
        range = VideoEngine::TimeRange::seconds(start, stop);
    }
    const auto sound = args.boolean("keep_audio", true) ? VideoEngine::SoundTrack::Keep
                                                        : VideoEngine::SoundTrack::Drop;
    const auto targetBytes = static_cast<int64_t>(target * 1'000'000);
    const fs::path url = VideoEngine::compressToSize(source, targetBytes, sound, range, reporter);
    const std::string note =
        Format::size(url) <= targetBytes
            ? "Under " + decimalText(target) + " MB."
            : "Couldn't get under " + decimalText(target) + " MB; this is the smallest it goes.";
    return AgentResult::saved({url}, note);
}

AgentResult videoToGIF(const Args& args, Reporter& reporter) {
    const fs::path source = prepared(args.file(), reporter);
    const double duration = VideoEngine::info(source).duration;
    const double start = startTime(args).value_or(0);
    const double end = args.time("end").value_or(start + 5);
    const double stop = std::min(end, duration);
    if (stop - start <= 0.1) {
        endBeforeStart(duration);
    }
    if (stop - start > 60) {
        throw KestrovaError("GIFs are limited to 60 s; pick a shorter part.");
    }
    const auto range = VideoEngine::TimeRange::seconds(start, stop);
    const auto fps = args.integer("fps", 15, 5, 30);
    const auto width = static_cast<int>(args.integer("width", 480, 120, 1280));
    const double speed = args.number("speed", 1, 0.25, 4);
    VideoEngine::GifOptions options;
    options.fps = static_cast<double>(fps);
    options.width = width;
    options.speed = speed;
    options.loop =
        args.boolean("loop", true) ? VideoEngine::GifLoop::Forever : VideoEngine::GifLoop::Once;
    options.colours = args.boolean("smaller", false) ? VideoEngine::GifColours::Fewer
                                                     : VideoEngine::GifColours::Full;
    const fs::path url = VideoEngine::makeGIF(source, range, options, reporter);
    return AgentResult::saved({url}, std::nullopt);
}

AgentResult convertToMP4(const Args& args, Reporter& reporter) {
    const std::vector<fs::path> files = args.files();
    const bool force = args.boolean("force_h264", false);
    const auto outputs = reporter.each(files, [&](const fs::path& file, size_t) {
        const auto forced = force ? VideoRecipes::ForceH264::Yes : VideoRecipes::ForceH264::No;
        if (VideoEngine::canRead(file)) {
            return VideoRecipes::convertToMP4(file, VideoRecipes::Reader::Kestrova, forced,
                                              reporter);
        }
        if (!FFmpegProgram::isAvailable()) {
            throw KestrovaError("Kestrova can't read " + file.filename().string() +
                                ". Install ffmpeg (sudo apt install ffmpeg) to convert it.");
        }
        return VideoRecipes::convertToMP4(file, VideoRecipes::Reader::FFmpegProgram, forced,
                                          reporter);
    });
    return AgentResult::saved(outputs, std::nullopt);
}

AgentResult removeAudio(const Args& args, Reporter& reporter) {
    const std::vector<fs::path> sources = preparedAll(args.files(), reporter);
    const auto outputs = reporter.each(sources, [&](const fs::path& source, size_t) {
        return VideoEngine::removeAudio(source, reporter);
    });
    return AgentResult::saved(outputs, std::nullopt);
}

} // namespace

std::vector<AgentTool> videoTools() {
    return {
        {.name = "trim_video",
         .title = "Trim video",
         .description = "Keep one part of a video. By default instant and lossless (cuts at the "
                        "nearest keyframes); exact re-encodes for frame-accurate cuts.",
         .properties = {{"file", S::file()},
                        {"start", S::time("Start.")},
                        {"end", S::time("End.")},
                        {"exact",
                         S::boolean("Frame-exact cut (re-encodes, slower). Default false.")}},
         .required = {"file", "start", "end"},
         .run = trimVideo},
        {.name = "cut_video",
         .title = "Cut video",
         .description = "Cut a video at exact time ranges the person gives (or a moment they "
                        "describe, found with get_transcript): keep some parts in the order "
                        "given, or remove some. For ums, pauses and retakes use ai_edit_video.",
         .properties = {{"file", S::file()},
                        {"keep", S::ranges("Parts to keep, in the order they should play.")},
                        {"remove", S::ranges("Parts to cut out (use instead of keep).")}},
         .required = {"file"},
         .run = cutVideo},
        {.name = "compress_video",
         .title = "Compress video",
         .description = "Make videos smaller with H.264 or HEVC while keeping them sharp. For an "
                        "exact size limit use compress_video_to_size.",
         .properties = {{"files", S::files()},
                        {"quality",
                         S::string("Default balanced.", {"smallest", "balanced", "high"})},
                        {"resolution", S::string("Largest size. Default 1080p.",
                                                 {"original", "1080p", "720p", "480p"})},
                        {"hevc", S::boolean("HEVC: about 35% smaller, plays on Apple devices, "
                                            "Windows 11 and modern browsers. Default false "
                                            "(H.264 plays everywhere).")},
                        {"keep_audio", S::boolean("Default true.")}},
         .required = {"files"},
         .run = compressVideo},
        {.name = "compress_video_to_size",
         .title = "Compress video to a size",
         .description = "Fit a video under an exact size, e.g. 10 MB for Discord, 25 MB for "
                        "email, 100 MB for WhatsApp. Picks the resolution and bitrate itself.",
         .properties = {{"file", S::file()},
                        {"target_mb", S::number("Size limit in MB (1 MB = 1,000,000 bytes).", 0.5)},
                        {"keep_audio", S::boolean("Default true.")},
                        {"start", S::time("Optional: only from here.")},
                        {"end", S::time("Optional: only up to here.")}},
         .required = {"file", "target_mb"},
         .run = compressVideoToSize},
        {.name = "video_to_gif",
         .title = "Video to GIF",
         .description = "Turn part of a video into a looping GIF.",
         .properties = {{"file", S::file()},
                        {"start", S::time("Default 0.")},
                        {"end", S::time("Default start + 5 s.")},
                        {"fps", S::integer("Frame rate. Default 15.", 5, 30)},
                        {"width", S::integer("Width in pixels. Default 480.", 120, 1280)},
                        {"speed",
                         S::number("0.5 slow motion … 2 twice as fast. Default 1.", 0.25, 4)},
                        {"loop", S::boolean("Loop forever (default) or play once.")},
                        {"smaller", S::boolean("Fewer colours for a much smaller file.")}},
         .required = {"file"},
         .run = videoToGIF},
        {.name = "convert_to_mp4",
         .title = "Convert to MP4",
         .description = "MOV, M4V, MKV, WebM, AVI and more to an MP4 that plays everywhere. "
                        "H.264/HEVC are copied without re-encoding (instant, lossless).",
         .properties = {{"files", S::files()},
                        {"force_h264", S::boolean("Always re-encode to H.264 (plays on every "
                                                  "device; slower). Default false.")}},
         .required = {"files"},
         .run = convertToMP4},
        {.name = "remove_audio",
         .title = "Remove audio",
         .description = "Mute videos by dropping the sound track. The picture is copied, so "
                        "there's no quality loss.",
         .properties = {{"files", S::files()}},
         .required = {"files"},
         .run = removeAudio},
    };
}

} // namespace kestrova::agent
