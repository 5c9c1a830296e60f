/*
 * Turns a tool call into a DubRequest, runs the dubbing job on the prepared video and returns the
 * files it saved.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/DubJob.h"

namespace kestrova::agent {

namespace {

using DubToolOptions = pipelines::DubOptions;

// The input is looked at (and converted when needed) before any other argument is read.
AgentResult dubVideo(const Args& args, Reporter& reporter) {
    pipelines::DubRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    std::vector<std::pair<std::string, std::string>> targets;
    for (const std::string& code : DubToolOptions::targetCodes()) {
        // Each pair holds the accepted word and the value it stands for. Both are the code here,
        // so request.target receives the code string itself.
        targets.emplace_back(code, code);
    }
    request.target = args.choice(std::string(DubToolOptions::target.name), targets,
                                 std::string(DubToolOptions::targetInitial));
    request.language = args.read(CommonOptions::language);
    // The voice is read with the chosen target as a second input, so request.target must be set
    // before this line; moving it up would pass on an unset language.
    request.voice = args.read(DubToolOptions::voice, request.target);
    request.keepMusic = args.read(DubToolOptions::keepMusic);
    request.originalVolume = static_cast<float>(args.read(DubToolOptions::originalVolume));
    request.alsoTrack = args.read(DubToolOptions::alsoTrack);
    return AgentResult::saved(pipelines::dubVideo(request, reporter), std::nullopt, false);
}

} // namespace

std::vector<AgentTool> dubTools() {
    return {
        toolOf<DubToolOptions>("Re-voice a video in another language: transcribe, translate and "
                               "speak it with an on-device voice, keeping the background music.",
                               dubVideo)};
}

} // namespace kestrova::agent
