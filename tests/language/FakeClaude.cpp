/*
 * Writes two shell scripts into a scratch folder and points PATH and SHELL at them, so a program
 * that looks up `claude` runs the script instead. Test and script talk only through files in that
 * folder: the setters write files the script reads, and a counted run leaves numbered files that
 * the readers return. The run number comes from a count file, so it starts at 1 and starts again
 * after a reset.
 */
#include "FakeClaude.h"

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;

namespace kestrova::test {

namespace {
void writeScript(const fs::path& path, const std::string& text) {
    writeFile(path, text);
    fs::permissions(path, fs::perms::owner_all);
}
} // namespace

FakeClaude::FakeClaude() : m_tool(m_dir / "claude") {
    // Version and auth calls exit before the counter, so runs() leaves them out. The other calls
    // save their inputs before the delay, so a test can read them while the run still sleeps. The
    // trap is set before `waiting` is created, so an interrupt sent once waiting() is true gets
    // caught.
    writeScript(m_tool, R"SH(#!/bin/sh
dir="$(dirname "$0")"
case "$1" in
--version) [ -f "$dir/version" ] && cat "$dir/version"; exit 0;;
auth) [ -f "$dir/auth" ] && cat "$dir/auth"
      # Like the real tool: signed out prints its JSON and exits 1.
      grep -q '"loggedIn": *false' "$dir/auth" 2>/dev/null && exit 1; exit 0;;
esac
n=$(($(cat "$dir/count" 2>/dev/null || echo 0) + 1))
echo $n > "$dir/count"
printf '%s\n' "$@" > "$dir/argv.$n"
cat > "$dir/stdin.$n"
env > "$dir/env.$n"
pwd > "$dir/cwd.$n"
[ -f "$dir/delay" ] && sleep "$(cat "$dir/delay")"
if [ -f "$dir/answer.$n" ]; then cat "$dir/answer.$n"; elif [ -f "$dir/answer" ]; then cat "$dir/answer"; fi
if [ -f "$dir/interrupt" ]; then
    # Like the real tool: an interrupt ends the turn with what it prints then.
    trap 'cat "$dir/interrupt"; exit "$(cat "$dir/exit" 2>/dev/null || echo 0)"' INT
    touch "$dir/waiting"
    while :; do sleep 0.1; done
fi
exit "$(cat "$dir/exit" 2>/dev/null || echo 0)"
)SH");
    // The shift drops the shell's first argument, the option, so that $1 is the command.
    writeScript(m_dir / "login-shell",
                "#!/bin/sh\necho 'Welcome back!'\nshift\nexec /bin/sh -c \"$1\"\n");
    ::setenv("SHELL", (m_dir / "login-shell").c_str(), 1);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (m_dir.path().string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
}

void FakeClaude::answer(const std::string& text, int n) {
    writeFile(m_dir / (n > 0 ? "answer." + std::to_string(n) : std::string("answer")), text);
}
void FakeClaude::exitCode(int code) {
    writeFile(m_dir / "exit", std::to_string(code));
}
void FakeClaude::version(const std::string& text) {
    writeFile(m_dir / "version", text);
}
void FakeClaude::authStatus(const std::string& text) {
    writeFile(m_dir / "auth", text);
}
void FakeClaude::untilInterrupted(const std::string& text) {
    writeFile(m_dir / "interrupt", text);
}
bool FakeClaude::waiting() const {
    return fs::exists(m_dir / "waiting");
}
void FakeClaude::delay(int seconds) {
    writeFile(m_dir / "delay", std::to_string(seconds));
}

void FakeClaude::reset() {
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
        const std::string name = entry.path().filename().string();
        // Both scripts stay, since PATH and SHELL still lead to them.
        if (name != "claude" && name != "login-shell") {
            fs::remove(entry.path());
        }
    }
}

int FakeClaude::runs() const {
    return fs::exists(m_dir / "count") ? std::stoi(readFile(m_dir / "count")) : 0;
}

// An argument that holds a line break comes back as several entries.
std::vector<std::string> FakeClaude::argv(int n) const {
    std::vector<std::string> lines;
    std::istringstream text(readFile(m_dir / ("argv." + std::to_string(n))));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}
std::string FakeClaude::input(int n) const {
    return readFile(m_dir / ("stdin." + std::to_string(n)));
}
std::string FakeClaude::environment(int n) const {
    return readFile(m_dir / ("env." + std::to_string(n)));
}
std::string FakeClaude::workingFolder(int n) const {
    return readFile(m_dir / ("cwd." + std::to_string(n)));
}

} // namespace kestrova::test
