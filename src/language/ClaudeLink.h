#pragma once
// The link to the person's own Claude Code (the `claude` command-line tool): finding it,
// checking that it runs and is signed in, short runs of it and of the login shell, and the
// environment every Claude Code child gets. Every call blocks the calling thread (up to 6 s
// for the shell, 10 s per tool run); none shows anything to the person.

#include "core/Workers.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrova::ClaudeLink {

struct SignedOut {
    std::filesystem::path tool;
    bool operator==(const SignedOut&) const = default;
};
struct Ready {
    std::filesystem::path tool;
    std::string version;
    bool operator==(const Ready&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct NotInstalled {
    bool operator==(const NotInstalled&) const = default;
};
using Status = std::variant<SignedOut, Ready, Checking, NotInstalled>;

// The vendor's install command, shown for the person to run in a terminal of their own.
// Kestrova never runs it.
inline constexpr const char* kInstallCommand = "curl -fsSL https://claude.ai/install.sh | bash";
std::string installAdvice();

// What a failure text of Claude Code is about, for the sentence shown to the person.
enum class Failure { signIn, limit, network, other };
Failure classify(const std::string& error);

// The tool: the "claudePath" setting when it names an executable file, else the first
// executable among the usual install places under the home folder and /usr/local/bin, else
// `claude` on PATH, else what the login shell's `command -v claude` names (an absolute path
// only). Keeps nothing.
std::optional<std::filesystem::path> locate();

// NotInstalled when no tool is found or it cannot print its version; SignedOut when
// `claude auth status` reports "loggedIn": false; else Ready. Never Checking.
Status check();

// Runs `executable` with `arguments` (stdin and stderr on the null device) and gives its
// trimmed standard output; none when it cannot start, passes `timeout` (it is stopped),
// exits non-zero (unless `anyExit`) or prints text that is not UTF-8. A tool named "claude" runs
// with environment(); anything else with this program's own.
std::optional<std::string> run(const std::filesystem::path& executable,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10),
                               bool anyExit = false);

// `command` run by the login shell ($SHELL when it is executable, else /bin/sh) as
// "-ilc"; gives the trimmed text between two markers, so banners of start-up files are
// ignored. None when the markers are missing or nothing stands between them.
std::optional<std::string> shell(const std::string& command);

// This program's environment with PATH taken from the login shell and CLAUDECODE removed;
// built once per process.
const std::map<std::string, std::string>& environment();
// The same as "NAME=value" entries for Process::Options::environment.
std::vector<std::string> environmentEntries();

// Other agent command-line tools: command and display name, in table order.
struct Agent {
    const char* command;
    const char* name;
};
inline constexpr Agent kOtherAgents[] = {{"codex", "Codex"},
                                         {"gemini", "Gemini CLI"},
                                         {"cursor-agent", "Cursor Agent"},
                                         {"opencode", "opencode"},
                                         {"goose", "Goose"},
                                         {"amp", "Amp"},
                                         {"qwen", "Qwen Code"},
                                         {"copilot", "GitHub Copilot CLI"}};
// The display names of the other agents the login shell finds, in table order.
std::vector<std::string> installedOtherAgents();

// `text` as one single-quoted shell word ("it's" gives 'it'\''s').
std::string shellQuoted(const std::string& text);
// The sign-in command for `tool`, its path quoted.
std::string signInScript(const std::filesystem::path& tool);
// The text of a terminal script: a banner with `title`, the script, and a closing line.
std::string terminalScript(const std::string& script, const std::string& title);
// Writes the terminal script into a fresh private folder (exclusive create, owner only) and
// opens it in the desktop's terminal (x-terminal-emulator), waited for on a thread of
// `owner`: destroying the owner closes a terminal still open. Returns the script's path.
// Throws KestrovaError when it cannot be written, no terminal is installed or no thread
// can start; nothing is left behind then.
std::filesystem::path openInTerminal(const std::string& script, const std::string& title,
                                     Workers& owner);

// The chat's working folder ($XDG_DATA_HOME/Kestrova/Claude chat), created if missing.
std::filesystem::path workFolder();

} // namespace kestrova::ClaudeLink
