#pragma once
// What a tool body gives back: the text (and saved files) the agent reads.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::agent {

struct AgentImage {
    std::vector<uint8_t> data;
    std::string mime;
};

// One line of the saved-files answer.
struct SavedFile {
    std::filesystem::path path;
    std::string facts;
    bool operator==(const SavedFile&) const = default;
};

struct AgentResult {
    std::string text;
    std::optional<AgentImage> image;

    // The "tools/call" result object: {"content": [...], "isError": false}.
    nlohmann::json json() const;

    // The saved-files answer: the note (when not empty), "Saved N file(s):" and one
    // "• <path> — <facts>" line per file; with `inlineText` the contents of its .md and
    // .txt files follow, each cut to `limit` user-perceived characters. Never throws.
    static AgentResult saved(const std::vector<std::filesystem::path>& files,
                             const std::optional<std::string>& note, bool inlineText = false,
                             int limit = 6000);
    // The files of the first "Saved N file(s):" block in `text`, as saved() writes it: at most
    // N bullet lines right under the heading, each split at its last " — " (the facts never
    // hold one; a line without it is all path). Nothing else in the text (notes, inlined
    // files) adds a file.
    static std::vector<SavedFile> parseSaved(const std::string& text);
};

} // namespace kestrova::agent
