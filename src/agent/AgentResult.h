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
};

} // namespace kestrova::agent
