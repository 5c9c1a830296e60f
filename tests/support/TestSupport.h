#pragma once
// Helpers for tests: a scratch folder per test and media fixtures generated on demand.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kestrova::test {

// A fresh empty folder, removed with everything in it at destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A media file made once per build by the ffmpeg program with `args` (everything between
// "ffmpeg -y" and the output path) and cached under `name` in the build folder. Safe when
// several test processes ask for the same fixture at once. Fails the test (throws) when
// ffmpeg fails.
std::filesystem::path fixture(const std::string& name, const std::vector<std::string>& args);

// A folder made once per build by `make` (given an empty folder to fill) and cached under
// `name` in the build folder. Safe when several test processes ask for it at once. Fails the
// test (throws) when `make` throws.
std::filesystem::path fixtureFolder(const std::string& name,
                                    const std::function<void(const std::filesystem::path&)>& make);

// A file under tests/fixtures in the source tree.
std::filesystem::path sourceFixture(const std::string& relative);

// Writes `bytes` to `file`.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

// The message of the KestrovaError that `action` throws; "" when it throws none.
std::string refusal(const std::function<void()>& action);

// Handles Qt events until `done` holds; false after `timeoutMs`.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);

// The id of a process that has ended (a child made and reaped here).
pid_t endedProcess();

// A FIFO at `path` that notices being opened for reading: whoever opens it is let go at
// once (it reads an empty file) instead of waiting for ever, and hasBeenOpened() turns
// true. Shows that code never opens a path, without tracing system calls.
class FifoTrap {
public:
    explicit FifoTrap(std::filesystem::path path);
    ~FifoTrap();
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;
    bool hasBeenOpened() const { return m_opened; }

private:
    std::filesystem::path m_path;
    std::atomic<bool> m_opened = false;
    std::jthread m_watch;
};

} // namespace kestrova::test
