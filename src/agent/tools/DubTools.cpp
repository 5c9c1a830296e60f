#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "language/TranslationBroker.h"
#include "pipelines/DubJob.h"

namespace kestrova::agent {

namespace {

using Options = ToolJobs::DubOptions;

// The codes an agent may dub into: the translator's targets, in its table order.
std::vector<std::string> targetCodes() {
    std::vector<std::string> codes;
    for (const auto& target : TranslationBroker::targets()) {
        codes.push_back(target.code);
    }
    return codes;
}

// The input is looked at (and converted when needed) before any other argument is read.
AgentResult dubVideo(const Args& args, Reporter& reporter) {
    ToolJobs::DubRequest request;
    request.file = prepared(args.file(), reporter);
    std::vector<std::pair<std::string, std::string>> targets;
    for (const std::string& code : targetCodes()) {
        targets.emplace_back(code, code);
    }
    request.target =
        args.choice(std::string(Options::targetName), targets, std::string(Options::targetInitial));
    request.language = args.language();
    request.voice = voice(args, request.target);
    request.keepMusic = args.read(Options::keepMusic);
    request.originalVolume = static_cast<float>(args.read(Options::originalVolume));
    request.alsoTrack = args.read(Options::alsoTrack);
    return AgentResult::saved(ToolJobs::dubVideo(request, reporter), std::nullopt, false);
}

} // namespace

std::vector<AgentTool> dubTools() {
    nlohmann::json properties =
        S::props(Options::keepMusic, Options::originalVolume, Options::alsoTrack);
    properties["language"] = S::language();
    properties[std::string(Options::targetName)] =
        S::string(std::string(Options::targetHelp), targetCodes());
    properties[std::string(Options::voiceName)] = S::string(std::string(Options::voiceHelp));
    return {
        {.name = "dub_video",
         .title = "Dub video",
         .description = "Re-voice a video in another language: transcribe, translate and speak "
                        "it with an on-device voice, keeping the background music.",
         .properties = S::withFile(properties),
         .required = {"file", "target"},
         .readOnly = false,
         .run = dubVideo},
    };
}

} // namespace kestrova::agent
