/*
 * Builds the JSON that describes a tool and its arguments to the client. The basic builders in S,
 * such as string() and number(), write the schema fragments; the of() overloads choose a builder
 * for an option type and pass on its help, range or choices. add() files a fragment in a Schema
 * under the option's name and, where a call must pass it, lists the name as required. definition()
 * then wraps the finished properties and the tool's texts in one object.
 */
#include "AgentTool.h"

namespace kestrova::agent {

using nlohmann::json;

json AgentTool::definition() const {
    // Works on a copy, since the tool tables are shared between threads and the tool itself must
    // not change.
    json props = properties;
    if (!readOnly) {
        // A tool that isn't read-only takes an output folder without its table having to list it.
        // AgentServer reads it through Args::outputFolder() before the body runs.
        props[std::string(CommonOptions::outputFolder.name)] = S::of(CommonOptions::outputFolder);
    }
    // With additionalProperties at false, a client that follows the schema can't send a misspelt
    // argument name.
    return json{
        {"name", name},
        {"title", title},
        {"description", description},
        {"inputSchema",
         {{"type", "object"},
          {"properties", props},
          {"required", required},
          {"additionalProperties", false}}},
        {"annotations",
         {{"readOnlyHint", readOnly}, {"destructiveHint", false}, {"openWorldHint", false}}},
    };
}

std::vector<const ToolRecord*> recordsOf(const std::vector<AgentTool>& tools) {
    std::vector<const ToolRecord*> records;
    for (const AgentTool& tool : tools) {
        if (tool.record) {
            records.push_back(tool.record);
        }
    }
    return records;
}

namespace S {

json string(const std::string& description, const std::vector<std::string>& values) {
    json fragment{{"type", "string"}};
    // An empty description or value list leaves its key out; an empty "enum" would allow no value
    // at all.
    if (!description.empty()) {
        fragment["description"] = description;
    }
    if (!values.empty()) {
        fragment["enum"] = values;
    }
    return fragment;
}

json number(const std::string& description, std::optional<double> min, std::optional<double> max) {
    json fragment{{"type", "number"}, {"description", description}};
    // A bound that isn't given leaves its key out, so the schema is open on that side. A bound of
    // 0 is still written, since the test is for presence, not for the value.
    if (min) {
        fragment["minimum"] = *min;
    }
    if (max) {
        fragment["maximum"] = *max;
    }
    return fragment;
}

json integer(const std::string& description, std::optional<int64_t> min,
             std::optional<int64_t> max) {
    json fragment{{"type", "integer"}, {"description", description}};
    if (min) {
        fragment["minimum"] = *min;
    }
    if (max) {
        fragment["maximum"] = *max;
    }
    return fragment;
}

json boolean(const std::string& description) {
    json fragment{{"type", "boolean"}};
    if (!description.empty()) {
        fragment["description"] = description;
    }
    return fragment;
}

json time(const std::string& description) {
    // Both types are published because Args::seconds() reads both: 12.5 as well as "1:05".
    return json{{"type", {"number", "string"}}, {"description", description}};
}

json files(const std::string& description) {
    return json{{"type", "array"},
                {"items", {{"type", "string"}}},
                {"minItems", 1},
                {"description", description}};
}

json strings(const std::string& description, const std::vector<std::string>& values) {
    json items{{"type", "string"}};
    if (!values.empty()) {
        // The choices bind the items, not the list, so they go into the item's schema.
        items["enum"] = values;
    }
    return json{{"type", "array"}, {"items", items}, {"description", description}};
}

json ranges(const std::string& description) {
    // Two nested arrays: the outer one holds the ranges, and each inner one exactly two times,
    // either a number or a text like "1:05".
    return json{{"type", "array"},
                {"description", description + " [[start, end], …] in seconds."},
                {"items",
                 {{"type", "array"},
                  {"minItems", 2},
                  {"maxItems", 2},
                  {"items", {{"type", {"number", "string"}}}}}}};
}

json of(const NumberOption& option) {
    return number(std::string(option.help), option.min, option.max);
}

// Unlike of(NumberOption), which publishes both ends of the range, this leaves the maximum out
// when schemaMax is off, so the client sees only the minimum.
void add(Schema& schema, const NumberArgument& argument) {
    const NumberOption& option = argument.option;
    schema.properties[std::string(option.name)] =
        number(std::string(option.help), option.min,
               argument.schemaMax ? std::optional<double>(option.max) : std::nullopt);
    if (argument.required) {
        schema.required.emplace_back(option.name);
    }
}

json of(const FloorNumberOption& option) {
    return number(std::string(option.help), option.min);
}

json of(const TextOption& option) {
    // Both callbacks are optional and are asked each time the schema is built. Without describe
    // the fixed help is used; without values no choices are published.
    return string(option.describe ? option.describe() : std::string(option.help),
                  option.values ? option.values() : std::vector<std::string>{});
}

json of(const RequiredTextOption& option) {
    return string(std::string(option.help));
}

json of(const TimeOption& option) {
    return time(std::string(option.help));
}

json of(const FileOption& option) {
    return string(std::string(option.help));
}

json of(const OptionalFileOption& option) {
    return string(std::string(option.help));
}

json of(const FilesOption& option) {
    return files(std::string(option.help));
}

json of(const ListOption& option) {
    return strings(std::string(option.help),
                   option.values ? option.values() : std::vector<std::string>{});
}

json of(const RangesOption& option) {
    return ranges(std::string(option.help));
}

json of(const LanguageOption& option) {
    // No "enum" is given: Args::language() also takes names and short forms such as "en", which a
    // list of ids would rule out.
    return string(std::string(option.help));
}

// Each moment is an object that must have a start and an end; its hook may be left out.
json of(const MomentsOption& option) {
    const json time{{"type", {"number", "string"}}};
    return json{{"type", "array"},
                {"description", option.help},
                {"items",
                 {{"type", "object"},
                  {"properties",
                   {{std::string(OptionNames::start), time},
                    {std::string(OptionNames::end), time},
                    {"hook", {{"type", "string"}}}}},
                  {"required", {OptionNames::start, OptionNames::end}}}}};
}

json of(const TimesOption& option) {
    return json{{"type", "array"},
                {"items", {{"type", {"number", "string"}}}},
                {"maxItems", option.maxItems},
                {"description", option.help}};
}

// Adds up to two properties, the voice and its language, the latter only where it has a help text.
// Neither becomes required.
void add(Schema& schema, const VoiceOption& option) {
    schema.properties[std::string(option.name)] = string(std::string(option.help));
    if (!option.languageHelp.empty()) {
        schema.properties[std::string(option.languageName)] =
            string(std::string(option.languageHelp));
    }
}

json of(const IntegerOption& option) {
    return integer(std::string(option.help), option.min, option.max);
}

json of(const BoolOption& option) {
    return boolean(std::string(option.help));
}

} // namespace S

} // namespace kestrova::agent
