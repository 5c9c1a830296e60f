#include "AgentServer.h"

#include "AgentResult.h"
#include "AgentTools.h"
#include "Args.h"
#include "Progress.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Reporter.h"

#include <cmath>
#include <memory>
#include <stop_token>

namespace kestrova::agent {

using nlohmann::json;

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Counts brackets outside strings, so a deeply nested line is refused before the parser
// and the serialiser recurse into it.
bool nestedDeeperThan(std::string_view line, size_t limit) {
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : line) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
        ++at;
    }
    return at;
}

// Past the string whose quote is at `at`; npos when it never ends.
size_t skipString(std::string_view text, size_t at) {
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        }
    }
    return std::string_view::npos;
}

// Past the JSON value that starts at `at`; npos when there is none. Only the shape is
// followed (strings, brackets, scalar tokens): the parser has judged the text already.
size_t skipValue(std::string_view text, size_t at) {
    if (at >= text.size()) {
        return std::string_view::npos;
    }
    if (text[at] == '"') {
        return skipString(text, at);
    }
    if (text[at] == '{' || text[at] == '[') {
        size_t depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                at = skipString(text, at);
                if (at == std::string_view::npos) {
                    return at;
                }
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return at + 1;
            }
            ++at;
        }
        return std::string_view::npos;
    }
    const size_t end = text.find_first_of(",]} \t\r\n", at);
    return end == at ? std::string_view::npos : std::min(end, text.size());
}

// The texts of the members of the object or the elements of the array that `text` holds:
// (key, value) with an empty key for elements. Empty when the text is neither.
std::vector<std::pair<std::string_view, std::string_view>> parts(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> found;
    size_t at = skipBlanks(text, 0);
    if (at >= text.size() || (text[at] != '{' && text[at] != '[')) {
        return {};
    }
    const bool object = text[at] == '{';
    at = skipBlanks(text, at + 1);
    while (at < text.size() && text[at] != (object ? '}' : ']')) {
        std::string_view key;
        if (object) {
            const size_t keyEnd = text[at] == '"' ? skipString(text, at) : std::string_view::npos;
            if (keyEnd == std::string_view::npos) {
                return {};
            }
            key = text.substr(at + 1, keyEnd - at - 2);
            at = skipBlanks(text, keyEnd);
            if (at >= text.size() || text[at] != ':') {
                return {};
            }
            at = skipBlanks(text, at + 1);
        }
        const size_t end = skipValue(text, at);
        if (end == std::string_view::npos) {
            return {};
        }
        found.emplace_back(key, text.substr(at, end - at));
        at = skipBlanks(text, end);
        if (at < text.size() && text[at] == ',') {
            at = skipBlanks(text, at + 1);
        }
    }
    return found;
}

// The text of the object's last member "id" (the one the parser keeps); empty when none.
std::string_view idText(std::string_view object) {
    std::string_view found;
    for (const auto& [key, value] : parts(object)) {
        if (key == "id") {
            found = value;
        }
    }
    return found;
}

RequestId requestId(const json& value, std::string_view text) {
    RequestId id{value};
    if (value.is_number() && !text.empty() &&
        (text.front() == '-' || (text.front() >= '0' && text.front() <= '9'))) {
        id.numberText = std::string(text);
    }
    return id;
}

json errorResult(const std::string& text) {
    return {{"content", json::array({{{"type", "text"}, {"text", text}}})}, {"isError", true}};
}

} // namespace

ToolTable ToolTable::standard() {
    return {AgentTools::all, [] { return AgentTools::instructions(); }};
}

const AgentTool* ToolTable::find(std::string_view name) const {
    for (const AgentTool& tool : tools()) {
        if (tool.name == name) {
            return &tool;
        }
    }
    return nullptr;
}

const std::vector<std::string>& AgentServer::protocolVersions() {
    static const std::vector<std::string> versions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                      "2024-11-05"};
    return versions;
}

AgentServer::AgentServer(ToolTable table, Wire& wire, std::string version, ServerLimits limits)
    : m_table(std::move(table)), m_wire(wire), m_version(std::move(version)), m_limits(limits),
      m_jobs(limits.maxRunning) {}

AgentServer::~AgentServer() {
    m_jobs.cancelAll();
}

void AgentServer::handle(std::string_view line) {
    if (isBlank(line)) {
        return;
    }
    if (nestedDeeperThan(line, m_limits.maxDepth)) {
        error({}, kParseError, "Parse error");
        return;
    }
    json value;
    try {
        value = json::parse(line.begin(), line.end());
    } catch (const json::out_of_range&) {
        refuse(line);
        return;
    } catch (const json::exception&) {
        error({}, kParseError, "Parse error");
        return;
    }
    if (value.is_null() || value.is_primitive()) {
        error({}, kParseError, "Parse error");
        return;
    }
    if (value.is_object()) {
        dispatch(value, line);
        return;
    }
    for (const json& element : value) {
        if (!element.is_object()) {
            return;
        }
    }
    const auto elements = parts(line);
    for (size_t i = 0; i < value.size(); ++i) {
        dispatch(value[i], i < elements.size() ? elements[i].second : std::string_view());
    }
}

void AgentServer::refuseLine() {
    error({}, kParseError, "Parse error");
}

