#pragma once
// Claude as the AI writer, answered by the fake `claude`; the writer settings go again after.

#include "FakeClaude.h"
#include "core/Settings.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kestrova::test {

struct ClaudeWriting {
    FakeClaude fake;
    ClaudeWriting() {
        Settings::setString(Settings::kClaudePath, fake.tool().string());
        Settings::setString(Settings::kAiWriter, "claude");
    }
    ~ClaudeWriting() {
        Settings::remove(Settings::kAiWriter);
        Settings::remove(Settings::kClaudePath);
    }
    ClaudeWriting(const ClaudeWriting&) = delete;
    ClaudeWriting& operator=(const ClaudeWriting&) = delete;
    // The answer of run `n` (from 1), or of every run without its own.
    void answer(const std::string& text, int n = 0) {
        fake.answer(nlohmann::json{{"result", text}}.dump(), n);
    }
};

} // namespace kestrova::test
