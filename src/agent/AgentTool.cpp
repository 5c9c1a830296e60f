#include "AgentTool.h"

namespace kestrova::agent {

using nlohmann::json;

json AgentTool::definition() const {
    json props = properties;
    if (!readOnly) {
        props["output_folder"] =
            S::string("Where to save results. Default: the Kestrova output folder.");
    }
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

namespace S {

json string(const std::string& description, const std::vector<std::string>& values) {
    json fragment{{"type", "string"}};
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
        items["enum"] = values;
    }
    return json{{"type", "array"}, {"items", items}, {"description", description}};
}

json ranges(const std::string& description) {
    return json{{"type", "array"},
                {"description", description + " [[start, end], …] in seconds."},
                {"items",
                 {{"type", "array"},
                  {"minItems", 2},
                  {"maxItems", 2},
                  {"items", {{"type", {"number", "string"}}}}}}};
}

const json& file() {
    static const json fragment =
        string("Path of the input file (absolute, ~ or relative to the current folder).");
    return fragment;
}

json of(const NumberOption& option) {
    return number(std::string(option.help), option.min, option.max);
}

json of(const IntegerOption& option) {
    return integer(std::string(option.help), option.min, option.max);
}

json of(const BoolOption& option) {
    return boolean(std::string(option.help));
}

json withFiles(const json& options, const std::string& description) {
    json props{{"files", files(description)}};
    props.update(options);
    return props;
}

json withFile(const json& options) {
    json props{{"file", file()}};
    props.update(options);
    return props;
}

const json& language() {
    static const json fragment =
        string("Spoken language, e.g. en-US, en-IN, hi-IN, es-ES. Default en-US.");
    return fragment;
}

} // namespace S

} // namespace kestrova::agent
