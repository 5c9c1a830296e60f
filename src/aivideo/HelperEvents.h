#pragma once
// The video model helper's event lines: one JSON object per line on its standard output.
// A line that is not a JSON object is noise from a library and gives no event; an event of
// a known kind whose keys are missing, of another type or out of range (a step event with
// no steps) is read as Kind::Other, which every reader ignores.

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::VideoModel {

struct HelperEvent {
    enum class Kind { Other = 0, Check, Stage, Encoded, Step, SceneDone, Done, Error };
    Kind kind = Kind::Other;

    // Stage: the status sentence. Error: its message, absent when "text" is not a string.
    std::optional<std::string> text;
    // Error: the end of the helper's traceback, for the log.
    std::string detail;

    // Check: the runtime's library versions and whether it can use the GPU.
    std::string torch, diffusers, transformers;
    bool gpu = false;

    // Encoded: text `index` (1-based) of `count`.
    int index = 0;
    int count = 0;

    // Step: step `step` (1-based) of `steps` of shot `scene` (0-based) finished `seconds`
    // after the shot started. SceneDone: shot `scene` (`id`) left `frames` frames.
    int scene = 0;
    int step = 0;
    int steps = 0;
    double seconds = 0;
    std::string id;
    int frames = 0;
};

// The event on one output line; none for a line that is not a JSON object.
std::optional<HelperEvent> parseHelperLine(std::string_view line);

} // namespace kestrova::VideoModel
