/*
 * Runs each accepted "tools/call" on a worker and sends back its result, progress or error. call()
 * finds the tool, claims the request id in m_jobs and starts the worker; runCall() then waits for
 * a slot, checks the arguments, runs the tool body and replies. The call's stop_source, handed to
 * m_jobs with the id, is what the slot wait, the tool's context and the final reply check watch.
 * Once an id is claimed, finish(), the reply if there is one, and settle() follow in that order.
 */
#include "AgentServer.h"

#include "AgentResult.h"
#include "AgentTools.h"
#include "Args.h"
#include "Progress.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Reporter.h"
#include "language/Text.h"

#include <memory>
#include <stop_token>

namespace kestrova::agent {

using nlohmann::json;

namespace {

constexpr int kServerInvalidRequest = -32600;
constexpr int kInvalidParams = -32602;

json errorResult(const std::string& text) {
    return {{"content", json::array({{{"type", "text"}, {"text", text}}})}, {"isError", true}};
}

} // namespace

ToolTable ToolTable::standard() {
    return {AgentTools::all, [] { return AgentTools::instructions(); }};
}

AgentServer::AgentServer(ToolTable table, Wire& wire, std::string version, ServerLimits limits)
    : AgentProtocol(std::move(table), wire, std::move(version), limits), m_jobs(limits.maxRunning) {
}

AgentServer::~AgentServer() {
    // Runs before the members are destroyed, so the calls are already told to stop when m_calls
    // joins their threads.
    m_jobs.cancelAll();
}

void AgentServer::cancelled(const json& requestId) {
    m_jobs.cancel(Jobs::key(requestId));
}

void AgentServer::call(const RequestId& id, const json& params) {
    const auto name = params.find("name");
    const bool hasName = name != params.end() && name->is_string();
    const AgentTool* tool = hasName ? m_table.find(name->get_ref<const std::string&>()) : nullptr;
    if (!tool) {
        error(id, kInvalidParams,
              "Unknown tool: " +
                  (hasName ? Text::excerpt(name->get_ref<const std::string&>()) : "?"));
        return;
    }
    const auto arguments = params.find("arguments");
    std::optional<json> token;
    if (const auto meta = params.find("_meta"); meta != params.end() && meta->is_object()) {
        if (const auto t = meta->find("progressToken"); t != meta->end()) {
            token = *t;
        }
    }
    std::string key = Jobs::key(id.value);
    std::stop_source stop;
    if (!m_jobs.begin(key, stop)) {
        error(id, kServerInvalidRequest, "A call with this id is still running.");
        return;
    }
    try {
        m_calls.start([this, tool, id, key, stop, token = std::move(token),
                       args = arguments != params.end() && arguments->is_object()
                                  ? *arguments
                                  : json::object()](std::stop_token end) mutable {
            // A stop of the worker is passed on to the call's own source, so the tool has one
            // token to watch. Copies of a stop_source share one state, so it doesn't matter which
            // copy is asked to stop.
            std::stop_callback cancel(end, [stop]() mutable { stop.request_stop(); });
            runCall(*tool, std::move(args), std::move(token), id, key, stop);
        });
    } catch (const KestrovaError&) {
        // start() logged why.
        m_jobs.finish(key);
        reply(id, errorResult("Kestrova couldn't start this call. Try again."));
        m_jobs.settle();
    }
}

void AgentServer::runCall(const AgentTool& tool, json arguments, std::optional<json> token,
                          RequestId id, std::string key, std::stop_source stop) {
    // Shared with the reporter, which a tool may keep past its return.
    auto progress =
        std::make_shared<Progress>(std::move(token), [this](const json& m) { m_wire.send(m); });
    const bool slot = m_jobs.acquireSlot(stop.get_token());
    std::optional<json> result;
    try {
        if (!slot) {
            // Without a slot the call ends like a cancelled one: no result, no reply and, below,
            // no slot to give back.
            throw Cancelled();
        }
        RunContext context{stop.get_token(), std::nullopt};
        const Args args(std::move(arguments));
        // Checked before the tool body runs, so an oversized text or list is refused even if the
        // body never reads it.
        args.checkSizes();
        context.folderOverride = args.outputFolder();
        const auto reporter = Reporter::make(
            [progress](std::optional<double> fraction, std::optional<std::string> text) {
                progress->update(fraction, std::move(text));
            },
            context);
        result = tool.run(args, *reporter).json();
    } catch (const Cancelled&) {
    } catch (...) {
        result = errorResult(displayText(std::current_exception()));
    }
    if (slot) {
        m_jobs.releaseSlot();
    }
    // The id is given up before the reply goes out, so a client that reuses it on reading the
    // reply isn't told that the call is still running.
    m_jobs.finish(key);
    // A call that was stopped just as its tool finished gets no reply either.
    if (result && !stop.stop_requested()) {
        reply(id, std::move(*result));
    }
    m_jobs.settle();
}

} // namespace kestrova::agent
