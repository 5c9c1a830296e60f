/*
 * Starts child processes, collects the end of their output and turns a bad exit into a readable
 * error. stream() parses each standard output line into an event for the caller's handler, while
 * standard error goes into a bounded tail that serves as the message if no error event supplied
 * one. checkRuntime() is a stream() call that keeps one event; runProgram() handles other programs
 * and treats their output as plain text. After a run, a handler's exception is dealt with first,
 * then cancellation, then the exit status.
 */
#include "HelperRunner.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/QtStrings.h"
#include "core/Strings.h"
#include "language/Text.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <exception>
#include <stop_token>

extern char** environ;

namespace kestrova::VideoModel {
namespace {

// Trimming to half the limit leaves room to grow, so a chatty process does not shift the buffer on
// every line. At 16,385 bytes the first 8,193 are erased and 8,192 stay.
constexpr size_t kTailLimit = 16384;
constexpr size_t kTailKeep = 8192;

// The exit status as the helper's callers know it: a signal counts as its number, so a
// process killed by SIGKILL reads as 9.
int statusOf(const Process::Result& result) {
    return result.signal != 0 ? result.signal : result.exitCode;
}

} // namespace

void TailBuffer::append(std::string_view bytes) {
    const std::lock_guard lock(m_lock);
    m_data.append(bytes);
    if (m_data.size() > kTailLimit) {
        m_data.erase(0, m_data.size() - kTailKeep);
    }
}

std::string TailBuffer::text() const {
    const std::lock_guard lock(m_lock);
    // The cut falls on a byte, possibly inside a UTF-8 character; the trip through QString
    // replaces the broken bytes.
    return qstring(m_data).toStdString();
}

// Entries that will be set below are dropped from the inherited list too, so no name appears twice
// with different values. The helper script fills in its own defaults only where a variable is
// absent, so the values given here win.
std::vector<std::string> pythonEnvironment() {
    static constexpr std::string_view removed[] = {"VIRTUAL_ENV", "PYTHONPATH", "PYTHONHOME",
                                                   "CONDA_PREFIX"};
    static constexpr std::pair<std::string_view, std::string_view> set[] = {
        {"PYTHONUNBUFFERED", "1"},
        {"PYTHONNOUSERSITE", "1"},
        {"PYTORCH_ENABLE_MPS_FALLBACK", "1"},
        {"HF_HUB_OFFLINE", "1"},
        {"HF_HUB_DISABLE_TELEMETRY", "1"},
        {"TOKENIZERS_PARALLELISM", "false"}};
    // Whole names are compared, so PYTHONPATH is removed but PYTHONPATH_OLD would stay. An entry
    // without "=" counts as a name in full.
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable = nameOf(*entry);
        const auto named = [&](std::string_view other) { return other == variable; };
        if (std::none_of(std::begin(removed), std::end(removed), named) &&
            std::none_of(std::begin(set), std::end(set),
                         [&](const auto& pair) { return pair.first == variable; })) {
            environment.emplace_back(*entry);
        }
    }
    for (const auto& [variable, value] : set) {
        environment.push_back(std::string(variable) + "=" + std::string(value));
    }
    return environment;
}

// The tests run from specific to general. Memory comes first, and status 9 counts even with no
// text, since a process killed by SIGKILL cannot report its own error.
std::string friendly(const std::string& text, int status) {
    const std::string lower = Strings::asciiLower(text);
    if (lower.find("out of memory") != std::string::npos || status == 9) {
        return "The computer ran out of memory making this scene. Close other apps, or choose "
               "Fast quality, and try again.";
    }
    // Both phrases are needed: a missing file whose message does not mention the model gets the
    // general sentence.
    if (lower.find("no such file") != std::string::npos &&
        lower.find("model") != std::string::npos) {
        return "Part of the video model is missing. Open AI Models and press Download to "
               "repair it.";
    }
    // A Python traceback ends with the exception itself, so the last non-empty line says the most.
    const std::vector<std::string> lines = Strings::splitNonEmpty(text, "\n");
    const std::string last = lines.empty() ? text : lines.back();
    return "The video model stopped: " + Text::firstCharacters(last, 300);
}

