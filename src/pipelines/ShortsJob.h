#pragma once
// Shorts: the best moments of a talking video (or the person's own) cut out as vertical
// 9:16 videos with burned-in captions, an optional hook title and a picture that follows
// the speaker, plus a Markdown file with a title, caption and hashtags per short. Run on a
// worker thread.

#include "captions/CaptionStyle.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"
#include "language/Transcript.h"
#include "pipelines/ClipPicks.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::pipelines {

// The moments worth a short, for review: the transcription fills 0 to 0.7 of the bar; up to
// `count` + 2 candidates (with the writer's hook lines when `hooks`), sorted by start.
// Throws the transcription's errors or Cancelled.
std::vector<pipelines::Clip> shortsPlan(const std::filesystem::path& video,
                                        const SpeechLanguage& language, int count, double length,
                                        bool hooks, Reporter& reporter);

// The caption lines of one short: the words wholly inside `range`, timed from its start,
// cut into lines of at most 24 characters and 2.2 s with a new line after 0.5 s of silence.
std::vector<Cue> shortCaptions(const std::vector<Word>& words, const SecondsRange& range);

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct ShortsOptions {
    static constexpr ToolRecord record{"make_shorts",
                                       ToolID::shortsMaker,
                                       "Make shorts",
                                       "Shorts, Reels or TikToks from a video",
                                       " (Kestrova picks the moments)",
                                       ToolFamily::ai,
                                       RouteLine::shorts,
                                       1};
    static constexpr IntegerOption count{OptionNames::count,
                                         "Number of shorts",
                                         3,
                                         1,
                                         10,
                                         "How many, when the AI picks. Default 3."};
    static constexpr IntegerOption length{
        "length", "Length", 30, 10, 90, "Seconds each, when the AI picks. Default 30."};
    static constexpr BoolOption follow{"follow_face", "Keep the speaker in frame (face tracking)",
                                       true, "Keep the speaker in frame. Default true."};
    static constexpr BoolOption aiHooks{
        "ai_hooks", "AI picks the best moments and writes a hook title", true,
        "When the AI picks: also write a hook title for each. Default true."};
    static constexpr BoolOption metadata{
        "metadata", "Titles, captions and hashtags for each Short", true,
        "Also save a file with a title, caption and hashtags per short. Default true."};
    static constexpr MomentsOption moments{
        "moments", "Only when the person gave exact times: [{\"start\": 12.5, \"end\": 41, "
                   "\"hook\": \"their title\"}]. Otherwise leave out and Kestrova picks."};
    // Bold word-by-word captions in the middle of the frame, key words marked.
    static captions::CaptionLook baseLook();
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language, moments, count, length,
                        follow, aiHooks, metadata, CommonOptions::look);
    }
};

// A moment the person chose: seconds in the video and an optional hook line.
struct ShortMoment {
    SecondsRange range;
    std::optional<std::string> hook;
};

struct ShortsRequest {
    std::filesystem::path file; // already readable by the media layer
    SpeechLanguage language{"en-US"};
    int count = int(ShortsOptions::count.initial);
    double length = double(ShortsOptions::length.initial);
    captions::CaptionLook look = ShortsOptions::baseLook();
    bool follow = ShortsOptions::follow.initial;
    bool hooks = ShortsOptions::aiHooks.initial; // hook titles on screen (and written by AI)
    bool metadata = ShortsOptions::metadata.initial;
    // The person's moments; none: the job picks. Given (even empty), every one is a short.
    std::optional<std::vector<ShortMoment>> moments;
};

// Transcribes the video (0 to 0.3 of the bar), picks the moments, renders the shorts a few
// at once ("Making short i of n…" as each starts; their mean fills 0.3 to 0.95) and writes
// "<base> shorts titles.md" when asked. Returns the shorts in time order, then the titles
// file. Throws KestrovaError or Cancelled; nothing this call wrote stays then, but for the
// shorts before a failing one, which stay and are named in its sentence.
std::vector<std::filesystem::path> makeShorts(const ShortsRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
