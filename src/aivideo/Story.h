#pragma once
// The scenes of an AI video and how they are planned: the scene record, the style presets,
// the example ideas, the scene count for a length, the planning request to the AI writer
// and the parser of its answer, the shot prompt of a scene, and whether the local video
// model is needed at all. No state; any thread.

#include "core/RunContext.h"
#include "language/LLM.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::AIVideo {

struct StoryScene {
    std::string id;        // a UUID in its upper-case string form; names the scene's shot
    std::string narration; // the sentence the narrator speaks
    std::string visual;    // what the camera shows, in English
    std::optional<std::filesystem::path> media; // the person's own clip or picture
    bool withCharacter = true;                  // the main character is named in the shot prompt
    int64_t seed = 1;                           // the model's seed, 1 … 999999

    // A new scene: a new id and a new random seed.
    static StoryScene make(std::string narration, std::string visual);
    bool operator==(const StoryScene&) const = default;
};

// A new shot seed, 1 … 999999, uniformly drawn.
int64_t randomSeed();

// The record as the keys "id", "narration", "visual", "media" (only when present),
// "withCharacter" and "seed", in JSON text.
std::string toJson(const StoryScene& scene);
// Reads toJson's text. None when a key is missing or of another type, or when the id is
// not a UUID (it will name a folder).
std::optional<StoryScene> sceneFromJson(std::string_view json);

struct Style {
    std::string_view id;   // the chip's label, also the name given to the writer
    std::string_view tags; // added to the end of every shot prompt
    bool operator==(const Style&) const = default;
};

inline constexpr std::array<Style, 6> kStyles{{
    {"Cinematic", "cinematic shot, dramatic lighting, shallow depth of field, rich colors"},
    {"Realistic", "photorealistic, natural light, high detail, documentary footage"},
    {"Anime", "anime style, vibrant colors, clean line art, cel shading"},
    {"3D cartoon", "3D animated cartoon, soft lighting, expressive, smooth shading"},
    {"Watercolor", "watercolor illustration, soft edges, painterly, paper texture"},
    {"Claymation", "claymation, stop-motion animation, handmade clay figures"},
}};

inline constexpr std::array<std::string_view, 4> kExamples{
    "A cat astronaut's first day on the Moon", "How coffee travels from the farm to your cup",
    "A little robot learns to paint", "3 surprising facts about octopuses"};

// Scenes of about 4.5 s for a video of `seconds`: rounded, at least 3.
int sceneCount(int seconds);

// The model's prompt for a scene's shot: the visual, the character when wanted and not
// already named, and the style's tags, joined with ". ".
std::string shotPrompt(std::string_view visual, std::string_view character, const Style& style,
                       bool withCharacter);

struct ParsedPlan {
    std::string title;                                       // may be empty
    std::vector<std::pair<std::string, std::string>> scenes; // (sentence, shot); shot may be ""
};

// Reads the writer's answer: a "Title:" line and "1. Say: … | See: …" lines, with bold
// markers, other list markers, "Scene 1:" numbers, any letter case and a "See:" on the line
// after its "Say:" accepted.
ParsedPlan parsePlan(std::string_view answer);

struct Plan {
    std::string title;
    std::vector<StoryScene> scenes; // at least two
};

// Asks the AI writer for a title and about seconds ÷ 4.5 scenes (retried once, warmer, when
// it plans too few). A language the writer can't produce is refused before asking. Throws
// KestrovaError (the writer's failures pass through) or Cancelled.
Plan plan(std::string_view idea, std::string_view character, const Style& style, int seconds,
          std::string_view language, const RunContext& context = {},
          LLM::OnDeviceModel& model = LLM::systemModel());

// Whether any scene lacks media of its own, so the local model must make a shot.
bool needsModel(const std::vector<StoryScene>& scenes);

} // namespace kestrova::AIVideo
