#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "media/audio/AudioEngine.h"
#include "pipelines/VolumeJob.h"

#include <algorithm>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

const char* const kAudioFiles = "Audio or video files.";

// The properties of a tool over audio or video files: the files first, then its options.
nlohmann::json withFiles(nlohmann::json options) {
    nlohmann::json props{{"files", S::files(kAudioFiles)}};
    props.update(options);
    return props;
}

AgentResult convertAudio(const Args& args, Reporter& reporter) {
    const AudioFormat format = audioFormat(args, "format", AudioFormat::m4a);
    const auto kbps = args.integer("bitrate_kbps", 192, 32, 320);
    const std::vector<fs::path> files = args.files();
    const auto outputs = reporter.each(files, [&](const fs::path& file, size_t) {
        return AudioEngine::process(file, format, static_cast<int>(kbps * 1000), AudioEdit{}, "",
                                    reporter);
    });
    return AgentResult::saved(outputs, std::nullopt);
}

AgentResult compressAudio(const Args& args, Reporter& reporter) {
    const AudioFormat format = audioFormat(args, "format", AudioFormat::m4a);
    const auto kbps = args.integer("bitrate_kbps", 64, 24, 192);
    const std::vector<fs::path> files = args.files();
    const auto outputs = reporter.each(files, [&](const fs::path& file, size_t) {
        return AudioEngine::compress(file, format, static_cast<int>(kbps * 1000), reporter);
    });
    return AgentResult::saved(outputs, std::nullopt);
}

AgentResult cutAudio(const Args& args, Reporter& reporter) {
    const fs::path file = args.file();
    const std::string formatName = asciiLower(args.string("format").value_or("same"));
    const bool ringtone = formatName == "ringtone";
    const AudioFormat format = ringtone ? AudioFormat::m4r
                               : formatName == "same"
                                   ? AudioFormats::matching(file)
                                   : audioFormat(args, "format", AudioFormat::m4a);
    const auto duration = mediaDuration(file);
    const double start = args.time("start").value_or(0);
    if (start < 0) {
        throw KestrovaError("“start” can't be before 0.");
    }
    double end = args.time("end").value_or(start + 30);
    if (duration) {
        if (*duration <= start) {
            throw KestrovaError("The start is past the end of the audio (" + oneDecimal(*duration) +
                                " s long).");
        }
        end = std::min(end, *duration);
    }
    if (end <= start) {
        throw KestrovaError("The end must be after the start.");
    }
    std::optional<std::string> note;
    if (ringtone && end - start > 40) {
        end = start + 40;
        note = "Ringtones can be 40 s at most, so it ends at " + oneDecimal(end) + " s.";
    }
    AudioEdit edit;
    edit.start = start;
    edit.end = end;
    if (args.boolean("fade_in", false)) {
        edit.fadeIn = std::min(0.25 * (end - start), 2.0);
    }
    if (args.boolean("fade_out", false)) {
        edit.fadeOut = std::min(0.25 * (end - start), 3.0);
    }
    const auto kbps = args.integer("bitrate_kbps", 192, 32, 320);
    const fs::path url = AudioEngine::process(file, format, static_cast<int>(kbps * 1000), edit,
                                              ringtone ? "ringtone" : "cut", reporter);
    return AgentResult::saved({url}, note);
}

AgentResult changeVolume(const Args& args, Reporter& reporter) {
    using Options = ToolJobs::VolumeOptions;
    ToolJobs::VolumeRequest request;
    request.mode = args.read(Options::podcastLoudness) ? ToolJobs::VolumeMode::podcast
                   : args.read(Options::normalize)     ? ToolJobs::VolumeMode::peak
                                                       : ToolJobs::VolumeMode::boost;
    request.gainDB = args.read(Options::gain);
    request.limiter = args.read(Options::limiter);
    for (const fs::path& file : args.files()) {
        request.files.push_back(prepared(file, reporter));
    }
    return AgentResult::saved(ToolJobs::changeVolume(request, reporter), std::nullopt);
}

} // namespace

std::vector<AgentTool> audioTools() {
    const std::vector<std::string> formats = audioFormatNames();
    return {
        {.name = "convert_audio",
         .title = "Convert or extract audio",
         .description = "Convert audio between M4A, MP3, WAV, AIFF and FLAC, or pull the sound "
                        "out of a video. Sample rate is kept.",
         .properties = {{"files", S::files(kAudioFiles)},
                        {"format", S::string("Default m4a.", formats)},
                        {"bitrate_kbps", S::integer("For m4a/mp3. Default 192.", 32, 320)}},
         .required = {"files"},
         .run = convertAudio},
        {.name = "compress_audio",
         .title = "Compress audio",
         .description = "Make recordings small enough to email or send: 64 kbps suits speech, "
                        "32 kbps voice notes, 128 kbps music. Works on video files too (keeps "
                        "the sound only).",
         .properties = {{"files", S::files(kAudioFiles)},
                        {"bitrate_kbps", S::integer("Default 64.", 24, 192)},
                        {"format", S::string("Default m4a.", {"m4a", "mp3"})}},
         .required = {"files"},
         .run = compressAudio},
        {.name = "cut_audio",
         .title = "Cut audio",
         .description = "Cut part of a song, recording or a video's sound, with optional fades. "
                        "format \"ringtone\" makes an iPhone ringtone (M4R, up to 40 s).",
         .properties = {{"file", S::file()},
                        {"start", S::time("Start.")},
                        {"end", S::time("End.")},
                        {"fade_in", S::boolean("Default false.")},
                        {"fade_out", S::boolean("Default false.")},
                        {"format",
                         S::string("Default: same as the input.",
                                   {"same", "m4a", "mp3", "wav", "aiff", "flac", "ringtone"})},
                        {"bitrate_kbps",
                         S::integer("For m4a/mp3/ringtone. Default 192.", 32, 320)}},
         .required = {"file", "start", "end"},
         .run = cutAudio},
        {.name = "change_volume",
         .title = "Change volume",
         .description = "Make audio or a video's sound louder or quieter without clipping, "
                        "normalize it to the maximum, or even it out to podcast loudness (−16 "
                        "LUFS). A video's picture is copied untouched.",
         .properties = withFiles(
             S::props(ToolJobs::VolumeOptions::gain, ToolJobs::VolumeOptions::normalize,
                      ToolJobs::VolumeOptions::podcastLoudness, ToolJobs::VolumeOptions::limiter)),
         .required = {"files"},
         .run = changeVolume},
    };
}

} // namespace kestrova::agent
