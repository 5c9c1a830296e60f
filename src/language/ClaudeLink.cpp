/*
 * Finds the `claude` tool, runs it and the login shell for short answers, and opens scripts in a
 * terminal. Tool and shell runs go through run(), which gives an empty optional where a run fails.
 * shell() builds on run() and in turn serves locate(), environment() and installedOtherAgents().
 * environment() keeps its map for the life of the process, and run() hands it only to a program
 * named `claude`, because the shell has to run before that map exists. check() chains locate() and
 * two runs into a status, while openInTerminal() reports failure by throwing.
 */
#include "ClaudeLink.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Process.h"
#include "core/Settings.h"
#include "core/Strings.h"

#include <nlohmann/json.hpp>

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kestrova::ClaudeLink {

std::string installAdvice() {
    return std::string("To install Claude Code, open a terminal and run: ") + kInstallCommand;
}

namespace {

fs::path home() {
    const char* value = std::getenv("HOME");
    return value ? fs::path(value) : fs::path();
}

bool isExecutableFile(const fs::path& path) {
    return Process::findExecutable({path}).has_value();
}

} // namespace

// The first group that matches wins, so a text touching two groups takes the earlier one:
// "Authentication timed out" is signIn, not network. The text is lower-cased first, so a piece
// with a capital letter in it would never match.
Failure classify(const std::string& error) {
    const std::string text = Strings::asciiLower(error);
    const auto hasAny = [&](std::initializer_list<std::string_view> pieces) {
        return std::any_of(pieces.begin(), pieces.end(), [&](std::string_view piece) {
            return text.find(piece) != std::string::npos;
        });
    };
    if (hasAny({"not logged in", "/login", "please log in", "invalid api key", "oauth",
                "authentication"})) {
        return Failure::signIn;
    }
    if (hasAny({"usage limit", "rate limit", "limit reached"})) {
        return Failure::limit;
    }
    if (hasAny({"could not resolve", "network", "enotfound", "timed out"})) {
        return Failure::network;
    }
    return Failure::other;
}

std::optional<fs::path> locate() {
    // A setting that is empty or names no executable file is passed over silently, and the search
    // goes on as if it were absent.
    if (const auto chosen = Settings::stringValue(Settings::kClaudePath);
        chosen && !chosen->empty() && isExecutableFile(*chosen)) {
        return fs::path(*chosen);
    }
    const fs::path h = home();
    std::vector<fs::path> candidates;
    // Without HOME the places under it are left out: joined to an empty path they would turn
    // relative and depend on the working folder.
    if (!h.empty()) {
        for (const char* relative : {".local/bin/claude", ".claude/local/claude"}) {
            candidates.push_back(h / relative);
        }
    }
    candidates.emplace_back("/usr/local/bin/claude");
    if (!h.empty()) {
        for (const char* relative :
             {".npm-global/bin/claude", ".bun/bin/claude", ".volta/bin/claude", "bin/claude"}) {
            candidates.push_back(h / relative);
        }
    }
    if (auto found = Process::findExecutable(candidates)) {
        return found;
    }
    if (auto found = Process::findOnPath("claude")) {
        return found;
    }
    // Reached only when the lookups above find nothing, since it starts a whole login shell.
    // `command -v` can also print an alias definition or a bare function name, hence the test for
    // a leading slash.
    if (const auto answer = shell("command -v claude");
        answer && answer->starts_with('/') && isExecutableFile(*answer)) {
        return fs::path(*answer);
    }
    return std::nullopt;
}

std::optional<std::string> run(const fs::path& executable,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds timeout, bool anyExit) {
    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    bool first = true;
    Process::Options options;
    // The separator goes in front of each line but the first, so "a", "", "b" becomes "a\n\nb" and
    // blank lines inside the output survive.
    options.onStdout = [&](const std::string& line) {
        if (!first) {
            output += '\n';
        }
        first = false;
        output += line;
    };
    options.timeout = timeout;
    // shell() comes through here while environment() is still building its map. Giving the shell
    // that map too would enter the static's initializer a second time from inside itself.
    if (executable.filename() == "claude") {
        options.environment = environmentEntries();
    }
    try {
        const Process::Result result = Process::run(argv, options);
        // `anyExit` forgives only a positive exit code; a run that did not succeed and has code 0
        // or below still gives none.
        if (!result.succeeded() && !(anyExit && result.exitCode > 0)) {
            Log::info("claude link: " + executable.string() + " exited with " +
                      std::to_string(result.exitCode));
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        Log::info(std::string("claude link: ") + error.what());
        return std::nullopt;
    }
    if (!Strings::isValidUtf8(output)) {
        return std::nullopt;
    }
    return Strings::trimmed(output);
}

// The closing echo sets the exit status, so a `command` that fails still passes run() and shows up
// as nothing between the markers. The bare echo before it ends a last line without a line feed,
// such as `printf %s` leaves.
std::optional<std::string> shell(const std::string& command) {
    fs::path program = "/bin/sh";
    if (const char* value = std::getenv("SHELL"); value && isExecutableFile(value)) {
        program = value;
    }
    // The command is the caller's own fixed text, never outside input.
    const auto output = run(program, {"-ilc", "echo __VX__; " + command + "; echo; echo __VX__"},
                            std::chrono::seconds(6));
    if (!output) {
        return std::nullopt;
    }
    // For "hi\n__VX__\n/a/claude\n\n__VX__", `first` is 3, `start` is 9 (the marker has 6
    // characters) and `second` is 21; trimming the piece between them leaves "/a/claude".
    const size_t first = output->find("__VX__");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const size_t start = first + 6;
    const size_t second = output->find("__VX__", start);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    std::string between = Strings::trimmed(output->substr(start, second - start));
    if (between.empty()) {
        return std::nullopt;
    }
    return between;
}

const std::map<std::string, std::string>& environment() {
    // The lambda runs on the first call, which waits for the login shell; other threads arriving
    // meanwhile wait for the same result. Later changes to this process's environment are not
    // picked up.
    static const std::map<std::string, std::string> built = [] {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view text(*entry);
            // Split at the first '=' only, so "A=b=c" gives the name "A" and the value "b=c".
            const size_t equals = text.find('=');
            if (equals != std::string_view::npos) {
                variables[std::string(text.substr(0, equals))] =
                    std::string(text.substr(equals + 1));
            }
        }
        // When the shell gives no answer, the inherited PATH stays in the map.
        if (const auto path = shell("printf %s \"$PATH\""); path && !path->empty()) {
            variables["PATH"] = *path;
        }
        // Set inside a Claude Code session; a child that sees it refuses to start.
        variables.erase("CLAUDECODE");
        return variables;
    }();
    return built;
}

std::vector<std::string> environmentEntries() {
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment()) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

Status check() {
    const auto tool = locate();
    if (!tool) {
        return NotInstalled{};
    }
    const auto printed = run(*tool, {"--version"});
    if (!printed || printed->empty()) {
        // A tool that cannot even print its version would fail every real run.
        Log::warning("claude link: " + tool->string() + " printed no version");
        return NotInstalled{};
    }
    // Keeps the text before the first space: "1.2.3 (tool)" gives "1.2.3". Without a space, find()
    // gives npos and the whole text is kept.
    const std::string version = printed->substr(0, printed->find(' '));
    // Signed out, it prints {"loggedIn": false, …} and exits 1: read the answer either way.
    if (const auto status = run(*tool, {"auth", "status"}, std::chrono::seconds(10), true)) {
        // Parsing without exceptions gives a discarded value for bad JSON, which is not an object.
        // Only an explicit false means signed out; a failed run, unreadable text or a missing
        // field falls through to Ready.
        const auto json = nlohmann::json::parse(*status, nullptr, false);
        if (json.is_object() && json.contains("loggedIn") && json["loggedIn"].is_boolean() &&
            !json["loggedIn"].get<bool>()) {
            return SignedOut{*tool};
        }
    }
    return Ready{*tool, version};
}

std::vector<std::string> installedOtherAgents() {
    // The names go into the shell line unquoted, so each command in the table has to be one plain
    // shell word.
    std::string names;
    for (const Agent& agent : kOtherAgents) {
        names += names.empty() ? "" : " ";
        names += agent.command;
    }
    const auto answer =
        shell("for c in " + names + "; do command -v $c >/dev/null 2>&1 && echo $c; done");
    if (!answer) {
        return {};
    }
    const auto found = Strings::split(*answer, "\n");
    std::vector<std::string> installed;
    for (const Agent& agent : kOtherAgents) {
        // Compares whole lines, so a command counts only if the loop echoed exactly its name.
        // Walking the table rather than the answer keeps the table's order.
        if (std::find(found.begin(), found.end(), agent.command) != found.end()) {
            installed.emplace_back(agent.name);
        }
    }
    return installed;
}

// Inside single quotes the shell treats only the quote itself as special, so each one closes the
// word, adds an escaped quote and opens it again. An empty text gives '', still one word.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string signInScript(const fs::path& tool) {
    return shellQuoted(tool.string()) + " auth login";
}