void stream(const HelperSetup& setup, const std::vector<std::string>& arguments,
            const EventHandler& onEvent, const RunContext& context) {
    // The helper stops when the caller cancels and also when the handler fails.
    std::stop_source stop;
    // If the caller has already cancelled, this runs at once. It refers to `stop`, which is
    // declared earlier and therefore outlives it.
    const std::stop_callback forward(context.stopToken, [&stop] { stop.request_stop(); });
    RunContext local = context;
    local.stopToken = stop.get_token();

    TailBuffer tail;
    std::optional<std::string> errorText;
    std::exception_ptr handlerError;
    Process::Options options;
    options.workingDirectory = setup.folder;
    options.environment = pythonEnvironment();
    options.killGrace = setup.killGrace;
    // Lines are joined with a line break again so that friendly() can split them later.
    options.onStderr = [&tail](const std::string& line) { tail.append(line + "\n"); };
    options.onStdout = [&](const std::string& line) {
        // Once the handler has failed, lines still arriving while the helper is being stopped are
        // ignored, so the first exception is the one kept.
        if (handlerError) {
            return;
        }
        const std::optional<HelperEvent> event = parseHelperLine(line);
        if (!event) {
            return;
        }
        if (event->kind == HelperEvent::Kind::Error) {
            // Only remembered here; it matters if the process also ends unsuccessfully. A text
            // that was not a string leaves this empty, and the standard error tail is used in its
            // place.
            errorText = event->text;
            if (!event->detail.empty()) {
                Log::warning("video model helper: " + event->detail);
            }
            return;
        }
        try {
            onEvent(*event);
        } catch (...) {
            // The exception is held until the process run is over and then rethrown, so it does
            // not pass through the process code.
            handlerError = std::current_exception();
            stop.request_stop();
        }
    };
    std::vector<std::string> argv{setup.python.string(), setup.script().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const Process::Result result = Process::run(argv, options, local);

    if (handlerError) {
        std::rethrow_exception(handlerError);
    }
    // Asks the caller's context, not `local`, whose token is also stopped by a failed handler.
    context.checkCancelled();
    if (!result.succeeded()) {
        const std::string text = errorText.value_or(tail.text());
        Log::warning("video model helper " + (arguments.empty() ? "" : arguments.front()) +
                     " ended with status " + std::to_string(statusOf(result)) + ": " + text);
        throw KestrovaError(friendly(text, statusOf(result)));
    }
}

std::optional<HelperEvent> checkRuntime(const HelperSetup& setup, const RunContext& context) {
    std::optional<HelperEvent> check;
    stream(
        setup, {"check"},
        [&check](const HelperEvent& event) {
            if (event.kind == HelperEvent::Kind::Check) {
                // A later check event replaces an earlier one.
                check = event;
            }
        },
        context);
    return check;
}

std::string runProgram(const std::vector<std::string>& argv,
                       const std::optional<std::vector<std::string>>& environment,
                       const RunContext& context) {
    TailBuffer tail;
    Process::Options options;
    options.environment = environment;
    options.onStdout = [&tail](const std::string& line) { tail.append(line + "\n"); };
    // The copied callback refers to the same tail, so both streams end up in one text.
    options.onStderr = options.onStdout;
    const Process::Result result = Process::run(argv, options, context);
    context.checkCancelled();
    if (!result.succeeded()) {
        const std::vector<std::string> lines = Strings::splitNonEmpty(tail.text(), "\n");
        std::string joined;
        // Ten lines start at index 6 and give the last four. The comparison guards the unsigned
        // subtraction, which would wrap to a huge index with fewer than four.
        for (size_t i = lines.size() > 4 ? lines.size() - 4 : 0; i < lines.size(); ++i) {
            joined += (joined.empty() ? "" : " ") + lines[i];
        }
        Log::warning("runtime installer step " + (argv.empty() ? "" : argv.front()) +
                     " ended with status " + std::to_string(statusOf(result)));
        throw KestrovaError("Installing the AI runtime failed: " +
                            Text::firstCharacters(joined, 400));
    }
    return tail.text();
}

} // namespace kestrova::VideoModel
