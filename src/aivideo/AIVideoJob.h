#pragma once
// AI Video: planned scenes made into one narrated, captioned video, each scene shown with the
// person's own clip or photo or, failing that, a shot of the local video model. The page
// (after planning with the writer) and the agent (which plans in the same call) fill one
// request and call one job. The job belongs with the engine it drives, so it lives in this
// library rather than with the other tools' jobs.

#include "Assembly.h"
#include "ShotGeneration.h"
#include "ShotJob.h"
#include "Story.h"

#include "captions/CaptionStyle.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "pipelines/ReelJob.h"
#include "pipelines/TextToVideoJob.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job and of its planning, for the agent's schema and the page's controls.
struct AIVideoOptions {
    static constexpr ToolRecord record{
        "make_ai_video",
        ToolID::aiVideo,
        "Make an AI video",
        "A video generated from an idea or a described scene or character (AI-made shots)",
        ". It needs Kestrova's video model (AI Models) and takes minutes per shot",
        ToolFamily::ai,
        RouteLine::generated,
        1};
    static constexpr RequiredTextOption idea{"idea",
                                             "What the video is about, in the person's words."};
    static constexpr TextOption character{
        "character", "The main character's look, if the person described one."};
    static constexpr ListOption characterImages{
        "character_images",
        "Pictures of the main character (up to 3) so every shot keeps them the same."};
    static constexpr ListOption media{"media",
                                      "The person's own clips or photos to use as shots, in scene "
                                      "order. Scenes without one are made by the model."};
    static constexpr TextOption music{
        "music", "A music file to play under the narration (it dips while the narrator speaks)."};
    // The style presets by their place in AIVideo::kStyles, each under its own name.
    static constexpr std::array<Choice<std::size_t>, AIVideo::kStyles.size()> styles = [] {
        std::array<Choice<std::size_t>, AIVideo::kStyles.size()> list{};
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i] = {AIVideo::kStyles[i].id, AIVideo::kStyles[i].id, i};
        }
        return list;
    }();
    static constexpr ChoiceOption<std::size_t> visualStyle{
        "visual_style", "Style", 0, styles, "How the shots look. Default Cinematic."};
    static constexpr ChoiceOption<std::string_view> language{
        CommonOptions::language.name, "Narration", "en", ReelOptions::languages,
        "Narration language. Default en. Hindi, Hinglish and Indian languages need Claude as "
        "the AI writer."};
    static constexpr IntegerOption seconds{OptionNames::seconds, "Length", 30, 15, 60,
                                           "Length. Default 30."};
    static constexpr std::array<Choice<VideoModel::ShotQuality>, 3> qualities{{
        {"Fast", "Fast", VideoModel::ShotQuality::Fast},
        {"Balanced", "Balanced", VideoModel::ShotQuality::Balanced},
        {"Best", "Best", VideoModel::ShotQuality::Best},
    }};
    static constexpr ChoiceOption<VideoModel::ShotQuality> quality{
        OptionNames::quality, "Quality", VideoModel::ShotQuality::Balanced, qualities,
        "Shot quality. Default Balanced; Fast for a quick draft."};
    static constexpr ChoiceOption<captions::VideoAspect> aspect{
        OptionNames::aspect, "Format", captions::VideoAspect::Vertical, VideoChoices::aspects,
        "Default vertical."};
    static constexpr NumberOption speed{OptionNames::speed, "Speed", 1, 0.8, 1.3, "Default 1."};
    static constexpr BoolOption hookTitle{ReelOptions::hookTitle.name, "", true,
                                          "Show the title at the start. Default true."};
    // Pictures of the main character given to the model; more are not used.
    static constexpr std::size_t maxCharacterImages = 3;
    // The music's level under the narration.
    static constexpr float musicLevel = 0.25f;

    // Creator-style word-by-word captions.
    static captions::CaptionLook baseLook();
    static const AIVideo::Style& style(std::size_t index);
    // The title drawn at the start: the title when the look's hook-title switch is on and
    // the title is not blank, else none.
    static std::optional<std::string> hook(const std::string& title,
                                           const captions::CaptionLook& look);
    static constexpr auto arguments() {
        return std::tie(idea, character, characterImages, media, music, CommonOptions::voice,
                        visualStyle, seconds, language, quality, hookTitle, speed, aspect,
                        CommonOptions::liteLook);
    }
};

struct AIVideoRequest {
    std::vector<AIVideo::StoryScene> scenes; // in playing order
    AIVideo::AssemblySettings settings = defaults();
    // Hears of each model shot as it is ready, from the maker's threads; may be empty.
    VideoModel::ClipHandler onClip{};

    // The settings as the options above start them, no title.
    static AIVideo::AssemblySettings defaults();
};

// The sentence for scenes that need the video model while it is not installed (the
// platform's reason when it has one); none when every scene has media of its own or the
// model is installed. The model's state is not read when no scene needs it.
std::optional<std::string> missingModel(const std::vector<AIVideo::StoryScene>& scenes);

// Makes the video with the model as it is installed now (AIVideo::make: statuses, progress
// over the whole call, the model asked only when a scene needs a shot). Returns the one
// video. Throws KestrovaError or Cancelled as AIVideo::make.
std::vector<std::filesystem::path> makeAIVideo(const AIVideoRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
