#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/AudioToVideoJob.h"
#include "pipelines/TextToVideoJob.h"

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

using TextOptions = ToolJobs::TextToVideoOptions;
using AudioOptions = ToolJobs::AudioToVideoOptions;

AgentResult textToVideo(const Args& args, Reporter& reporter) {
    ToolJobs::TextToVideoRequest request;
    request.script = longText(args, "script", "script_file", Args::kLongTextLimit);
    request.look = look(args, TextOptions::baseLook());
    // A hook title the call gives turns the look's switch on; none turns it off.
    const auto hook = args.string("hook_title");
    request.look.hookTitle = hook && !hook->empty();
    if (request.look.hookTitle) {
        request.hookTitle = hook;
    }
    const auto images = args.strings("images").value_or(std::vector<std::string>{});
    ToolJobs::checkPictureCount(images.size());
    for (const std::string& image : images) {
        request.images.push_back(Args::existing(image));
    }
    request.title = args.string("title");
    request.voiceID = voice(args, std::nullopt);
    request.speed = float(args.read(TextOptions::speed));
    request.aspect = args.read(TextOptions::aspect);
    request.theme = ToolJobs::VideoChoices::theme(args.read(TextOptions::theme));
    return AgentResult::saved(ToolJobs::textToVideo(request, reporter), std::nullopt, false);
}

// The recording goes to the job as named: it reads any sound the media layer opens.
AgentResult audioToVideo(const Args& args, Reporter& reporter) {
    ToolJobs::AudioToVideoRequest request;
    request.file = args.file();
    const bool captions = args.read(AudioOptions::addCaptions);
    request.cover = args.optionalFile("cover_image");
    request.title = args.string("title").value_or("");
    request.aspect = args.read(AudioOptions::aspect);
    request.theme = ToolJobs::VideoChoices::theme(args.read(AudioOptions::theme));
    if (captions) {
        request.captionLanguage = args.language();
    }
    request.wave = args.read(AudioOptions::wave);
    request.look = look(args, AudioOptions::baseLook());
    return AgentResult::saved(ToolJobs::audioToVideo(request, reporter), std::nullopt, false);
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
    nlohmann::json audio = S::props(AudioOptions::aspect, AudioOptions::theme, AudioOptions::wave,
                                    AudioOptions::addCaptions);
    audio["title"] = S::string("Shown in the video.");
    audio["cover_image"] = S::string("Optional cover photo.");
    audio["language"] = S::language();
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
        {.name = "audio_to_video",
         .title = "Audio to video",
         .description = "Turn a podcast, voice note or song into a video with an animated "
                        "waveform, a title, a cover image and captions, for Instagram, YouTube "
                        "or WhatsApp.",
         .properties = withLiteLook(S::withFile(audio)),
         .required = {"file"},
         .readOnly = false,
         .run = audioToVideo},
    };
}

} // namespace kestrova::agent