// `title` is quoted here, but `script` goes in as shell code, so its author must quote paths in
// it, as signInScript() does.
std::string terminalScript(const std::string& script, const std::string& title) {
    return "#!/bin/bash -l\nclear\necho " + shellQuoted("Kestrova: " + title) + "\necho\n" +
           script + "\necho\necho " +
           shellQuoted("Done. You can close this window and go back to Kestrova.");
}

fs::path openInTerminal(const std::string& script, const std::string& title, Workers& owner) {
    const std::string failed = "Kestrova couldn't open a terminal for this.";
    const auto terminal = Process::findOnPath("x-terminal-emulator");
    if (!terminal) {
        throw KestrovaError("Kestrova couldn't find a terminal program. Open a terminal and run: " +
                            script);
    }
    // mkdtemp() writes the chosen name over the X characters in place, so it needs a writable
    // string, which afterwards holds the real folder path.
    std::string folderTemplate = (Output::tempFolder() / "terminal-XXXXXX").string();
    if (!::mkdtemp(folderTemplate.data())) {
        Log::warning(std::string("terminal script folder: ") + std::strerror(errno));
        throw KestrovaError(failed);
    }
    const fs::path file = fs::path(folderTemplate) / "Kestrova.sh";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    const std::string text = terminalScript(script, title);
    // A short write counts as failure too, so a cut-off script is never run.
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // Closed before the terminal starts, because Linux refuses to execute a file that is still
    // open for writing.
    if (fd >= 0) {
        ::close(fd);
    }
    std::error_code ignored;
    if (!written) {
        Log::warning("terminal script: " + file.string() + ": " + std::strerror(errno));
        fs::remove_all(file.parent_path(), ignored);
        throw KestrovaError(failed);
    }
    // The terminal stays open as long as the person needs it, or until the owner goes.
    try {
        // The thread outlives this call, so it owns its copy of `argv`, and errors in it can only
        // be logged. The script stays on disk because the terminal reads it after the return.
        owner.start([argv = std::vector<std::string>{terminal->string(), "-e", file.string()}](
                        std::stop_token stop) {
            try {
                Process::run(argv, {}, RunContext{std::move(stop), std::nullopt});
            } catch (const KestrovaError& error) {
                Log::warning("terminal: " + error.message());
            }
        });
    } catch (const KestrovaError&) {
        fs::remove_all(file.parent_path(), ignored);
        throw;
    }
    return file;
}

fs::path workFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const fs::path folder = fs::path(data.toStdString()) / "Kestrova" / "Claude chat";
    // A failure to create the folder is not reported here; it surfaces when a caller uses the
    // path, as when mcpConfig() cannot write its file.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

} // namespace kestrova::ClaudeLink
