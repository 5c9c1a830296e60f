/*
 * Connects three sound pipelines to agent tools: noise removal, background-music mixing and vocal
 * splitting. Each handler fills a fresh request from the call's arguments, runs its job with the
 * caller's reporter and wraps the resulting files with AgentResult::saved. No state is kept
 * between calls. Combinations that cannot work are refused with a KestrovaError before the job
 * starts.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/MusicMixerJob.h"
#include "pipelines/NoiseJob.h"
#include "pipelines/VocalRemoverJob.h"

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

using NoiseOptions = pipelines::NoiseOptions;
using MusicOptions = pipelines::MusicMixerOptions;
using VocalOptions = pipelines::VocalRemoverOptions;

// The input is looked at (and converted when needed) before any other argument is read.
AgentResult removeNoise(const Args& args, Reporter& reporter) {
    pipelines::NoiseRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    request.strength = args.read(NoiseOptions::strength);
    // saved takes a list of files, so the single result of this job is wrapped in braces; the
    // other two jobs' results are passed on as they come.
    return AgentResult::saved({pipelines::removeNoise(request, reporter)}, std::nullopt);
}

AgentResult removeMusic(const Args& args, Reporter& reporter) {
    pipelines::MusicMixerRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    request.mode = args.read(MusicOptions::mode);
    // The track goes on as given, in every mode; only replace uses it.
    request.track = args.read(MusicOptions::track);
    // Runs after prepared, so a replace call without a track is refused once the input has been
    // looked at, but before any mixing.
    if (request.mode == pipelines::MusicMode::replace && !request.track) {
        throw KestrovaError("mode replace needs a track (a music file).");
    }
    request.level = static_cast<float>(args.read(MusicOptions::level));
    request.duckTrack = args.read(MusicOptions::duckTrack);
    request.saveStems = args.read(MusicOptions::saveStems);
    return AgentResult::saved(pipelines::mixMusic(request, reporter), std::nullopt);
}

AgentResult vocalRemover(const Args& args, Reporter& reporter) {
    pipelines::VocalRemoverRequest request;
    request.instrumental = args.read(VocalOptions::instrumental);
    request.vocals = args.read(VocalOptions::vocals);
    // Both switches are read ahead of the file, so a call that turns both off gets this message
    // first, whatever its file argument holds.
    if (!request.instrumental && !request.vocals) {
        throw KestrovaError("Ask for the instrumental, the vocals, or both.");
    }
    // The song goes to the job as named: it reads any file the media layer opens.
    request.file = args.read(CommonOptions::file);
    request.format =
        audioFormat(args, std::string(VocalOptions::format.name), VocalOptions::format.initial);
    return AgentResult::saved(pipelines::removeVocals(request, reporter), std::nullopt);
}

} // namespace

std::vector<AgentTool> cleanupTools() {
    // Each template argument names the option set its handler reads, next to CommonOptions; change
    // the two together.
    return {
        toolOf<NoiseOptions>("Clean up hum, fans, traffic and room noise in a video or audio "
                             "file. Electrical hum (50/60 Hz) is found and removed automatically.",
                             removeNoise),
        toolOf<MusicOptions>("Keep the voice and remove, lower, duck or replace the background "
                             "music of a video or audio file (needs stereo).",
                             removeMusic),
        toolOf<VocalOptions>("Split a stereo song into an instrumental (karaoke) and/or the "
                             "vocals. Works best when the singer is mixed in the centre.",
                             vocalRemover),
    };
}

} // namespace kestrova::agent
