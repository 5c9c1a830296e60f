/*
 * Exercises finding, checking, running and signing in to the Claude command-line tool with small
 * shell scripts in its place. The lookup is steered through the stored path, HOME, PATH and SHELL,
 * which must be set before the call that reads them. The terminal tests hand their work to a
 * Workers object and follow it through files that the fake terminal leaves beside itself.
 */
#include "FakeClaude.h"

#include "core/Settings.h"
#include "language/AIWriter.h"
#include "language/ClaudeLink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace kestrova;
namespace fs = std::filesystem;

namespace {

// One round of check: what the fake prints for its version and its sign-in state, and the status
// that must follow.
struct LinkCheckCase {
    std::string version;
    std::string auth;
    ClaudeLink::Status expected; // tool paths filled in below
};

TEST(ClaudeLink, CheckNeedsAVersionAndReadsTheSignIn) {
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    const fs::path tool = fake.tool();
    // The version decides whether the tool counts as installed, and it is cut before the space in
    // "2.1.3 (Claude Code)". Only a JSON false for loggedIn means signed out: unreadable text and
    // the string "false" both leave the tool Ready.
    const std::vector<LinkCheckCase> cases{
        {"2.1.3 (Claude Code)", "{\"loggedIn\": true}", ClaudeLink::Ready{tool, "2.1.3"}},
        {"2.1.3", "{\"loggedIn\": false, \"authMethod\": \"none\"}", ClaudeLink::SignedOut{tool}},
        {"2.1.3", "Not JSON", ClaudeLink::Ready{tool, "2.1.3"}},
        {"2.1.3", "{\"loggedIn\": \"false\"}", ClaudeLink::Ready{tool, "2.1.3"}},
        {"", "{\"loggedIn\": true}", ClaudeLink::NotInstalled{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + " / " + c.auth);
        fake.version(c.version);
        fake.authStatus(c.auth);
        EXPECT_EQ(ClaudeLink::check(), c.expected);
    }
    // The fake still exists, but neither the stored path nor PATH leads to it now.
    Settings::setString(Settings::kClaudePath, "/nonexistent/claude");
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(ClaudeLink::check(), ClaudeLink::Status(ClaudeLink::NotInstalled{}));
}

TEST(ClaudeLink, LocateOrder) {
    test::FakeClaude onPath;
    // A chosen path that is not executable is skipped; PATH is the fallback.
    test::ScratchDir dir;
    test::writeFile(dir / "claude", "#!/bin/sh\n");
    Settings::setString(Settings::kClaudePath, (dir / "claude").string());
    EXPECT_EQ(ClaudeLink::locate(), onPath.tool());

    // An install under the home folder comes before PATH.
    const fs::path home = std::getenv("HOME");
    fs::create_directories(home / ".local/bin");
    // copy_file carries the permissions over, so the copy is executable; a file made by writeFile
    // alone would be skipped like the chosen one above.
    fs::copy_file(onPath.tool(), home / ".local/bin/claude");
    EXPECT_EQ(ClaudeLink::locate(), home / ".local/bin/claude");

    // The chosen path wins over everything; a tool of another name keeps our environment.
    fs::copy_file(onPath.tool(), dir / "my-claude");
    Settings::setString(Settings::kClaudePath, (dir / "my-claude").string());
    EXPECT_EQ(ClaudeLink::locate(), dir / "my-claude");
    // Must run before the removal and be the first lookup in the process, since the path found
    // here is the one that later calls return.
    EXPECT_EQ(AIWriter::claude(), dir / "my-claude");
    fs::remove(dir / "my-claude");
    EXPECT_EQ(AIWriter::claude(), dir / "my-claude") << "looked up once per process";
}

TEST(ClaudeLink, LoginShellAnswersOnlyAnAbsolutePath) {
    test::ScratchDir dir;
    const fs::path shell = dir / "shell";
    // The script ignores its arguments and prints a greeting, a marker, the alias, a blank line, a
    // second marker and a goodbye. Only the text between the markers is the answer, trimmed.
    test::writeFile(shell, "#!/bin/sh\necho 'Good morning'\necho __VX__\necho \"alias claude='npx "
                           "claude'\"\necho\necho __VX__\necho bye\n");
    fs::permissions(shell, fs::perms::owner_all);
    ::setenv("SHELL", shell.c_str(), 1);
    ::setenv("PATH", "/usr/bin:/bin", 1);
    EXPECT_EQ(ClaudeLink::shell("command -v claude"), "alias claude='npx claude'");
    // The shell did answer, but an alias is not an absolute path, so it is not taken as the tool.
    EXPECT_EQ(ClaudeLink::locate(), std::nullopt);

    test::writeFile(shell, "#!/bin/sh\necho __VX__ only one marker\n");
    // Without a closing marker there is no answer, even though the shell printed something.
    EXPECT_EQ(ClaudeLink::shell("true"), std::nullopt);
}

// An empty string means the command succeeded and printed nothing; nullopt means there is no
// usable output. A failing exit code discards text already printed, and a tool that cannot be
// started gives the same nullopt.
TEST(ClaudeLink, RunGivesTrimmedOutputOrNothing) {
    EXPECT_EQ(ClaudeLink::run("/bin/sh", {"-c", "printf '  hi\\n\\n'"}), "hi");
    EXPECT_EQ(ClaudeLink::run("/bin/sh", {"-c", "true"}), "");
    EXPECT_EQ(ClaudeLink::run("/bin/sh", {"-c", "echo text; exit 1"}), std::nullopt);
    // Octal 377 is the byte 0xFF, which never occurs in UTF-8.
    EXPECT_EQ(ClaudeLink::run("/bin/sh", {"-c", "printf '\\377'"}), std::nullopt);
    EXPECT_EQ(ClaudeLink::run("/bin/sh", {"-c", "sleep 5"}, std::chrono::milliseconds(200)),
              std::nullopt);
    EXPECT_EQ(ClaudeLink::run("/nonexistent/tool", {}), std::nullopt);
}

TEST(ClaudeLink, InstallAdviceShowsTheCommandToRun) {
    EXPECT_EQ(ClaudeLink::installAdvice(),
              "To install Claude Code, open a terminal and run: curl -fsSL "
              "https://claude.ai/install.sh | bash");
}

} // namespace

TEST(ClaudeLink, ScriptsQuotePaths) {
    // Inside single quotes a quote cannot be escaped, so the word is closed, \' is added and the
    // word is opened again: o'neil becomes o'\''neil.
    EXPECT_EQ(ClaudeLink::signInScript("/home/o'neil/my tools/claude"),
              "'/home/o'\\''neil/my tools/claude' auth login");
    // The command goes into the script as it stands, so a path in it must already be quoted, as
    // signInScript does.
    const std::string script = ClaudeLink::terminalScript("'x' auth login", "Sign in to Claude");
    EXPECT_EQ(script, "#!/bin/bash -l\nclear\necho 'Kestrova: Sign in to Claude'\necho\n'x' auth "
                      "login\necho\necho 'Done. You can close this window and go back to "
                      "Kestrova.'");
    // The quoted word reads back as the same text in a real shell.
    const std::string tricky = "a'b $(touch /tmp/nope) \"c\"";
    // Word splitting, a substitution that ran or a lost quote would each change what printf gets.
    // The text has no blanks at its ends, so the trimming in run does not affect the comparison.
    EXPECT_EQ(ClaudeLink::run("/bin/sh", {"-c", "printf %s " + ClaudeLink::shellQuoted(tricky)}),
              tricky);
}

TEST(ClaudeLink, TerminalScriptsGoIntoAFreshPrivateFolder) {
    test::ScratchDir bin;
    // Writes its arguments one per line to a temporary name and then renames it, so the loop below
    // cannot find a half-written file.
    test::writeFile(bin / "x-terminal-emulator",
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                    "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
    fs::permissions(bin / "x-terminal-emulator", fs::perms::owner_all);
    ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);

    // Declared after bin and therefore destroyed first, so the terminals are done with before the
    // folder holding their script goes.
    Workers terminals;
    const fs::path first = ClaudeLink::openInTerminal("true", "Sign in to Claude", terminals);
    const fs::path second = ClaudeLink::openInTerminal("true", "Sign in to Claude", terminals);
    EXPECT_NE(first.parent_path(), second.parent_path());
    // Masking with perms::all leaves the nine permission bits, which must be exactly 0700.
    EXPECT_EQ(fs::status(first.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(test::readFile(first), ClaudeLink::terminalScript("true", "Sign in to Claude"));
    // Waits up to 200 × 20 ms, or 4 seconds, for the first terminal to report.
    for (int i = 0; i < 200 && !fs::exists(bin / "opened"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string opened = test::readFile(bin / "opened");
    // Both terminals write the same file in no fixed order, so either script path may be found in
    // it.
    EXPECT_TRUE(opened == "-e\n" + first.string() + "\n" ||
                opened == "-e\n" + second.string() + "\n")
        << opened;
}

TEST(ClaudeLink, ATerminalStillOpenClosesWithItsOwner) {
    test::ScratchDir bin;
    // The trap is set before "opened" appears, so a TERM sent after that is caught. A shell runs a
    // trap only once its foreground command ends; the 0.05 second sleeps keep that delay short.
    test::writeFile(bin / "x-terminal-emulator",
                    "#!/bin/sh\ndir=\"$(dirname \"$0\")\"\n"
                    "trap 'touch \"$dir/closed\"; exit 0' TERM\n"
                    "touch \"$dir/opened\"\nwhile :; do sleep 0.05; done\n");
    fs::permissions(bin / "x-terminal-emulator", fs::perms::owner_all);
    ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
    {
        Workers owner;
        ClaudeLink::openInTerminal("true", "Sign in to Claude", owner);
        // Leaving the block before the script has set its trap would end it without a "closed"
        // file.
        for (int i = 0; i < 500 && !fs::exists(bin / "opened"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(fs::exists(bin / "opened"));
    }
    // Checked at once, without polling: the Workers destructor must have ended the terminal and
    // waited for it.
    EXPECT_TRUE(fs::exists(bin / "closed"));
}
