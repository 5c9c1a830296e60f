/*
 * Connects the four audio tools to their pipelines, each handler building a request from Args and
 * returning the saved files. Converting, compressing and cutting pass on the paths as read, while
 * changing the volume runs each file through prepared first. Only cutting works on a single file
 * and returns a note from its pipeline. The format argument goes through audioFormat, except that
 * cutting first looks for its two special names.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/CompressAudioJob.h"
#include "pipelines/ConvertAudioJob.h"
#include "pipelines/CutAudioJob.h"
#include "pipelines/VolumeJob.h"

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

AgentResult convertAudio(const Args& args, Reporter& reporter) {
    using Options = pipelines::ConvertAudioOptions;
    pipelines::ConvertAudioRequest request;
    request.format = audioFormat(args, Options::format);
    request.kbps = args.read(Options::bitrate);
    request.files = args.read(CommonOptions::audioFiles);
    return AgentResult::saved(pipelines::convertAudio(request, reporter), std::nullopt);
}

AgentResult compressAudio(const Args& args, Reporter& reporter) {
    using Options = pipelines::CompressAudioOptions;
    pipelines::CompressAudioRequest request;
    request.format = audioFormat(args, Options::format);
    request.kbps = args.read(Options::bitrate);
    request.files = args.read(CommonOptions::audioFiles);
    return AgentResult::saved(pipelines::compressAudio(request, reporter), std::nullopt);
}

// "same" keeps the kind of the file and "ringtone" makes one; any other name is read as an
// audio format, refused with the list of those.
std::optional<AudioFormat> cutFormat(const Args& args) {
    using Options = pipelines::CutAudioOptions;
    // The name comes from the option itself, so this raw lookup and the audioFormat call at the
    // end read the same argument.
    const std::string key(Options::format.name);
    const std::string name = asciiLower(args.string(key).value_or("same"));
    for (const auto& choice : Options::format.choices) {
        // A choice without a value means keeping the file's kind, so a missing argument becomes
        // "same" and returns an empty optional; "ringtone" returns m4r. A name such as "mp3"
        // matches neither case and falls through to audioFormat.
        if (choice.name == name && (!choice.value || *choice.value == AudioFormat::m4r)) {
            return choice.value;
        }
    }
    return audioFormat(args, key, AudioFormat::m4a);
}

AgentResult cutAudio(const Args& args, Reporter& reporter) {
    using Options = pipelines::CutAudioOptions;
    pipelines::CutAudioRequest request;
    request.file = args.read(CommonOptions::file);
    request.format = cutFormat(args);
    // Needs request.file, so it comes after that is read; the length travels with the request
    // beside the start and end times.
    request.duration = mediaDuration(request.file);
    // A missing start takes the option's initial value here, while a missing end stays empty and
    // is left to the pipeline.
    request.start = args.read(Options::startTime).value_or(Options::start.initial);
    request.end = args.read(Options::endTime);
    request.fadeIn = args.read(Options::fadeIn);
    request.fadeOut = args.read(Options::fadeOut);
    request.kbps = args.read(Options::bitrate);
    const pipelines::CutAudioResult result = pipelines::cutAudio(request, reporter);
    return AgentResult::saved({result.file}, result.note);
}

AgentResult changeVolume(const Args& args, Reporter& reporter) {
    using Options = pipelines::VolumeOptions;
    pipelines::VolumeRequest request;
    // The first switch that is on wins: with podcastLoudness and normalize both true the mode is
    // podcast, and with neither it is boost. Gain and limiter are read in every mode, so a request
    // can carry a gain next to podcast or peak.
    request.mode = args.read(Options::podcastLoudness) ? pipelines::VolumeMode::podcast
                   : args.read(Options::normalize)     ? pipelines::VolumeMode::peak
                                                       : pipelines::VolumeMode::boost;
    request.gainDB = args.read(Options::gain);
    request.limiter = args.read(Options::limiter);
    for (const fs::path& file : args.read(CommonOptions::audioFiles)) {
        // Prepared one by one in the order given, before the pipeline starts, so changeVolume gets
        // the complete list at once.
        request.files.push_back(prepared(file, reporter));
    }
    return AgentResult::saved(pipelines::changeVolume(request, reporter), std::nullopt);
}

} // namespace

// The order here is the order in which the tools are listed, and it matches the audio group of
// kToolRecords: convert, compress, cut, volume. A new tool belongs at the same place in both.
std::vector<AgentTool> audioTools() {
    return {
        toolOf<pipelines::ConvertAudioOptions>(
            "Convert audio between M4A, MP3, WAV, AIFF and FLAC, or pull the sound out of a "
            "video. Sample rate is kept.",
            convertAudio),
        toolOf<pipelines::CompressAudioOptions>(
            "Make recordings small enough to email or send: 64 kbps suits speech, 32 kbps voice "
            "notes, 128 kbps music. Works on video files too (keeps the sound only).",
            compressAudio),
        toolOf<pipelines::CutAudioOptions>(
            "Cut part of a song, recording or a video's sound, with optional fades. format "
            "\"ringtone\" makes an iPhone ringtone (M4R, up to 40 s).",
            cutAudio),
        toolOf<pipelines::VolumeOptions>(
            "Make audio or a video's sound louder or quieter without clipping, normalize it to "
            "the maximum, or even it out to podcast loudness (−16 LUFS). A video's picture is "
            "copied untouched.",
            changeVolume),
    };
}

} // namespace kestrova::agent
