/*
 * Turns a command line into a self-test run. The arguments become one context, from which three
 * lists of steps are built and passed in turn through a single runner. The runner catches whatever
 * a step throws and counts it, so later steps still run and the count decides the exit status. Its
 * own lines and the reporters' status lines both end in the same log function.
 */
#include "SelfTest.h"

#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Strings.h"
#include "language/LLM.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace kestrova::SelfTest {

namespace fs = std::filesystem;

std::optional<Arguments> requested(const std::vector<std::string>& arguments) {
    size_t at = 0;
    while (at < arguments.size() && arguments[at] != "--selftest") {
        ++at;
    }
    // Covers both refusals. Without the flag, at equals the size and the test holds; with the flag
    // and one path it is 0 + 2 >= 2. The flag and two paths give 2 >= 3, so reading goes on.
    if (at + 2 >= arguments.size()) {
        return std::nullopt;
    }
    Arguments found{.video = arguments[at + 1], .track = arguments[at + 2], .only = std::nullopt};
    if (at + 3 < arguments.size() && !arguments[at + 3].starts_with('-')) {
        const std::vector<std::string> names = Strings::splitNonEmpty(arguments[at + 3], ",");
        found.only = std::set<std::string>(names.begin(), names.end());
    }
    return found;
}

void log(std::string_view line) {
    std::string whole(line);
    whole += '\n';
    // One write per line, so lines from reporter threads never interleave.
    const char* data = whole.data();
    size_t left = whole.size();
    while (left > 0) {
        // A write may take only part of the line, so the loop sends the rest. On an error it gives
        // up quietly, as there is nowhere left to report it.
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0) {
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

Runner::Runner(StepFilter only, std::function<void(std::string_view)> write)
    : m_only(std::move(only)), m_write(std::move(write)) {}

void Runner::step(const std::string& name, const Body& body) {
    // A step left out prints nothing and does not count as failed.
    if (m_only && !m_only->contains(name)) {
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    m_write("▶ " + name);
    std::string failure;
    Files files;
    try {
        files = body();
    } catch (const Cancelled&) {
        failure = "Stopped.";
    } catch (...) {
        failure = displayText(std::current_exception());
    }
    if (!failure.empty()) {
        ++m_failed;
        m_write("✗ " + name + ": " + failure);
        return;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    m_write("✓ " + name + " in " + Format::decimals(took.count(), 1) + " s");
    for (const fs::path& file : files) {
        m_write("    → " + file.string() + " (" + Format::bytes(Format::size(file)) + ")");
    }
}

std::shared_ptr<Reporter> loggingReporter(bool skipFileCounters) {
    return Reporter::make(
        [skipFileCounters](std::optional<double>, std::optional<std::string> text) {
            // Updates that carry only a progress number have no text and are dropped.
            if (!text || (skipFileCounters && text->starts_with("File "))) {
                return;
            }
            log("    … " + *text);
        });
}

int run(const Arguments& arguments) {
    Context context{.video = arguments.video,
                    .track = arguments.track,
                    .media = arguments.video.parent_path(),
                    .language = SpeechLanguage::byID("en-US"),
                    .reporter = loggingReporter(false)};
    const bool writer = LLM::isAvailable();
    log(std::string("LLM available: ") + (writer ? "true" : "false") + " (" +
        (writer ? std::string() : LLM::unavailableReason()) + ")");
    Runner runner(arguments.only);
    for (const Step& step : pipelineSteps(context)) {
        runner.step(step.name, step.body);
    }
    for (const Step& step : modelSteps(context)) {
        runner.step(step.name, step.body);
    }
    // The basic checks report with their own reporter, which leaves out file counters.
    context.reporter = loggingReporter(true);
    // These steps are built after the reporter is swapped, because each list copies the context it
    // is given.
    for (const Step& step : basicSteps(context)) {
        runner.step(step.name, step.body);
    }
    return runner.allPassed() ? 0 : 1;
}

} // namespace kestrova::SelfTest
