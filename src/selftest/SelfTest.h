#pragma once
// The makers' check: `kestrova --selftest <video> <track> [steps]` drives the engines and
// pipelines end to end on real files, one named step after another, and prints on standard
// error what each made and how long it took. A step passes when its work returns; the
// person running it judges the files. The exit status says whether every chosen step passed.

#include "core/Reporter.h"
#include "language/SpeechLanguage.h"
#include "updater/Transfer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::SelfTest {

// The step names a run is limited to; none: every step.
using StepFilter = std::optional<std::set<std::string>>;

struct Arguments {
    std::filesystem::path video; // the input of most checks; its folder holds the fixtures
    std::filesystem::path track; // the person's own music track of the music checks
    StepFilter only;
    bool operator==(const Arguments&) const = default;
};

// The self-test the command line asks for: "--selftest" followed by two paths and an
// optional comma-separated step list (an argument starting with "-" is not one). None when
// "--selftest" is absent or fewer than two paths follow it.
std::optional<Arguments> requested(const std::vector<std::string>& arguments);

// Writes one line to standard error in a single write.
void log(std::string_view line);
// A line made with printf's format.
template <typename... Values> std::string formatted(const char* format, Values... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// What a step's body made.
using Files = std::vector<std::filesystem::path>;
using Body = std::function<Files()>;

// Runs steps one after another and prints their lines; remembers whether any failed.
class Runner {
public:
    explicit Runner(StepFilter only, std::function<void(std::string_view)> write = log);

    // Runs the body when the filter selects the name: "▶ name", then "✓ name in 1.2 s" and
    // one "    → path (size)" line per file, or "✗ name: message". Never throws (a stop of
    // the whole run included: the step fails with it).
    void step(const std::string& name, const Body& body);

    bool allPassed() const { return m_failed == 0; }
    int failed() const { return m_failed; }

private:
    StepFilter m_only;
    std::function<void(std::string_view)> m_write;
    int m_failed = 0;
};

// What every step may use.
struct Context {
    std::filesystem::path video;
    std::filesystem::path track;
    std::filesystem::path media; // the video's folder, where the fixtures are found by name
    SpeechLanguage language;
    std::shared_ptr<Reporter> reporter;
};

// A reporter whose status lines are logged as "    … text"; `skipFileCounters` leaves out
// the "File i of n" lines of multi-file operations.
std::shared_ptr<Reporter> loggingReporter(bool skipFileCounters);

struct Step {
    std::string name;
    Body body;
};

// The checks of the pipelines (on the run's video) and the basic engine checks (on the
// fixtures of the media folder), in running order.
std::vector<Step> pipelineSteps(const Context& context);
std::vector<Step> basicSteps(const Context& context);

// The checks around the video model that do not need the model: "aivideo", "downloader".
std::vector<Step> modelSteps(const Context& context);

// The AI-video engine without the model: the planner's parser, long caption words in a
// vertical frame, the planner when a writer is there, the clip writer, the refusal of
// model shots while the model is missing, and a video made from a synthetic clip and the
// media folder's fixtures with the run's track as music. Returns the video.
Files aiVideoCheck(const Context& context);

// The downloader check's file: the setting "selfTestDownloadURL" when set, else the build's
// default, a large file on a server that honours byte ranges.
std::string testDownloadURL();
// The certificates to trust for it instead of the system's: the setting
// "selfTestDownloadCA" when set (a local server's own authority), else none.
std::optional<std::filesystem::path> testDownloadCA();

struct DownloadCheck {
    std::string url;
    updater::Connection connection;
    std::int64_t stopAt = 1'000'000;            // bytes in the file before the stop
    std::chrono::milliseconds deadline{60'000}; // the stop comes by then at the latest
};
// Downloads `url`, stops once `stopAt` bytes have arrived, resumes into the same file, then
// downloads it again in one piece and compares; logs "    stopped at …". Throws
// KestrovaError "resuming a download failed" (or the downloads' own failures); leaves no
// file behind.
Files downloaderCheck(const DownloadCheck& check);

// Prints the writer line, then runs every step in order. Returns 0 when every chosen step
// passed, else 1.
int run(const Arguments& arguments);

} // namespace kestrova::SelfTest
