#pragma once
// Text to Video: a written script read aloud sentence by sentence by a system voice, the
// captions following the voice over the chosen photos (or the theme's moving background),
// with an optional hook title at the start, rendered as one MP4 in the output folder.

#include "captions/CaptionStyle.h"
#include "captions/RenderJob.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::pipelines {

// The choices every generated video offers: frame shapes, and the background themes by
// their place in VideoTheme::all().
struct VideoChoices {
    static constexpr std::array<Choice<captions::VideoAspect>, 3> aspects{{
        {"vertical", "9:16 (Reels, Shorts, TikTok)", captions::VideoAspect::Vertical},
        {"square", "1:1 (Feed)", captions::VideoAspect::Square},
        {"wide", "16:9 (YouTube)", captions::VideoAspect::Wide},
    }};
    static constexpr std::array<Choice<std::size_t>, 6> themes{{
        {"sunset", "Sunset", 0},
        {"ocean", "Ocean", 1},
        {"midnight", "Midnight", 2},
        {"forest", "Forest", 3},
        {"candy", "Candy", 4},
        {"mono", "Mono", 5},
    }};
    // The theme a value of `themes` stands for.
    static const captions::VideoTheme& theme(std::size_t index);
};

// The settings of the job, for the agent's schema and the page's controls.
struct TextToVideoOptions {
    static constexpr ToolRecord record{"text_to_video",
                                       ToolID::textToVideo,
                                       "Text to video",
                                       "A video from the person's own script",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::scripts,
                                       2};
    static constexpr TextOption script{"script", "The person's script, unchanged."};
    static constexpr OptionalFileOption scriptFile{"script_file",
                                                   "Or their text file with the script."};
    static constexpr TextOption title{OptionNames::title, "Title for the file and the opening."};
    static constexpr TextOption hookTitle{OptionNames::hookTitle, "A title shown at the start."};
    static constexpr ListOption images{"images", "Photos to show behind the captions, in order."};
    static constexpr NumberOption speed{OptionNames::speed, "Speed", 1, 0.5, 2, "Default 1."};
    static constexpr ChoiceOption<captions::VideoAspect> aspect{
        OptionNames::aspect, "Format", captions::VideoAspect::Vertical, VideoChoices::aspects,
        "Default vertical (9:16)."};
    static constexpr ChoiceOption<std::size_t> theme{
        OptionNames::theme, "", 2, VideoChoices::themes, "Background colours. Default midnight."};
    // Word-by-word captions in the middle of the frame.
    static captions::CaptionLook baseLook();
    static constexpr auto arguments() {
        return std::tie(script, scriptFile, title, hookTitle, CommonOptions::voice, images, speed,
                        aspect, theme, CommonOptions::liteLook);
    }
};

// The most pictures one video may be given: plenty for a slideshow (the longest script still
// shows each for half a second), few enough that reading their headers is quick.
inline constexpr size_t kMaxPictures = 1'000;
// Refuses a list of more than kMaxPictures with a sentence that names the limit.
void checkPictureCount(size_t count);

struct TextToVideoRequest {
    std::string script;
    std::optional<std::string> title{};   // names the file; not drawn
    std::optional<std::string> voiceID{}; // unknown or none: the default voice
    float speed = float(TextToVideoOptions::speed.initial);
    captions::VideoAspect aspect = TextToVideoOptions::aspect.initial;
    captions::VideoTheme theme = VideoChoices::theme(TextToVideoOptions::theme.initial);
    std::vector<std::filesystem::path> images{}; // background photos, in order
    captions::CaptionLook look = TextToVideoOptions::baseLook();
    // Drawn at the start under the look's hook-title switch; empty counts as none, and with
    // the switch on the writer's hook for the script is drawn then.
    std::optional<std::string> hookTitle{};
};

// The caption lines of spoken sentences: each sentence spread over its span (sentences and
// spans paired in order, the longer list's extra ones dropped), six words a line, eight in
// 16:9.
std::vector<Cue> scriptCues(const std::vector<std::string>& sentences,
                            const std::vector<std::pair<double, double>>& spans,
                            captions::VideoAspect aspect);

// Speaks the script's sentences (status "Recording the voice-over…", progress 0 to 0.3),
// times six words per caption line over each sentence's voice (eight in 16:9), marks key
// words when the look asks for them, and renders the video 0.6 s longer than the voice
// (status "Rendering video…", progress 0.3 to 1). Named after the title, else the first 40
// characters of the script. Pictures that do not load are left out. With the look's hook
// switch on and no hook given, the writer's hook for the script (else its first sentence)
// is drawn. Returns the one video.
// Throws KestrovaError ("Write a script first." for a script without a sentence) or
// Cancelled; nothing stays under the result's name then, and no temporary file.
std::vector<std::filesystem::path> textToVideo(const TextToVideoRequest& request,
                                               Reporter& reporter);

} // namespace kestrova::pipelines
