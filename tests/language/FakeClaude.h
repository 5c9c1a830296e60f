#pragma once
// A fake `claude` for tests: a small script in a scratch folder that records each run's
// argv, standard input, environment and working folder, and replays prepared answers
// (answer.<n> for the n-th run, else answer). A fake login shell runs commands with
// /bin/sh after printing a banner. The scratch folder goes first on PATH.

#include "TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test {

class FakeClaude {
public:
    FakeClaude();
    const std::filesystem::path& tool() const { return m_tool; }
    // The answer of run `n` (from 1), or of every run without its own.
    void answer(const std::string& text, int n = 0);
    void exitCode(int code);
    void version(const std::string& text);
    void authStatus(const std::string& text);
    // After the answer, waits for an interrupt and then prints `text` and exits.
    void untilInterrupted(const std::string& text);
    // A run waits for its interrupt.
    bool waiting() const;
    // Sleeps this many seconds before answering.
    void delay(int seconds);
    // Forgets the runs and answers so far.
    void reset();
    int runs() const;
    std::vector<std::string> argv(int n) const;
    std::string input(int n) const;
    std::string environment(int n) const;
    std::string workingFolder(int n) const;

private:
    ScratchDir m_dir;
    std::filesystem::path m_tool;
};

} // namespace kestrova::test
