#pragma once
// Reel Generator: a topic becomes a narrated, captioned vertical video. The AI writer writes
// the voice-over script unless the person gives their own, the text-to-video job speaks and
// renders it, and a caption with hashtags to post it with is saved beside the video.

#include "TextToVideoJob.h"
#include "captions/CaptionStyle.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "pipelines/ReelScript.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct ReelOptions {
    static constexpr ToolRecord record{
        "make_reel", ToolID::reelGenerator, "Make a Reel",      "A Reel from a topic",
        "",          ToolFamily::ai,        RouteLine::scripts, 1};
    static constexpr RequiredTextOption topic{"topic", "What the Reel is about."};
    // The tones offered; any other text is passed to the writer as it is.
    static constexpr std::array<std::string_view, 6> tones{
        "Educational", "Storytelling", "Motivational", "Funny", "Top 5 list", "Myth vs fact"};
    static std::vector<std::string> toneNames() { return {tones.begin(), tones.end()}; }
    static constexpr TextOption tone{"tone", "Default Educational.", &toneNames};
    static constexpr TextOption script{TextToVideoOptions::script.name,
                                       "Only the person's own script."};
    // "topic" uses the topic.
    static constexpr TextOption hookTitle{TextToVideoOptions::hookTitle.name,
                                          "A title shown at the start; \"topic\" uses the topic."};
    static constexpr ListOption images{TextToVideoOptions::images.name,
                                       "Photos to show, in order."};
    static constexpr IntegerOption seconds{OptionNames::seconds, "Length", 30, 15, 60,
                                           "Length. Default 30."};
    // The script languages, each code matched to itself.
    static constexpr std::array<Choice<std::string_view>, pipelines::kScriptLanguages.size()>
        languages = [] {
            std::array<Choice<std::string_view>, pipelines::kScriptLanguages.size()> list{};
            for (std::size_t i = 0; i < list.size(); ++i) {
                const auto& language = pipelines::kScriptLanguages[i];
                list[i] = {language.code, language.name, language.code};
            }
            return list;
        }();
    static constexpr ChoiceOption<std::string_view> language{
        CommonOptions::language.name, "Language", "en", languages,
        "Script language. Default en. Hindi, Hinglish and Indian languages need Claude as the "
        "AI writer."};
    static constexpr BoolOption postCaption{
        "post_caption", "", true,
        "Also save a caption and hashtags to post it with. Default true."};
    static constexpr NumberOption speed{OptionNames::speed, "Speed", 1.05, 0.5, 2, "Default 1.05."};
    static constexpr ChoiceOption<captions::VideoAspect> aspect{
        OptionNames::aspect, "Format", captions::VideoAspect::Vertical, VideoChoices::aspects,
        "Default vertical."};
    static constexpr ChoiceOption<std::size_t> theme{OptionNames::theme, "", 0,
                                                     VideoChoices::themes, "Default sunset."};
    // Creator-style word-by-word captions in the middle of the frame.
    static captions::CaptionLook baseLook();
    // How a Reel is voiced and drawn unless told otherwise: the options above, the base look.
    static TextToVideoRequest video();
    // The voice language a script language is read in: Hindi for Hinglish, Chinese for
    // "zh-Hans", else the code itself.
    static std::string voiceLanguage(std::string_view language);
    static constexpr auto arguments() {
        return std::tie(topic, tone, script, hookTitle, CommonOptions::voice, images, seconds,
                        language, postCaption, speed, aspect, theme, CommonOptions::liteLook);
    }
};

struct ReelRequest {
    std::string topic;
    std::optional<std::string> script{}; // the person's own, used as given; none: written
    std::string tone{ReelOptions::tones[0]};
    int seconds = int(ReelOptions::seconds.initial);
    std::string language{ReelOptions::language.initial}; // a code of kScriptLanguages
    bool postCaption = ReelOptions::postCaption.initial;
    // The voice, picture and captions; the job sets the script, and names the video after the
    // topic unless the title is given.
    TextToVideoRequest video = ReelOptions::video();
};

struct ReelResult {
    std::vector<std::filesystem::path> files; // the video, then the caption file if any
    std::string script;                       // the words spoken
};

// Writes the script when the request has none (status "Writing the script…"), renders it
// through textToVideo (progress up to 0.92) named after its title or else the topic, with
// no hook but the one given, then, when a post caption is wanted and a writer can run, saves
// the writer's caption for the topic (else the title) as "<video> caption.txt" (a caption
// the writer fails to give is left out). Throws KestrovaError or Cancelled; a failure or
// cancel after the video was made removes it again, so nothing is left unlisted.
ReelResult makeReel(const ReelRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