void AgentServer::refuse(std::string_view line) {
    const std::string_view text = idText(line);
    const json id = json::parse(text.begin(), text.end(), nullptr, false);
    if (id.is_string() || (id.is_number() && std::isfinite(id.get<double>()))) {
        error(requestId(id, text), kInvalidRequest, "A number in this request is out of range.");
        return;
    }
    error({}, kParseError, "Parse error");
}

void AgentServer::dispatch(const json& message, std::string_view text) {
    const auto methodIt = message.find("method");
    if (methodIt == message.end() || !methodIt->is_string()) {
        return;
    }
    const std::string& method = methodIt->get_ref<const std::string&>();
    const auto paramsIt = message.find("params");
    const json params =
        paramsIt != message.end() && paramsIt->is_object() ? *paramsIt : json::object();
    const auto idIt = message.find("id");
    if (idIt == message.end() || idIt->is_null()) {
        if (method == "notifications/cancelled" && params.contains("requestId")) {
            m_jobs.cancel(Jobs::key(params["requestId"]));
        }
        return;
    }
    const RequestId id = requestId(*idIt, idText(text));
    if (method == "initialize") {
        const auto asked = params.find("protocolVersion");
        std::string version = protocolVersions().front();
        for (const std::string& known : protocolVersions()) {
            if (asked != params.end() && *asked == known) {
                version = known;
            }
        }
        reply(id, {{"protocolVersion", version},
                   {"capabilities", {{"tools", {{"listChanged", false}}}}},
                   {"serverInfo",
                    {{"name", "kestrova"}, {"title", "Kestrova"}, {"version", m_version}}},
                   {"instructions", m_table.instructions ? m_table.instructions() : ""}});
    } else if (method == "ping" || method == "logging/setLevel") {
        reply(id, json::object());
    } else if (method == "tools/list") {
        json tools = json::array();
        for (const AgentTool& tool : m_table.tools()) {
            tools.push_back(tool.definition());
        }
        reply(id, {{"tools", std::move(tools)}});
    } else if (method == "tools/call") {
        call(id, params);
    } else if (method == "resources/list") {
        reply(id, {{"resources", json::array()}});
    } else if (method == "resources/templates/list") {
        reply(id, {{"resourceTemplates", json::array()}});
    } else if (method == "prompts/list") {
        reply(id, {{"prompts", json::array()}});
    } else {
        error(id, kMethodNotFound, "Method not found: " + method);
    }
}

void AgentServer::call(const RequestId& id, const json& params) {
    const auto name = params.find("name");
    const bool hasName = name != params.end() && name->is_string();
    const AgentTool* tool = hasName ? m_table.find(name->get_ref<const std::string&>()) : nullptr;
    if (!tool) {
        error(id, kInvalidParams,
              "Unknown tool: " + (hasName ? name->get_ref<const std::string&>() : "?"));
        return;
    }
    const auto arguments = params.find("arguments");
    std::optional<json> token;
    if (const auto meta = params.find("_meta"); meta != params.end() && meta->is_object()) {
        if (const auto t = meta->find("progressToken"); t != meta->end()) {
            token = *t;
        }
    }
    std::string key = Jobs::key(id.value);
    std::stop_source stop;
    if (!m_jobs.begin(key, stop)) {
        error(id, kInvalidRequest, "A call with this id is still running.");
        return;
    }
    try {
        m_calls.start([this, tool, id, key, stop, token = std::move(token),
                       args = arguments != params.end() && arguments->is_object()
                                  ? *arguments
                                  : json::object()](std::stop_token end) mutable {
            std::stop_callback cancel(end, [stop]() mutable { stop.request_stop(); });
            runCall(*tool, std::move(args), std::move(token), id, key, stop);
        });
    } catch (const KestrovaError&) {
        // start() logged why.
        m_jobs.finish(key);
        reply(id, errorResult("Kestrova couldn't start this call. Try again."));
        m_jobs.settle();
    }
}

void AgentServer::runCall(const AgentTool& tool, json arguments, std::optional<json> token,
                          RequestId id, std::string key, std::stop_source stop) {
    // Shared with the reporter, which a tool may keep past its return.
    auto progress =
        std::make_shared<Progress>(std::move(token), [this](const json& m) { m_wire.send(m); });
    const bool slot = m_jobs.acquireSlot(stop.get_token());
    std::optional<json> result;
    try {
        if (!slot) {
            throw Cancelled();
        }
        RunContext context{stop.get_token(), std::nullopt};
        const Args args(std::move(arguments));
        context.folderOverride = args.outputFolder();
        const auto reporter = Reporter::make(
            [progress](std::optional<double> fraction, std::optional<std::string> text) {
                progress->update(fraction, std::move(text));
            },
            context);
        result = tool.run(args, *reporter).json();
    } catch (const Cancelled&) {
    } catch (...) {
        result = errorResult(displayText(std::current_exception()));
    }
    if (slot) {
        m_jobs.releaseSlot();
    }
    m_jobs.finish(key);
    if (result && !stop.stop_requested()) {
        reply(id, std::move(*result));
    }
    m_jobs.settle();
}

void AgentServer::reply(const RequestId& id, json result) {
    m_wire.send({{"jsonrpc", "2.0"}, {"id", id.value}, {"result", std::move(result)}},
                id.numberText);
}

void AgentServer::error(const RequestId& id, int code, std::string message) {
    m_wire.send({{"jsonrpc", "2.0"},
                 {"id", id.value},
                 {"error", {{"code", code}, {"message", std::move(message)}}}},
                id.numberText);
}

} // namespace kestrova::agent
