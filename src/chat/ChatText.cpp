// The chat's texts: what a step works on, a tool result's text and saved files, the sentence
// for a failure, token counts and a turn's closing note.
#include "ChatModel.h"
#include "ChatShared.h"

#include "language/Text.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::chat {

using namespace shared;

namespace {

constexpr const char* kDot = " \u00b7 ";

// The last `count` characters (code points) of UTF-8 text.
std::string lastCharacters(const std::string& text, size_t count) {
    size_t start = text.size();
    size_t seen = 0;
    while (start > 0 && seen < count) {
        --start;
        // Continuation bytes of UTF-8 have the form 10xxxxxx and are not counted, so the cut falls
        // on the first byte of a character. For "aé" and a count of 1, the loop passes A9
        // uncounted, counts C3 and returns "é" whole.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
            ++seen;
        }
    }
    return text.substr(start);
}

} // namespace

std::string ChatModel::closingNote(std::chrono::duration<double> took, bool calledTools,
                                   int64_t tokens) {
    // Rounded before it is split, so 59.6 seconds become 60 and read "1 min 0 s", never "60 s";
    // 125 seconds read "2 min 5 s".
    const auto seconds = static_cast<int64_t>(std::round(took.count()));
    std::string summary;
    if (calledTools) {
        summary =
            "Done in " +
            (seconds > 59 ? std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60)
                          : std::to_string(seconds)) +
            " s";
    }
    // Without tool calls the sentence starts here and gets the capital "Used". With neither tool
    // calls nor tokens the result stays empty, and finished() then adds no note.
    if (tokens >= 1) {
        summary += summary.empty() ? "Used " : std::string(kDot) + "used ";
        summary += ChatModel::tokens(tokens) + " tokens of your Claude plan";
    }
    return summary.empty() ? summary : summary + ".";
}

std::string ChatModel::detail(const json& input) {
    if (const auto file = string(input, "file")) {
        return fs::path(*file).filename().string();
    }
    // A list with anything but strings in it is passed over as a whole, which makes the get below
    // valid. all_of also holds for an empty list, which gives "0 files".
    if (const json& files = member(input, "files");
        files.is_array() &&
        std::all_of(files.begin(), files.end(), [](const json& f) { return f.is_string(); })) {
        if (files.size() == 1) {
            return fs::path(files[0].get<std::string>()).filename().string();
        }
        return std::to_string(files.size()) + " files";
    }
    // The order is the priority: the first key with a non-empty string wins, cut to 60 characters.
    for (const char* key : {"topic", "name", "title"}) {
        if (const auto text = string(input, key); text && !text->empty()) {
            return Text::firstCharacters(*text, 60);
        }
    }
    return "";
}

std::string ChatModel::textOf(const json& content) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    std::string text;
    // A flag rather than a test for empty text, so an empty first piece still gets its line break:
    // "" and "a" give "\na".
    bool first = true;
    if (content.is_array()) {
        for (const json& block : content) {
            if (const auto piece = string(block, "text")) {
                text += (first ? "" : "\n") + *piece;
                first = false;
            }
        }
    }
    return text;
}

std::vector<OutputFile> ChatModel::outputs(const std::string& text) {
    std::vector<OutputFile> files;
    std::error_code error;
    // The path is tried without its facts first, then joined with them again. "Plan — final.pdf"
    // split at its dash is thus still found under its full name, and then has no facts. Relative
    // paths and missing files are dropped, and the error_code overload reports a failed look as
    // false instead of throwing.
    for (const agent::SavedFile& saved : agent::AgentResult::parseSaved(text)) {
        // A line the tool did not write may lack the facts while its name holds the dash.
        const fs::path whole = saved.facts.empty()
                                   ? saved.path
                                   : fs::path(saved.path.string() + " \u2014 " + saved.facts);
        if (saved.path.is_absolute() && fs::is_regular_file(saved.path, error)) {
            files.push_back({saved.path, saved.facts});
        } else if (whole.is_absolute() && fs::is_regular_file(whole, error)) {
            files.push_back({whole, ""});
        }
    }
    return files;
}

std::string ChatModel::friendly(const std::string& error) {
    switch (ClaudeLink::classify(error)) {
    case ClaudeLink::Failure::signIn:
        return "Claude Code isn't signed in. Use Sign in to Claude above, then try again.";
    case ClaudeLink::Failure::limit:
        return "Your Claude plan's usage limit is reached for now. Try again later.";
    case ClaudeLink::Failure::network:
        return "Claude Code couldn't reach Claude. Check the internet connection and try again.";
    case ClaudeLink::Failure::other:
        break;
    }
    // For a failure of no known kind the text itself is shown, shortened from the front so that
    // its end survives.
    return lastCharacters(error, 400);
}

std::string ChatModel::tokens(int64_t count) {
    if (count < 1000) {
        return std::to_string(count);
    }
    // Rounds to the nearest thousand: 1499 gives "1k" and 1500 gives "2k".
    return std::to_string(static_cast<int64_t>(std::round(double(count) / 1000.0))) + "k";
}

} // namespace kestrova::chat
