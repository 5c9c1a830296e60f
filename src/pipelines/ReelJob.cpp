#include "ReelJob.h"

#include "AIPipelines.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "language/LLM.h"
#include "language/TextUtil.h"

#include <system_error>

namespace kestrova::ToolJobs {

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

ReelResult makeReel(const ReelRequest& request, Reporter& reporter) {
    ReelResult result;
    result.script = TextUtil::trimmed(request.script.value_or(""));
    if (result.script.empty()) {
        reporter.status("Writing the script…");
        result.script = AIPipelines::reelScript(request.topic, request.tone, request.seconds,
                                                request.language, reporter.context());
    }
    TextToVideoRequest video = request.video;
    video.script = result.script;
    video.title = request.topic;
    result.files = textToVideo(video, reporter);
    if (!request.postCaption || !LLM::isAvailable() || result.files.empty()) {
        return result;
    }
    try {
        std::optional<std::string> caption;
        try {
            caption = AIPipelines::postCaption(request.topic, result.script, reporter.context());
        } catch (const KestrovaError& error) {
            // The video stands without a caption file.
            Log::info("reel post caption: " + error.message());
        }
        if (caption) {
            result.files.push_back(AIPipelines::write(*caption, result.files.front(), "caption",
                                                      "txt", reporter.context()));
        }
    } catch (...) {
        for (const fs::path& file : result.files) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
        throw;
    }
    return result;
}

} // namespace kestrova::ToolJobs
