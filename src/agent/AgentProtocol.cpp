/*
 * Turns one line of JSON-RPC text into calls and sends the answers through the wire. A line passes
 * a blank check, a depth check and the parser, in that order, before each request in it is
 * dispatched by method name. Beside the parsed value, a second walk over the raw text finds how a
 * numeric id was written, and that spelling travels with the answer. The walk relies on the
 * earlier checks, so it follows only the shape of the text.
 */
#include "AgentProtocol.h"

#include "language/Text.h"

#include <cmath>

namespace kestrova::agent {

using nlohmann::json;

namespace {

// Codes from JSON-RPC 2.0. The invalid-request code is used only when an id could be recovered
// from a line the parser gave up on; without one the answer is a parse error.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;

// Wider than JSON's own blanks: a line of form feeds or vertical tabs is dropped in silence too,
// not answered with a parse error.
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

// Just the four blanks JSON allows between tokens.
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
        // Steps over the escaped character, so an escaped quote does not end the string: for
        // "a\"b" starting at 0 the closing quote is at 5 and the result is 6.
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
                // The position is already past the string, so the step at the end of the loop must
                // not run. Brackets inside strings are never counted.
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
    // A number, true, false or null runs up to a comma, closing bracket, blank or the end of the
    // text. A token of no length, as when a comma stands where a value belongs, counts as no
    // value.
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
            // Cuts off both quotes: for "id" at 0 the string ends at 4, leaving 2 characters from
            // 1. Escapes in a key are not decoded.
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
    // Keeps the number as the client wrote it, since parsing can change its form: 1.50 becomes the
    // double 1.5, and an integer too long for 64 bits loses digits. The text is copied because the
    // line does not outlive the request.
    if (value.is_number() && !text.empty() &&
        (text.front() == '-' || (text.front() >= '0' && text.front() <= '9'))) {
        id.numberText = std::string(text);
    }
    return id;
}

} // namespace

const AgentTool* ToolTable::find(std::string_view name) const {
    for (const AgentTool& tool : tools()) {
        if (tool.name == name) {
            return &tool;
        }
    }
    return nullptr;
}

const std::vector<std::string>& AgentProtocol::protocolVersions() {
    // Newest first: the front entry is what initialize offers a client that asks for an unknown
    // version.
    static const std::vector<std::string> versions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                      "2024-11-05"};
    return versions;
}

AgentProtocol::AgentProtocol(ToolTable table, Wire& wire, std::string version, ServerLimits limits)
    : m_table(std::move(table)), m_wire(wire), m_limits(limits), m_version(std::move(version)) {}

AgentProtocol::~AgentProtocol() = default;

void AgentProtocol::handle(std::string_view line) {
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
    // Checked in full before anything is dispatched, so a batch with one element that is not an
    // object is dropped whole, without an answer, and never half run.
    for (const json& element : value) {
        if (!element.is_object()) {
            return;
        }
    }
    const auto elements = parts(line);
    for (size_t i = 0; i < value.size(); ++i) {
        // Pairs each parsed element with its raw text by position. With no text the request still
        // runs, only without the original spelling of a numeric id.
        dispatch(value[i], i < elements.size() ? elements[i].second : std::string_view());
    }
}

void AgentProtocol::refuseLine() {
    error({}, kParseError, "Parse error");
}

// The parser threw, so there is no value to take the id from and it is read from the raw text.
// {"id":7,"x":1e999} is answered under id 7; when the id itself is 1e999, or the line is a batch,
// no usable id is found and a plain parse error goes out.
void AgentProtocol::refuse(std::string_view line) {
    const std::string_view text = idText(line);
    const json id = json::parse(text.begin(), text.end(), nullptr, false);
    if (id.is_string() || (id.is_number() && std::isfinite(id.get<double>()))) {
        error(requestId(id, text), kInvalidRequest, "A number in this request is out of range.");
        return;
    }
    error({}, kParseError, "Parse error");
}

void AgentProtocol::dispatch(const json& message, std::string_view text) {
    const auto methodIt = message.find("method");
    if (methodIt == message.end() || !methodIt->is_string()) {
        return;
    }
    const std::string& method = methodIt->get_ref<const std::string&>();
    const auto paramsIt = message.find("params");
    const json params =
        paramsIt != message.end() && paramsIt->is_object() ? *paramsIt : json::object();
    const auto idIt = message.find("id");
    // No id, or a null one, makes this a notification: it gets no answer, even for a method known
    // below, and only a cancellation has an effect.
    if (idIt == message.end() || idIt->is_null()) {
        if (method == "notifications/cancelled" && params.contains("requestId")) {
            cancelled(params["requestId"]);
        }
        return;
    }
    const RequestId id = requestId(*idIt, idText(text));
    if (method == "initialize") {
        const auto asked = params.find("protocolVersion");
        std::string version = protocolVersions().front();
        for (const std::string& known : protocolVersions()) {
            // A known version is echoed, so "2025-03-26" gets itself; a missing, unknown or
            // non-string one leaves the newest.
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
        // The table never changes while the server runs.
        if (!m_listed) {
            json tools = json::array();
            for (const AgentTool& tool : m_table.tools()) {
                tools.push_back(tool.definition());
            }
            m_listed = json{{"tools", std::move(tools)}};
        }
        reply(id, *m_listed);
    } else if (method == "tools/call") {
        call(id, params);
    } else if (method == "resources/list") {
        // Empty lists, here and for templates and prompts, give a client that asks anyway a normal
        // result instead of an unknown-method error.
        reply(id, {{"resources", json::array()}});
    } else if (method == "resources/templates/list") {
        reply(id, {{"resourceTemplates", json::array()}});
    } else if (method == "prompts/list") {
        reply(id, {{"prompts", json::array()}});
    } else {
        error(id, kMethodNotFound, "Method not found: " + Text::excerpt(method));
    }
}

void AgentProtocol::reply(const RequestId& id, json result) {
    m_wire.send({{"jsonrpc", "2.0"}, {"id", id.value}, {"result", std::move(result)}},
                id.numberText);
}

void AgentProtocol::error(const RequestId& id, int code, std::string message) {
    m_wire.send({{"jsonrpc", "2.0"},
                 {"id", id.value},
                 {"error", {{"code", code}, {"message", std::move(message)}}}},
                id.numberText);
}

} // namespace kestrova::agent
