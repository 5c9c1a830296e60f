/*
 * Two agent tools that make a video, one from a written script and one from a sound recording.
 * Each body fills a request from the call's arguments, hands it to its pipeline with the reporter
 * and wraps the saved files as the answer. Arguments are read before the pipeline starts, so a
 * refused one stops the call before any rendering.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "pipelines/AudioToVideoJob.h"
#include "pipelines/TextToVideoJob.h"

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

using TextOptions = pipelines::TextToVideoOptions;
using AudioOptions = pipelines::AudioToVideoOptions;

AgentResult textToVideo(const Args& args, Reporter& reporter) {
    pipelines::TextToVideoRequest request;
    request.script =
        longText(args, TextOptions::script, TextOptions::scriptFile, Args::kLongTextLimit);
    // The look is read first and its hook switch set afterwards, because reading copies hookTitle
    // from the base look.
    request.look = args.read(CommonOptions::liteLook, TextOptions::baseLook());
    // A hook title the call gives turns the look's switch on; none turns it off.
    const auto hook = args.read(TextOptions::hookTitle);
    // An empty title counts as none, so the switch and request.hookTitle are set together or not
    // at all.
    request.look.hookTitle = hook && !hook->empty();
    if (request.look.hookTitle) {
        request.hookTitle = hook;
    }
    const auto images = args.read(TextOptions::images).value_or(std::vector<std::string>{});
    // Checked before any path is resolved, so a call with too many pictures fails on the count
    // first. No pictures at all is passed as 0.
    pipelines::checkPictureCount(images.size());
    for (const std::string& image : images) {
        request.images.push_back(Args::existing(image));
    }
    request.title = args.read(TextOptions::title);
    // There is no fallback language here: with neither a voice nor a language given, voiceID stays
    // none.
    request.voiceID = args.read(CommonOptions::voice, std::nullopt);
    request.speed = float(args.read(TextOptions::speed));
    request.aspect = args.read(TextOptions::aspect);
    request.theme = pipelines::VideoChoices::theme(args.read(TextOptions::theme));
    return AgentResult::saved(pipelines::textToVideo(request, reporter), std::nullopt, false);
}

// The recording goes to the job as named: it reads any sound the media layer opens.
AgentResult audioToVideo(const Args& args, Reporter& reporter) {
    pipelines::AudioToVideoRequest request;
    request.file = args.read(CommonOptions::file);
    const bool captions = args.read(AudioOptions::addCaptions);
    request.cover = args.read(AudioOptions::cover);
    // A missing title becomes an empty string here, whereas textToVideo keeps it as none.
    request.title = args.read(AudioOptions::title).value_or("");
    request.aspect = args.read(AudioOptions::aspect);
    request.theme = pipelines::VideoChoices::theme(args.read(AudioOptions::theme));
    // The language matters only to captions. When they are off it isn't read, and captionLanguage
    // keeps its initial value.
    if (captions) {
        request.captionLanguage = args.read(CommonOptions::language);
    }
    request.wave = args.read(AudioOptions::wave);
    request.look = args.read(CommonOptions::liteLook, AudioOptions::baseLook());
    return AgentResult::saved(pipelines::audioToVideo(request, reporter), std::nullopt, false);
}

} // namespace

// The options type given to toolOf has to be the one whose options the body reads, so the two
// change together.
std::vector<AgentTool> videoMakerTools() {
    return {
        toolOf<TextOptions>(
            "Turn the person's own script into a narrated video with synced captions on an "
            "animated background or their photos. For a Reel from just a topic, use make_reel.",
            textToVideo),
    };
}

std::vector<AgentTool> audioVideoTools() {
    return {
        toolOf<AudioOptions>("Turn a podcast, voice note or song into a video with an animated "
                             "waveform, a title, a cover image and captions, for Instagram, "
                             "YouTube or WhatsApp.",
                             audioToVideo),
    };
}

} // namespace kestrova::agent
