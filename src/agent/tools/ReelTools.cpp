#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "core/Strings.h"
#include "pipelines/ReelJob.h"

namespace kestrova::agent {

namespace {

using Options = ToolJobs::ReelOptions;

// Every argument is read before the script is written, so a bad one costs no writer run.
AgentResult makeReel(const Args& args, Reporter& reporter) {
    ToolJobs::ReelRequest request;
    request.topic = args.text("topic");
    const std::string script = Strings::trimmed(args.string("script").value_or(""));
    if (!script.empty()) {
        request.script = script;
    } else {
        request.tone = args.string(std::string(Options::toneName)).value_or(request.tone);
        request.seconds = int(args.read(Options::seconds));
        request.language = std::string(args.read(Options::language));
    }
    request.video.look = look(args, Options::baseLook());
    // A hook the call gives turns the look's switch on; none turns it off.
    const std::string hook = args.string("hook_title").value_or("");
    request.video.look.hookTitle = !hook.empty();
    if (!hook.empty()) {
        request.video.hookTitle = asciiLower(hook) == "topic" ? request.topic : hook;
    }
    const auto images = args.strings("images").value_or(std::vector<std::string>{});
    ToolJobs::checkPictureCount(images.size());
    for (const std::string& image : images) {
        request.video.images.push_back(Args::existing(image));
    }
    request.video.voiceID =
        voice(args, scriptVoiceFallback(args.string("language").value_or("en")));
    request.video.speed = float(args.read(Options::speed));
    request.video.aspect = args.read(Options::aspect);
    request.video.theme = ToolJobs::VideoChoices::theme(args.read(Options::theme));
    request.postCaption = args.read(Options::postCaption);
    const ToolJobs::ReelResult reel = ToolJobs::makeReel(request, reporter);
    return AgentResult::saved(reel.files, "Script: " + reel.script, true);
}

} // namespace

std::vector<AgentTool> reelTools() {
    std::vector<std::string> tones(Options::tones.begin(), Options::tones.end());
    nlohmann::json properties = S::props(Options::seconds, Options::language, Options::postCaption,
                                         Options::speed, Options::aspect, Options::theme);
    properties["topic"] = S::string("What the Reel is about.");
    properties[std::string(Options::toneName)] = S::string(std::string(Options::toneHelp), tones);
    properties["script"] = S::string("Only the person's own script.");
    properties["hook_title"] = S::string("A title shown at the start; \"topic\" uses the topic.");
    properties["voice"] = S::string("Voice identifier or name.");
    properties["voice_language"] = S::string("Or just a language for the voice.");
    properties["images"] = S::strings("Photos to show, in order.");
    return {
        {.name = "make_reel",
         .title = "Make a Reel",
         .description = "A topic to a finished Reel: Kestrova writes the script, voices it and "
                        "adds captions. Pass script only if the person wrote their own.",
         .properties = withLiteLook(properties),
         .required = {"topic"},
         .readOnly = false,
         .run = makeReel},
    };
}

} // namespace kestrova::agent
