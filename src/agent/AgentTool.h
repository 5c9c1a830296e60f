#pragma once
// One tool the agent server offers: its texts, the JSON schema of its arguments and the
// body that does the work. Tool tables are built once and shared between threads; several
// calls may run one body at the same time.

#include "core/Option.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
class Reporter;
}

namespace kestrova::agent {

class Args;
struct AgentResult;

struct AgentTool {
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
nlohmann::json files(const std::string& description = "Paths of the input files.");
nlohmann::json strings(const std::string& description, const std::vector<std::string>& values = {});
nlohmann::json ranges(const std::string& description);
const nlohmann::json& file();
// The fragment of an option of a request's table: its help, range or choices.
nlohmann::json of(const NumberOption& option);
nlohmann::json of(const IntegerOption& option);
nlohmann::json of(const BoolOption& option);
template <typename T> nlohmann::json of(const ChoiceOption<T>& option) {
    std::vector<std::string> names;
    for (const Choice<T>& choice : option.choices) {
        names.emplace_back(choice.name);
    }
    return string(std::string(option.help), names);
}
// The properties of a tool over several files or one: "files" (or "file") first, then `options`.
nlohmann::json withFiles(const nlohmann::json& options,
                         const std::string& description = "Paths of the input files.");
nlohmann::json withFile(const nlohmann::json& options);
// The properties object of several options, each under its agent name.
template <typename... O> nlohmann::json props(const O&... options) {
    nlohmann::json object = nlohmann::json::object();
    ((object[std::string(options.name)] = of(options)), ...);
    return object;
}
const nlohmann::json& language();
} // namespace S

} // namespace kestrova::agent
