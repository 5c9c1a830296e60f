#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "core/Strings.h"
#include "pipelines/ReelJob.h"

namespace kestrova::agent {

namespace {

using ReelToolOptions = pipelines::ReelOptions;

// Every argument is read before the script is written, so a bad one costs no writer run.
AgentResult makeReel(const Args& args, Reporter& reporter) {
    pipelines::ReelRequest request;
    request.topic = args.read(ReelToolOptions::topic);
    const std::string script = Strings::trimmed(args.read(ReelToolOptions::script).value_or(""));
    if (!script.empty()) {
        request.script = script;
    } else {
        request.tone = args.read(ReelToolOptions::tone).value_or(request.tone);
        request.seconds = int(args.read(ReelToolOptions::seconds));
        request.language = std::string(args.read(ReelToolOptions::language));
    }
    request.video.look = args.read(CommonOptions::liteLook, ReelToolOptions::baseLook());
    // A hook the call gives turns the look's switch on; none turns it off.
    const std::string hook = args.read(ReelToolOptions::hookTitle).value_or("");
    request.video.look.hookTitle = !hook.empty();
    if (!hook.empty()) {
        request.video.hookTitle =
            asciiLower(hook) == ReelToolOptions::topic.name ? request.topic : hook;
    }
    const auto images = args.read(ReelToolOptions::images).value_or(std::vector<std::string>{});
    pipelines::checkPictureCount(images.size());
    for (const std::string& image : images) {
        request.video.images.push_back(Args::existing(image));
    }
    // The voice follows the script language as given, even one the writer would refuse.
    const std::string language = args.string(std::string(ReelToolOptions::language.name))
                                     .value_or(std::string(ReelToolOptions::language.initial));
    request.video.voiceID = args.read(CommonOptions::voice, scriptVoiceFallback(language));
    request.video.speed = float(args.read(ReelToolOptions::speed));
    request.video.aspect = args.read(ReelToolOptions::aspect);
    request.video.theme = pipelines::VideoChoices::theme(args.read(ReelToolOptions::theme));
    request.postCaption = args.read(ReelToolOptions::postCaption);
    const pipelines::ReelResult reel = pipelines::makeReel(request, reporter);
    return AgentResult::saved(reel.files, "Script: " + reel.script, true);
}

} // namespace

std::vector<AgentTool> reelTools() {
    return {toolOf<ReelToolOptions>(
        "A topic to a finished Reel: Kestrova writes the script, voices it "
        "and adds captions. Pass script only if the person wrote their own.",
        makeReel)};
}

} // namespace kestrova::agent
