/*
 * Checks how the stored setting picks the writing engine, how language codes turn into English
 * names, and which other agents count as installed. The agent lookup is fed with tiny executable
 * scripts in a scratch folder that is put first on PATH before the question is asked.
 */
#include "FakeClaude.h"

#include "core/Settings.h"
#include "language/AIWriter.h"
#include "language/ClaudeLink.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(AIWriter, EngineSettingAndNames) {
    const std::vector<std::pair<std::string, AIWriter::Engine>> settings{
        {"claude", AIWriter::Engine::Claude},
        {"Claude", AIWriter::Engine::Apple},
        {"gpt", AIWriter::Engine::Apple},
        {"apple", AIWriter::Engine::Apple}};
    // Has to come before the loop, which stores values: this is the answer without a choice.
    EXPECT_EQ(AIWriter::engine(), AIWriter::Engine::Apple);
    // The match is exact, case included, and any other text here falls back to Apple.
    for (const auto& [stored, engine] : settings) {
        Settings::setString(Settings::kAiWriter, stored);
        EXPECT_EQ(AIWriter::engine(), engine) << stored;
    }
    const std::vector<std::pair<std::string, std::string>> names{
        {"zh-Hans", "Chinese (Simplified)"},
        {"or", "Odia"},
        {"as", "Assamese"},
        {"sw", "Swahili"},
        {"qqq", "qqq"},
        {"", ""}};
    // A code without a name comes back unchanged.
    for (const auto& [code, name] : names) {
        EXPECT_EQ(AIWriter::name(code), name) << code;
    }
}

TEST(AIWriter, OtherAgentsInTableOrder) {
    test::FakeClaude fake; // its login shell runs commands with /bin/sh
    test::ScratchDir bin;
    for (const char* tool : {"goose", "codex"}) {
        test::writeFile(bin / tool, "#!/bin/sh\n");
        std::filesystem::permissions(bin / tool, std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
    // Goose was created first, so the order does not come from the folder.
    EXPECT_EQ(ClaudeLink::installedOtherAgents(), (std::vector<std::string>{"Codex", "Goose"}));
}
