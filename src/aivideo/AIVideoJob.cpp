/*
 * Supplies the starting values of an AI video request and hands the finished request to
 * AIVideo::make. missingModel is a separate question for callers to ask beforehand: makeAIVideo
 * doesn't consult it, and AIVideo::make does its own check on the setup it is given.
 */
#include "AIVideoJob.h"

#include "HelperRunner.h"
#include "VideoModelFolder.h"

#include <algorithm>

namespace kestrova::pipelines {

namespace fs = std::filesystem;

captions::CaptionLook AIVideoOptions::baseLook() {
    return captions::CaptionLook::vertical(captions::CaptionStyle::Creator);
}

// An index past the end gives the last style, so at() doesn't throw.
const AIVideo::Style& AIVideoOptions::style(std::size_t index) {
    return AIVideo::kStyles.at(std::min(index, AIVideo::kStyles.size() - 1));
}

std::optional<std::string> AIVideoOptions::hook(const std::string& title,
                                                const captions::CaptionLook& look) {
    if (!look.hookTitle || title.empty()) {
        return std::nullopt;
    }
    return title;
}

// The look and music level set here replace AssemblySettings' own Highlight look and 0.3. Title,
// character, references, voice, hook and music keep their empty initial values.
AIVideo::AssemblySettings AIVideoRequest::defaults() {
    AIVideo::AssemblySettings settings;
    settings.style = AIVideoOptions::style(AIVideoOptions::visualStyle.initial);
    settings.aspect = AIVideoOptions::aspect.initial;
    settings.quality = AIVideoOptions::quality.initial;
    settings.speed = float(AIVideoOptions::speed.initial);
    settings.look = AIVideoOptions::baseLook();
    settings.musicLevel = AIVideoOptions::musicLevel;
    return settings;
}

std::optional<std::string> missingModel(const std::vector<AIVideo::StoryScene>& scenes) {
    if (!AIVideo::needsModel(scenes) || VideoModel::isInstalled()) {
        return std::nullopt;
    }
    // The platform's reason goes first, since advice to download is no use where the model can't
    // run.
    if (auto reason = VideoModel::unsupportedReason()) {
        return reason;
    }
    return "Kestrova's AI video model isn't downloaded. Ask the person to download it in "
           "Kestrova › AI Models (about " +
           VideoModel::gb(VideoModel::totalBytes) + ", one time), or pass media for every scene.";
}

std::vector<fs::path> makeAIVideo(const AIVideoRequest& request, Reporter& reporter) {
    // Calling an empty std::function throws, so a request without a handler gets one that does
    // nothing.
    return AIVideo::make(
        request.scenes, request.settings, VideoModel::HelperSetup::current(),
        request.onClip ? request.onClip : [](const std::string&, const fs::path&) {}, reporter);
}

} // namespace kestrova::pipelines
