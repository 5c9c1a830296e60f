#pragma once
// One tool the agent server offers: its texts, the JSON schema of its arguments and the
// body that does the work. Tool tables are built once and shared between threads; several
// calls may run one body at the same time.

#include "core/ToolOptions.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace kestrova {
class Reporter;
}

namespace kestrova::agent {

class Args;
struct AgentResult;

struct AgentTool {
    // The tool's record; null only for tables a test makes up.
    const ToolRecord* record = nullptr;
    std::string name;
    std::string title;
    std::string description;
    nlohmann::json properties = nlohmann::json::object();
    std::vector<std::string> required;
    bool readOnly = false;
    // Throws KestrovaError (shown to the agent as an error result) or Cancelled.
    std::function<AgentResult(const Args&, Reporter&)> run;

    // The tool object of the "tools/list" answer, built anew on each call.
    nlohmann::json definition() const;
};

// The records of `tools`, in their order; a made-up tool without one is left out.
std::vector<const ToolRecord*> recordsOf(const std::vector<AgentTool>& tools);

// Builders of the JSON-schema fragments the tool tables publish for each argument. The
// schemas are for the client only: the bodies validate through Args.
namespace S {
nlohmann::json string(const std::string& description, const std::vector<std::string>& values = {});
nlohmann::json number(const std::string& description, std::optional<double> min = std::nullopt,
                      std::optional<double> max = std::nullopt);
nlohmann::json integer(const std::string& description, std::optional<int64_t> min = std::nullopt,
                       std::optional<int64_t> max = std::nullopt);
nlohmann::json boolean(const std::string& description);
nlohmann::json time(const std::string& description);
nlohmann::json files(const std::string& description);
nlohmann::json strings(const std::string& description, const std::vector<std::string>& values = {});
nlohmann::json ranges(const std::string& description);
// The names of `choices`, in their order.
template <typename T> std::vector<std::string> choiceNames(std::span<const Choice<T>> choices) {
    std::vector<std::string> result;
    for (const Choice<T>& choice : choices) {
        result.emplace_back(choice.name);
    }
    return result;
}
// The fragment of an option of a request's table: its help, range or choices.
nlohmann::json of(const NumberOption& option);
nlohmann::json of(const IntegerOption& option);
nlohmann::json of(const BoolOption& option);
template <typename T> nlohmann::json of(const ChoiceOption<T>& option) {
    return string(std::string(option.help), choiceNames(option.choices));
}
nlohmann::json of(const FloorNumberOption& option);
nlohmann::json of(const TextOption& option);
nlohmann::json of(const RequiredTextOption& option);
nlohmann::json of(const TimeOption& option);
nlohmann::json of(const FileOption& option);
nlohmann::json of(const OptionalFileOption& option);
nlohmann::json of(const FilesOption& option);
nlohmann::json of(const ListOption& option);
nlohmann::json of(const RangesOption& option);
nlohmann::json of(const LanguageOption& option);
nlohmann::json of(const MomentsOption& option);
nlohmann::json of(const TimesOption& option);
template <typename T> nlohmann::json of(const SetOption<T>& option) {
    return strings(std::string(option.help), choiceNames(option.choices));
}

// What a tool's arguments publish: the properties and the names a call must pass.
struct Schema {
    nlohmann::json properties = nlohmann::json::object();
    std::vector<std::string> required;
};
// Adds one option to a schema; the voice and the caption look add several properties.
template <typename O> void add(Schema& schema, const O& option) {
    schema.properties[std::string(option.name)] = of(option);
    constexpr bool always = std::is_same_v<O, FileOption> || std::is_same_v<O, FilesOption> ||
                            std::is_same_v<O, RequiredTextOption>;
    bool required = always;
    if constexpr (requires { option.required; }) {
        required = option.required;
    }
    if (required) {
        schema.required.emplace_back(option.name);
    }
}
void add(Schema& schema, const NumberArgument& argument);
void add(Schema& schema, const VoiceOption& option);
void add(Schema& schema, const LookOption& option);
// The schema of a tool's argument list (its options struct's arguments()), in list order.
template <typename... O> Schema schema(const std::tuple<const O&...>& options) {
    Schema result;
    std::apply([&result](const auto&... option) { (add(result, option), ...); }, options);
    return result;
}
} // namespace S

// A tool of an options struct that has a `record` and an `arguments()` list.
template <typename Options>
AgentTool toolOf(std::string description, std::function<AgentResult(const Args&, Reporter&)> run,
                 bool readOnly = false) {
    S::Schema schema = S::schema(Options::arguments());
    return AgentTool{.record = &Options::record,
                     .name = std::string(Options::record.name),
                     .title = std::string(Options::record.title),
                     .description = std::move(description),
                     .properties = std::move(schema.properties),
                     .required = std::move(schema.required),
                     .readOnly = readOnly,
                     .run = std::move(run)};
}

} // namespace kestrova::agent
