/*
 * Runs one chat turn of Claude Code and reads the plan usage out of its events. start() writes the
 * MCP configuration and builds the arguments on the caller's thread, then a thread of its own runs
 * the process, passes each JSON object line to onEvent and ends with onExit. stop() reaches that
 * thread through two members: the stop source, which ends the process, and a flag under the lock,
 * which tells onExit why. Neither is ever reset, so an object serves a single run.
 */
#include "ClaudeRun.h"

#include "ClaudeLink.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Process.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <csignal>
#include <fstream>

namespace fs = std::filesystem;

namespace kestrova {

namespace ClaudeLink {

const char* const kAppInstructions =
    "You are Claude inside the Kestrova app on the person's computer, operating Kestrova for "
    "them. Kestrova does the work: for every request, choose the Kestrova feature that does it "
    "(see the Kestrova tool guide), run it, and tell the person what it made. Don't make or "
    "write the result yourself: no titles, chapters, notes, scripts, captions, translations or "
    "picks of moments of your own. Pass on what the tools return. If no Kestrova feature does "
    "what they ask, say so in one sentence.\n"
    "The person is typing in the app's chat window, not a terminal. Reply in short, friendly, "
    "plain sentences: no code, commands, tables or JSON, and no file paths (the app shows every "
    "file Kestrova makes as a card with Open and Show in Files).\n"
    "Files the person attached are listed as absolute paths in their message. If they mention a "
    "file but none is attached, ask them to drop it into the chat. Save results in the default "
    "output folder unless they ask for a place.\n"
    "Start long jobs (dubbing, several shorts, 4K exports) right away; ask a question only when "
    "the request is unclear.\n"
    "When it's done, say in one or two sentences what Kestrova made.";

fs::path mcpConfig(const std::optional<fs::path>& server) {
    // The real executable, never a relative argv[0] that depends on the working folder.
    const std::optional<fs::path> command = server ? server : Process::kestrovaCommand();
    if (!command) {
        throw KestrovaError("Kestrova couldn't prepare the chat. Try again.");
    }
    const fs::path& self = *command;
    std::error_code error;
    const nlohmann::json config{
        {"mcpServers", {{"kestrova", {{"command", self.string()}, {"args", {"--mcp"}}}}}}};
    const fs::path target = workFolder() / "kestrova-mcp.json";
    // The unique name keeps two calls at the same time from writing into one partial file. It lies
    // in the target's own folder so that the rename stays within one file system.
    const fs::path partial = workFolder() / (".kestrova-mcp-" + Output::newUUID() + ".json");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << config.dump(2);
        // This one test also covers a file that could not be opened: the stream is then already in
        // a failed state, and flush() leaves it so.
        if (!out.flush()) {
            out.close();
            fs::remove(partial, error);
            throw KestrovaError("Kestrova couldn't prepare the chat. Try again.");
        }
    }
    // The stream was closed at the end of the block above, so the file is complete here. The
    // rename replaces an older configuration in one step, and a reader sees either the old or the
    // new text.
    fs::rename(partial, target, error);
    if (error) {
        // Logged before the removal, because fs::remove() below overwrites `error`.
        Log::warning("mcp config: " + error.message());
        fs::remove(partial, error);
        throw KestrovaError("Kestrova couldn't prepare the chat. Try again.");
    }
    return target;
}

namespace {

// The checks run in this order because reading a missing key of a const JSON object is undefined.
// A null value, as fromEvent() passes for a missing window, fails the first check and gives none.
std::optional<double> number(const nlohmann::json& object, const char* key) {
    if (object.is_object() && object.contains(key) && object[key].is_number()) {
        return object[key].get<double>();
    }
    return std::nullopt;
}

std::optional<PlanUsage::Time> unixTime(const nlohmann::json& object, const char* key) {
    // The seconds are read as a double, so whole and fractional numbers both work; the cast is
    // needed to get from there to the clock's integer ticks.
    if (const auto seconds = number(object, key)) {
        return PlanUsage::Time(std::chrono::duration_cast<PlanUsage::Time::duration>(
            std::chrono::duration<double>(*seconds)));
    }
    return std::nullopt;
}

// Rounds to the nearest whole number without a cap: 0.416 gives "42" and 1.2 gives "120".
std::string percent(double fraction) {
    return std::to_string(static_cast<long long>(std::round(fraction * 100)));
}

} // namespace

std::optional<PlanUsage> PlanUsage::fromEvent(const nlohmann::json& event) {
    if (!event.is_object() || !event.contains("rate_limit_info") ||
        !event["rate_limit_info"].is_object()) {
        return std::nullopt;
    }
    const nlohmann::json& info = event["rate_limit_info"];
    PlanUsage usage;
    if (info.contains("status") && info["status"].is_string()) {
        usage.status = info["status"].get<std::string>();
    }
    // A missing or malformed "unifiedWindows" becomes an empty object, so the lookups below find
    // nothing and all four window fields stay absent.
    const nlohmann::json windows =
        info.contains("unifiedWindows") && info["unifiedWindows"].is_object()
            ? info["unifiedWindows"]
            : nlohmann::json::object();
    const auto window = [&](const char* name) {
        return windows.contains(name) ? windows[name] : nlohmann::json();
    };
    usage.fiveHour = number(window("five_hour"), "utilization");
    usage.fiveHourReset = unixTime(window("five_hour"), "resetsAt");
    usage.weekly = number(window("seven_day"), "utilization");
    usage.weeklyReset = unixTime(window("seven_day"), "resetsAt");
    // An event may carry its reset time at the top level, with "rateLimitType" naming the window.
    // It is used only for the five-hour window and only when that window gave no time itself.
    // `fiveHour` can then be absent while `fiveHourReset` is set, and summary() shows neither.
    if (!usage.fiveHourReset && info.contains("rateLimitType") &&
        info["rateLimitType"] == "five_hour") {
        usage.fiveHourReset = unixTime(info, "resetsAt");
    }
    // The defaulted comparison includes this time, so two readings with the same figures taken at
    // different moments are unequal.
    usage.seen = std::chrono::system_clock::now();
    return usage;
}

bool PlanUsage::nearLimit() const {
    // An absent window counts as 0 and 0.8 itself counts as near: 0.42 and 0.8 give true. The
    // status "rejected" alone does not, so callers that care about it need limited() as well.
    return status == "allowed_warning" || std::max(fiveHour.value_or(0), weekly.value_or(0)) >= 0.8;
}

std::string PlanUsage::summary() const {
    std::vector<std::string> parts;
    if (fiveHour) {
        std::string part = "5-hour limit " + percent(*fiveHour) + "% used";
        if (fiveHourReset) {
            part += ", resets " + time(fiveHourReset);
        }
        parts.push_back(part);
    }
    if (weekly) {
        parts.push_back("weekly " + percent(*weekly) + "%");
    }
    if (parts.empty()) {
        return "Claude plan usage shows after your first request";
    }
    // The first part can be the weekly one: with no five-hour figure and 0.1 weekly the text is
    // "Claude plan: weekly 10%".
    std::string text = "Claude plan: " + parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        text += " · " + parts[i];
    }
    return text;
}

