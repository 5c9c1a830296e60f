#include "ReelJob.h"

#include "AIPipelines.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"
#include "language/LLM.h"

namespace kestrova::pipelines {

namespace fs = std::filesystem;

captions::CaptionLook ReelOptions::baseLook() {
    return captions::CaptionLook::vertical(captions::CaptionStyle::Creator);
}

TextToVideoRequest ReelOptions::video() {
    TextToVideoRequest video;
    video.speed = float(speed.initial);
    video.aspect = aspect.initial;
    video.theme = VideoChoices::theme(theme.initial);
    video.look = baseLook();
    return video;
}

std::string ReelOptions::voiceLanguage(std::string_view language) {
    if (language == "hi-Latn") {
        return "hi";
    }
    if (language == "zh-Hans") {
        return "zh";
    }
    return std::string(language);
}

ReelResult makeReel(const ReelRequest& request, Reporter& reporter) {
    // Before the writer runs, so a list too long costs no script.
    checkPictureCount(request.video.images.size());
    ReelResult result;
    result.script = Strings::trimmed(request.script.value_or(""));
    if (result.script.empty()) {
        reporter.status("Writing the script…");
        result.script = pipelines::reelScript(request.topic, request.tone, request.seconds,
                                              request.language, reporter.context());
    }
    TextToVideoRequest video = request.video;
    video.script = result.script;
    if (!video.title || video.title->empty()) {
        video.title = request.topic;
    }
    // A Reel draws only the hook it is given; it asks the writer for none.
    if (!video.hookTitle || video.hookTitle->empty()) {
        video.look.hookTitle = false;
    }
    pipelines::WrittenFiles written;
    for (fs::path& file : textToVideo(video, *Reporter::slice(reporter, 0, 0.92))) {
        written.add(std::move(file));
    }
    if (request.postCaption && LLM::isAvailable() && !written.files().empty()) {
        std::optional<std::string> caption;
        try {
            caption = pipelines::postCaption(request.topic.empty() ? *video.title : request.topic,
                                             result.script, reporter.context());
        } catch (const KestrovaError& error) {
            // The video stands without a caption file.
            Log::info("reel post caption: " + error.message());
        }
        if (caption) {
            // A caption that cannot be saved fails the Reel, and the video goes with it.
            written.add(pipelines::write(*caption, written.files().front(), "caption", "txt",
                                         reporter.context()));
        }
    }
    result.files = written.keep();
    return result;
}

} // namespace kestrova::pipelines
