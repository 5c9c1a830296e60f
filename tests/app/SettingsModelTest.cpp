/*
 * Tests the model behind the settings page: how folders are shown, how the saving options read
 * back, which texts connect Claude to this program, and what happens when the AI writer is
 * changed. The stored settings outlive a single test, so those cases use a fixture that removes
 * the keys first. The prompts for the writer are passed in as callbacks, which lets a table of
 * cases play the person's answers and count the questions.
 */
#include "app/SettingsModel.h"

#include "core/Output.h"
#include "core/Settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>

#include <vector>

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

// Starts each test with none of these keys stored. They are removed, not set to defaults, because
// a missing key is itself a case under test. A test that stores another key must add it to this
// list, or its value leaks into later tests.
class StoredSettings : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key :
             {Settings::kSaveNextToOriginal, Settings::kOutputFolder, Settings::kRevealWhenDone,
              Settings::kAutoCheckUpdates, Settings::kAiWriter, Settings::kClaudeConsent}) {
            Settings::remove(key);
        }
    }
};

TEST(HomeDisplay, ReplacesOnlyALeadingHomeFolder) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // The home folder must match whole path components at the start: "/home/bobby/x" merely shares
    // letters with "/home/bob" and stays as it is. A slash at the end of home makes no difference.
    // A home of "/" or "" shortens nothing, since otherwise every absolute path would gain a "~".
    const Case cases[] = {
        {"/home/bob/Downloads/Kestrova", "/home/bob", "~/Downloads/Kestrova"},
        {"/home/bob", "/home/bob", "~"},
        {"/home/bob/x", "/home/bob/", "~/x"},
        {"/home/bobby/x", "/home/bob", "/home/bobby/x"},
        {"/srv/home/bob/x", "/home/bob", "/srv/home/bob/x"},
        {"/home/bob/home/bob", "/home/bob", "~/home/bob"},
        {"/media/films", "/home/bob", "/media/films"},
        {"/anything", "/", "/anything"},
        {"/anything", "", "/anything"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with home " + c.home);
        EXPECT_EQ(homeDisplay(c.path, c.home).toStdString(), c.shown);
    }
}

TEST_F(StoredSettings, DefaultsWithNoKeysStored) {
    const SavingSettings saving = readSaving();
    EXPECT_FALSE(saving.nextToOriginal);
    EXPECT_EQ(saving.folder, homeDisplay(QString::fromStdString(Prefs::defaultFolder().string()),
                                         QDir::homePath()));
    EXPECT_FALSE(saving.hasChosenFolder);
    EXPECT_FALSE(saving.revealWhenDone);
    // The one switch here that is on when nothing is stored.
    EXPECT_TRUE(saving.autoCheckUpdates);
}

TEST_F(StoredSettings, ResetKeepsTheKeyEmptyAndShowsTheDefaultFolderAgain) {
    // Built under the real home folder, because readSaving() shortens against that one.
    chooseOutputFolder(fs::path(QDir::homePath().toStdString()) / "Videos" / "Out");
    SavingSettings saving = readSaving();
    EXPECT_TRUE(saving.hasChosenFolder);
    EXPECT_EQ(saving.folder, "~/Videos/Out");

    chooseOutputFolder("/media/films");
    EXPECT_EQ(readSaving().folder, "/media/films");

    resetOutputFolder();
    // A reset stores an empty string and does not remove the key. readSaving() must therefore
    // treat "" like a missing key: no chosen folder, and the default one on show.
    EXPECT_EQ(Settings::stringValue(Settings::kOutputFolder), std::optional<std::string>(""));
    saving = readSaving();
    EXPECT_FALSE(saving.hasChosenFolder);
    EXPECT_EQ(saving.folder, homeDisplay(QString::fromStdString(Prefs::defaultFolder().string()),
                                         QDir::homePath()));
}