std::string PlanUsage::time(const std::optional<Time>& when) {
    if (!when) {
        return "";
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(when->time_since_epoch()).count();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    // Both dates are in local time, so a reset at 1 AM tomorrow shows its weekday even when it is
    // only two hours away.
    const bool today = local.date() == QDate::currentDate();
    return QLocale::system().toString(local, today ? "h:mm AP" : "ddd h:mm AP").toStdString();
}

} // namespace ClaudeLink

ClaudeRun::~ClaudeRun() {
    // Has to come before the members go. `m_thread` is declared last and so destroyed first,
    // joining while the lock and the stop source still exist. The thread's function takes no stop
    // token, so the stop request of std::jthread itself would not reach the process. Because of
    // that join, a callback must not destroy its own ClaudeRun.
    stop();
}

std::vector<std::string> ClaudeRun::arguments(const Request& request, const fs::path& config) {
    // "mcp__kestrova" follows the server key "kestrova" in mcpConfig(), so the two names must
    // change together. A first turn gives its session the ID; a later one resumes the session
    // under the same ID. The prompt is absent because start() sends it on standard input.
    std::vector<std::string> args{"-p",
                                  "--output-format",
                                  "stream-json",
                                  "--verbose",
                                  "--include-partial-messages",
                                  "--tools",
                                  "",
                                  "--disable-slash-commands",
                                  "--mcp-config",
                                  config.string(),
                                  "--strict-mcp-config",
                                  "--allowedTools",
                                  "mcp__kestrova",
                                  "--append-system-prompt",
                                  ClaudeLink::kAppInstructions,
                                  request.resume ? "--resume" : "--session-id",
                                  request.sessionID};
    if (request.model && !request.model->empty()) {
        args.push_back("--model");
        args.push_back(*request.model);
    }
    return args;
}

void ClaudeRun::start(const Request& request, OnEvent onEvent, OnExit onExit) {
    std::vector<std::string> argv{request.claude.string()};
    // May throw, and does so before the thread exists, so the caller gets either the exception or
    // an onExit, not both.
    const auto rest = arguments(request, ClaudeLink::mcpConfig(request.server));
    argv.insert(argv.end(), rest.begin(), rest.end());
    m_thread = std::jthread([this, argv = std::move(argv), prompt = request.prompt,
                             onEvent = std::move(onEvent), onExit = std::move(onExit)] {
        std::string errors;
        Process::Options options;
        options.input = prompt;
        options.workingDirectory = ClaudeLink::workFolder();
        options.environment = ClaudeLink::environmentEntries();
        options.killGrace = std::chrono::seconds(3);
        // Claude Code answers an interrupt by ending the turn with a final result event.
        options.stopSignal = SIGINT;
        options.onStdout = [&](const std::string& line) {
            // A line that is not valid JSON parses to a discarded value, and like any other
            // non-object it is dropped without ending the run.
            auto event = nlohmann::json::parse(line, nullptr, false);
            if (event.is_object()) {
                onEvent(event);
            }
        };
        options.onStderr = [&](const std::string& line) { errors += line + "\n"; };
        // Stays 127, the shell's code for a command not found, if Process::run() throws. Otherwise
        // a signal gives 128 plus its number, so SIGINT (2) ends as 130.
        int status = 127;
        try {
            RunContext context;
            context.stopToken = m_stop.get_token();
            const Process::Result result = Process::run(argv, options, context);
            status = result.signal != 0 ? 128 + result.signal : result.exitCode;
        } catch (const KestrovaError& error) {
            Log::warning("claude run: " + error.message());
        }
        bool stopped = false;
        {
            const std::lock_guard lock(m_lock);
            // Read after the process has ended, so a stop() that arrives during the last moments
            // still counts, even if the turn finished normally.
            stopped = m_stopped;
        }
        onExit(status, errors, stopped);
    });
}

void ClaudeRun::stop() {
    {
        // The flag is set before the request: the other way round, the process could end and
        // onExit report `stopped` as false for a run that was stopped.
        const std::lock_guard lock(m_lock);
        m_stopped = true;
    }
    m_stop.request_stop();
}

} // namespace kestrova
