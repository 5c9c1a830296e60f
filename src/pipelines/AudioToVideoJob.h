#pragma once
// Audio to Video: a podcast, voice note or song put on a moving waveform over the theme's
// background, with an optional cover picture, title and captions from the speech, rendered
// as one MP4 named after the recording.

#include "captions/CaptionStyle.h"
#include "captions/RenderJob.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"
#include "language/Transcript.h"
#include "pipelines/TextToVideoJob.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct AudioToVideoOptions {
    static constexpr ToolRecord record{"audio_to_video",
                                       ToolID::audioToVideo,
                                       "Audio to video",
                                       "Podcast or voice note to video",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::sound,
                                       4};
    static constexpr TextOption title{TextToVideoOptions::title.name, "Shown in the video."};
    static constexpr OptionalFileOption cover{"cover_image", "Optional cover photo."};
    static constexpr ChoiceOption<captions::VideoAspect> aspect{
        OptionNames::aspect, "Format", captions::VideoAspect::Square, VideoChoices::aspects,
        "Default square."};
    static constexpr ChoiceOption<std::size_t> theme{OptionNames::theme, "", 0,
                                                     VideoChoices::themes, "Default sunset."};
    static constexpr std::array<Choice<captions::WaveStyle>, 3> waves{{
        {"bars", "Bars", captions::WaveStyle::Bars},
        {"line", "Wave line", captions::WaveStyle::Line},
        {"circle", "Circle around the cover", captions::WaveStyle::Circle},
    }};
    static constexpr ChoiceOption<captions::WaveStyle> wave{
        "waveform", "Waveform", captions::WaveStyle::Bars, waves, "Default bars."};
    static constexpr BoolOption addCaptions{OptionNames::captions, "Add captions from the speech",
                                            true, "Captions from the speech. Default true."};
    // Word-by-word karaoke captions in the middle of the frame.
    static captions::CaptionLook baseLook();
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, title, cover, CommonOptions::language, aspect, theme,
                        wave, addCaptions, CommonOptions::liteLook);
    }
};

struct AudioToVideoRequest {
    std::filesystem::path file;                   // the recording, audio or video
    std::optional<std::filesystem::path> cover{}; // none, or one that fails to load: no cover
    std::string title{};                          // drawn; empty draws nothing
    captions::VideoAspect aspect = AudioToVideoOptions::aspect.initial;
    captions::VideoTheme theme = VideoChoices::theme(AudioToVideoOptions::theme.initial);
    std::optional<SpeechLanguage> captionLanguage{}; // spoken language; none: no captions
    captions::WaveStyle wave = AudioToVideoOptions::wave.initial;
    captions::CaptionLook look = AudioToVideoOptions::baseLook();
};

// The caption lines of a recording's transcript: at most 24 characters (42 in 16:9), 3 s
// and the usual largest gap of 0.9 s each.
std::vector<Cue> captionCues(const Transcript& transcript, captions::VideoAspect aspect);

// Reads the sound (status "Reading audio…", progress 0 to 0.1), transcribes it into caption
// lines of 24 characters (42 in 16:9) and at most 3 s when a language is given (0.1 to
// 0.35), measures its loudness per frame, and renders a video exactly as long as the sound
// (status "Rendering video…", 0.35 to 1), named "<base> video.mp4" by the output rule.
// Returns the one video. Throws KestrovaError (the reader's, the recogniser's, "The sound is
// shorter than one video frame.") or Cancelled; nothing stays under the result's name then,
// and no temporary file.
std::vector<std::filesystem::path> audioToVideo(const AudioToVideoRequest& request,
                                                Reporter& reporter);

} // namespace kestrova::pipelines