TEST(AgentTexts, CommandLineQuotesThePathAsOneShellWord) {
    struct Case {
        const char* path;
        const char* line;
    };
    // A plain path stays bare; one with special characters goes in single quotes, where the shell
    // expands nothing, so "$(...)", backquotes and "*" stay literal. An apostrophe cannot stand
    // inside single quotes: for "bob's" the quote is closed, an escaped apostrophe added and the
    // quote opened again, giving 'bob'\''s'.
    const Case cases[] = {
        {"/usr/bin/kestrova", "claude mcp add --scope user kestrova -- /usr/bin/kestrova --mcp"},
        {"/opt/My Apps/kestrova",
         "claude mcp add --scope user kestrova -- '/opt/My Apps/kestrova' --mcp"},
        {"/opt/bob's/kestrova",
         "claude mcp add --scope user kestrova -- '/opt/bob'\\''s/kestrova' --mcp"},
        {"/opt/$(rm -rf ~)/`id`/k",
         "claude mcp add --scope user kestrova -- '/opt/$(rm -rf ~)/`id`/k' --mcp"},
        {"/opt/a\"b\\c;d&e|f",
         "claude mcp add --scope user kestrova -- '/opt/a\"b\\c;d&e|f' --mcp"},
        {"/opt/new\nline", "claude mcp add --scope user kestrova -- '/opt/new\nline' --mcp"},
        {"/opt/*?[x]", "claude mcp add --scope user kestrova -- '/opt/*?[x]' --mcp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(claudeCommandLine(c.path), c.line);
    }
}

TEST(AgentTexts, ServerEntryKeepsAnyPathInsideItsJsonString) {
    EXPECT_EQ(mcpEntry("/usr/bin/kestrova"),
              R"("kestrova": { "command": "/usr/bin/kestrova", "args": ["--mcp"] })");
    // Each path holds something that plain joining could break. The one with quotes and a comma
    // would end its string early and add a member "x" if it were not escaped; the tab, newline and
    // control byte are not allowed raw in a JSON string.
    for (const std::string& path : std::vector<std::string>{
             "/opt/My Apps/kestrova", "/opt/a\"b/k", "/opt/back\\slash/k", "/opt/\", \"x\": \"y",
             std::string("/opt/tab\there/new\nline/\x01/k"), "/opt/$x/`id`/k"}) {
        SCOPED_TRACE(path);
        const std::string entry = mcpEntry(path);
        EXPECT_EQ(entry.find('\n'), std::string::npos); // one line
        // mcpEntry() gives one member of an object, not a whole document, so braces are added
        // before parsing.
        const auto parsed = nlohmann::json::parse("{" + entry + "}");
        ASSERT_EQ(parsed.size(), 1u);
        const auto& server = parsed.at("kestrova");
        // Together with the size check above, this catches a path that broke out of its string and
        // added members.
        ASSERT_EQ(server.size(), 2u);
        EXPECT_EQ(server.at("command"), path);
        EXPECT_EQ(server.at("args"), nlohmann::json::array({"--mcp"}));
    }
}

TEST(AgentTexts, ExecutableIsTheRunningProgram) {
    EXPECT_EQ(executablePath(), fs::path(QCoreApplication::applicationFilePath().toStdString()));
}

// One row of the table: the stored state, the choice and the person's answers first, then the
// settings and the number of prompts expected afterwards.
struct WriterCase {
    const char* name;
    std::optional<std::string> stored; // none: the key is missing
    bool consented;
    std::string chosen;
    // Decides what the lookup answers: a path or nothing.
    bool claudeFound;
    // The reply to the consent dialog; it has no effect in rows where the dialog never opens.
    bool accept;
    // expected
    std::string writer;
    bool consentAfter;
    int lookups;
    int notInstalledAlerts;
    int consentDialogs;
};

TEST_F(StoredSettings, ChoosingTheWriter) {
    // Only a switch to Claude from another writer starts a lookup. Not found leads to the alert,
    // found leads to the dialog, and the writer changes only on acceptance. Earlier consent does
    // not skip the dialog, and cancelling does not take that consent back.
    const WriterCase cases[] = {
        {"apple to apple", "apple", false, "apple", true, true, "apple", false, 0, 0, 0},
        {"claude to apple asks nothing", "claude", true, "apple", true, true, "apple", true, 0, 0,
         0},
        {"claude again asks nothing", "claude", false, "claude", false, false, "claude", false, 0,
         0, 0},
        {"no key, Claude missing", std::nullopt, false, "claude", false, true, "apple", false, 1, 1,
         0},
        {"Claude found and accepted", "apple", false, "claude", true, true, "claude", true, 1, 0,
         1},
        {"Claude found and cancelled", "apple", false, "claude", true, false, "apple", false, 1, 0,
         1},
        {"asked even after consent", "apple", true, "claude", true, false, "apple", true, 1, 0, 1},
        {"unknown stored value counts as another engine", "other", false, "claude", true, true,
         "claude", true, 1, 0, 1},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture does this once per test, but all rows run inside one test, so the keys are
        // cleared by hand to keep rows apart.
        SetUp();
        if (c.stored) {
            Settings::setString(Settings::kAiWriter, *c.stored);
        }
        Settings::setBool(Settings::kClaudeConsent, c.consented);
        int lookups = 0;
        int alerts = 0;
        int dialogs = 0;
        WriterPrompts prompts;
        // Answers at once, inside the call, so chooseWriter() has finished its work by the time
        // the checks below run.
        prompts.findClaude = [&](std::function<void(std::optional<fs::path>)> answer) {
            ++lookups;
            answer(c.claudeFound ? std::optional<fs::path>("/usr/local/bin/claude") : std::nullopt);
        };
        prompts.notInstalled = [&] { ++alerts; };
        prompts.confirmClaude = [&] {
            ++dialogs;
            // The consent is stored only after the person accepts.
            EXPECT_EQ(Settings::boolValue(Settings::kClaudeConsent), c.consented);
            return c.accept;
        };
        chooseWriter(c.chosen, prompts);
        // With no key stored this reads the default, which is how the row without a key ends at
        // "apple".
        EXPECT_EQ(Settings::stringOrDefault(Settings::kAiWriter), c.writer);
        EXPECT_EQ(Settings::boolValue(Settings::kClaudeConsent), c.consentAfter);
        EXPECT_EQ(lookups, c.lookups);
        EXPECT_EQ(alerts, c.notInstalledAlerts);
        EXPECT_EQ(dialogs, c.consentDialogs);
    }
}

} // namespace
} // namespace kestrova::app
