#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/TextToVideoJob.h"

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

using TextOptions = ToolJobs::TextToVideoOptions;

// The two caption-look properties of the lite set.
nlohmann::json withLiteLook(nlohmann::json properties) {
    for (const char* key : {"style", "highlight_color"}) {
        properties[key] = lookProps().at(key);
    }
    return properties;
}

AgentResult textToVideo(const Args& args, Reporter& reporter) {
    ToolJobs::TextToVideoRequest request;
    request.script = longText(args, "script", "script_file", 10'000);
    request.look = look(args, TextOptions::baseLook());
    // A hook title the call gives turns the look's switch on; none turns it off.
    const auto hook = args.string("hook_title");
    request.look.hookTitle = hook && !hook->empty();
    if (request.look.hookTitle) {
        request.hookTitle = hook;
    }
    for (const std::string& image : args.strings("images").value_or(std::vector<std::string>{})) {
        request.images.push_back(Args::existing(image));
    }
    request.title = args.string("title");
    request.voiceID = voice(args, std::nullopt);
    request.speed = float(args.read(TextOptions::speed));
    request.aspect = args.read(TextOptions::aspect);
    request.theme = ToolJobs::VideoChoices::theme(args.read(TextOptions::theme));
    return AgentResult::saved(ToolJobs::textToVideo(request, reporter), std::nullopt, false);
}

} // namespace

std::vector<AgentTool> videoMakerTools() {
    nlohmann::json text = S::props(TextOptions::speed, TextOptions::aspect, TextOptions::theme);
    text["script"] = S::string("The person's script, unchanged.");
    text["script_file"] = S::string("Or their text file with the script.");
    text["title"] = S::string("Title for the file and the opening.");
    text["hook_title"] = S::string("A title shown at the start.");
    text["voice"] = S::string("Voice identifier or name from list_voices.");
    text["voice_language"] = S::string("Or just a language for the voice.");
    text["images"] = S::strings("Photos to show behind the captions, in order.");
    return {
        {.name = "text_to_video",
         .title = "Text to video",
         .description = "Turn the person's own script into a narrated video with synced captions "
                        "on an animated background or their photos. For a Reel from just a "
                        "topic, use make_reel.",
         .properties = withLiteLook(text),
         .required = {},
         .readOnly = false,
         .run = textToVideo},
    };
}

} // namespace kestrova::agent
