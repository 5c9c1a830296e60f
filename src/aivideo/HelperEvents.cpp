/*
 * Turns one line of helper output into a typed event without throwing on malformed JSON. The line
 * is parsed first, then the "event" name selects which keys are read, through small lookups that
 * check a value's type before converting it. An event starts as Kind::Other and gets its real kind
 * only once its required keys have been found, so a partly filled event is not mistaken for a
 * complete one.
 */
#include "HelperEvents.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace kestrova::VideoModel {
namespace {

using Json = nlohmann::json;
using Kind = HelperEvent::Kind;

// An integer member that fits an int (3.0 is a number, not an integer).
std::optional<int> integer(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    // Read as 64 bits and compared before narrowing: 3000000000 is above the int maximum of
    // 2147483647 and is refused, not wrapped to a negative number.
    const auto value = found->get<int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(value);
}

std::optional<std::string> string(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Accepts integers as well as fractions, so both 3 and 3.0 give 3.0. A missing or non-numeric
// value gives 0, which a caller cannot tell from a real 0.
double number(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

HelperEvent read(const Json& object) {
    HelperEvent event;
    const std::string name = string(object, "event").value_or("");
    if (name == "check") {
        event.kind = Kind::Check;
        event.torch = string(object, "torch").value_or("");
        event.diffusers = string(object, "diffusers").value_or("");
        event.transformers = string(object, "transformers").value_or("");
        const auto gpu = object.find("gpu");
        event.gpu = gpu != object.end() && gpu->is_boolean() && gpu->get<bool>();
    } else if (name == "stage") {
        event.text = string(object, "text");
        // The text is the whole content of a stage event, so without it there is nothing to show.
        event.kind = event.text ? Kind::Stage : Kind::Other;
    } else if (name == "encoded") {
        const auto index = integer(object, "index");
        const auto count = integer(object, "count");
        if (index && count) {
            event.kind = Kind::Encoded;
            event.index = *index;
            event.count = *count;
        }
    } else if (name == "step") {
        const auto scene = integer(object, "scene");
        const auto step = integer(object, "step");
        const auto steps = integer(object, "steps");
        // Progress divides by the steps: a shot without any says nothing.
        if (scene && step && steps && *steps > 0) {
            event.kind = Kind::Step;
            event.scene = *scene;
            event.step = *step;
            event.steps = *steps;
            event.seconds = number(object, "seconds");
        }
    } else if (name == "scene_done") {
        // Only the id is required, as it names the shot's frame folder. A missing scene becomes -1
        // because 0 is a valid shot index.
        if (const auto id = string(object, "id")) {
            event.kind = Kind::SceneDone;
            event.id = *id;
            event.scene = integer(object, "scene").value_or(-1);
            event.frames = integer(object, "frames").value_or(0);
            event.seconds = number(object, "seconds");
        }
    } else if (name == "done") {
        event.kind = Kind::Done;
    } else if (name == "error") {
        event.kind = Kind::Error;
        event.text = string(object, "text");
        event.detail = string(object, "detail").value_or("");
    }
    return event;
}

} // namespace

std::optional<HelperEvent> parseHelperLine(std::string_view line) {
    // The last argument turns parse exceptions off: broken text comes back as a discarded value.
    // Valid JSON such as 42 or [1] passes the parser and is refused by the object test.
    const Json object = Json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        return std::nullopt;
    }
    return read(object);
}

} // namespace kestrova::VideoModel
