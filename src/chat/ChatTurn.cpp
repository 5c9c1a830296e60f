// The events of a running turn, streamed by Claude Code, turned into the chat's items, and
// the turn's end.
#include "ChatModel.h"
#include "ChatShared.h"

#include "agent/AgentTools.h"
#include "core/AppStore.h"
#include "core/Settings.h"
#include "core/Strings.h"
#include "language/Text.h"

namespace fs = std::filesystem;

namespace kestrova::chat {

using namespace shared;

namespace {

// Removed from tool names in handleAssistant(), so that AgentTools::byName() and historyTool() get
// the bare name.
constexpr std::string_view kPrefix = "mcp__kestrova__";
// The same tool with the same arguments this many times in one turn is allowed; one more is
// a loop, and the turn stops.
constexpr int kMaxSameCalls = 3;

} // namespace

// Sorts events by type; unknown types and events without one change nothing. Usage limits and the
// result are taken even after a stop, so the token counts still include a stopped turn whose
// result arrives.
void ChatModel::handle(const json& event) {
    const auto type = string(event, "type");
    if (!type) {
        return;
    }
    // After a stop the turn closes as stopped: what Claude Code says about the interruption
    // (a refused tool call, an error result) would only come before "Stopped.".
    if (*type == "system") {
        if (string(event, "subtype") == "init") {
            m_hasSession = true;
        }
    } else if (*type == "rate_limit_event") {
        if (auto usage = PlanUsage::fromEvent(event)) {
            m_usage = *usage;
            Settings::setString(Settings::kClaudePlanUsage, encodeUsage(*usage));
            emit stateChanged();
        }
    } else if (*type == "stream_event") {
        if (!m_stopRequested) {
            handleStream(member(event, "event"));
        }
    } else if (*type == "assistant") {
        if (!m_stopRequested) {
            handleAssistant(member(member(event, "message"), "content"));
        }
    } else if (*type == "user") {
        if (!m_stopRequested) {
            handleUser(member(member(event, "message"), "content"));
        }
    } else if (*type == "result") {
        handleResult(event);
    }
}

void ChatModel::handleStream(const json& inner) {
    const auto type = string(inner, "type");
    if (type == "message_start") {
        // Both fields belong to one message. Were m_sawDelta left set, handleAssistant() would
        // drop the text of a later message that arrives without deltas.
        m_streaming.reset();
        m_sawDelta = false;
    } else if (type == "content_block_start") {
        if (string(member(inner, "content_block"), "type") == "text") {
            // The item starts empty and grows with the deltas; if none arrives, finished() removes
            // it again.
            append(made(Item::Kind::assistant));
            m_streaming = m_items.size() - 1;
        }
    } else if (type == "content_block_delta") {
        const json& delta = member(inner, "delta");
        const auto text = string(delta, "text");
        // The index is checked against the list and the item's kind before use, so a delta without
        // a fitting open answer is ignored.
        if (string(delta, "type") == "text_delta" && text && m_streaming &&
            *m_streaming < m_items.size() && m_items[*m_streaming].kind == Item::Kind::assistant) {
            m_items[*m_streaming].text += *text;
            m_sawDelta = true;
            update(*m_streaming);
            raiseTick();
        }
    }
}

void ChatModel::handleAssistant(const json& content) {
    if (!content.is_array()) {
        return;
    }
    for (const json& block : content) {
        const auto type = string(block, "type");
        const auto id = string(block, "id");
        const auto name = string(block, "name");
        if (type == "tool_use" && id && name) {
            std::string tool = *name;
            for (size_t at; (at = tool.find(kPrefix)) != std::string::npos;) {
                tool.erase(at, kPrefix.size());
            }
            const json& input = member(block, "input");
            const auto* known = agent::AgentTools::byName(tool);
            const std::string title = known ? known->title : tool;
            // The key is the tool plus its arguments as text; json objects keep their keys sorted,
            // so the order in which arguments were sent makes no difference. The count is raised
            // first: calls one to three pass, and the fourth makes it 4 > 3. That call gets no
            // step, and the rest of the message is skipped.
            if (++m_calls[tool + "\n" + input.dump()] > kMaxSameCalls) {
                m_loopedTitle = title;
                stop();
                return;
            }
            Item step = made(Item::Kind::step, title);
            step.detail = detail(input.is_object() ? input : json::object());
            append(std::move(step));
            // Remembers where the step stands, so that handleUser() can find it by the call's id
            // when the result arrives. The index is taken after append(), when the step is the
            // last item.
            m_steps[*id] = {m_items.size() - 1, tool};
            raiseTick();
        } else if (type == "text") {
            const auto text = string(block, "text");
            // The complete message repeats text that may already have streamed in; it is added
            // only when no delta of this message was shown, or the answer would appear twice.
            if (!m_sawDelta && text && !text->empty()) {
                append(made(Item::Kind::assistant, *text));
                raiseTick();
            }
        }
    }
}

void ChatModel::handleUser(const json& content) {
    if (!content.is_array()) {
        return;
    }
    for (const json& block : content) {
        if (string(block, "type") != "tool_result") {
            continue;
        }
        const auto id = string(block, "tool_use_id");
        const auto found = id ? m_steps.find(*id) : m_steps.end();
        // Results for calls that have no step in this turn are skipped.
        if (found == m_steps.end()) {
            continue;
        }
        const StepRef step = found->second;
        if (step.index >= m_items.size() || m_items[step.index].kind != Item::Kind::step) {
            continue;
        }
        const std::string text = textOf(member(block, "content"));
        // This reference must not be used after the append() below, which can move the items in
        // memory; the step is therefore finished and reported first.
        Item& item = m_items[step.index];
        const bool failed = isTrue(block, "is_error");
        if (failed) {
            item.state = StepState::failed;
            item.failure = Text::firstCharacters(text, 300);
        } else {
            item.state = StepState::done;
        }
        update(step.index);
        if (!failed) {
            if (auto files = outputs(text); !files.empty()) {
                // The paths are collected before the files are moved into the cards, because the
                // history needs them afterwards.
                std::vector<fs::path> paths;
                for (const OutputFile& file : files) {
                    paths.push_back(file.path);
                }
                Item cards = made(Item::Kind::files);
                cards.files = std::move(files);
                append(std::move(cards));
                // Tools without a history entry still show their file cards; only the recording is
                // left out.
                if (const auto tool = historyTool(step.tool); tool && m_store) {
                    m_store->record(*tool, paths);
                }
            }
        }
        raiseTick();
    }
}

void ChatModel::handleResult(const json& event) {
    // Lets finished() close the turn normally even with a non-zero exit status, so an error
    // already shown here is not followed by a second one.
    m_gotResult = true;
    if (const json& usage = member(event, "usage"); usage.is_object()) {
        int64_t count = 0;
        // Cached input counts too: 10 + 200 + 3000 + 40 gives 3250. The turn's count is replaced
        // by this sum, while the chat's count grows by it.
        for (const char* key : {"input_tokens", "cache_creation_input_tokens",
                                "cache_read_input_tokens", "output_tokens"}) {
            if (const json& value = member(usage, key); value.is_number_integer()) {
                count += value.get<int64_t>();
            }
        }
        m_turnTokens = count;
        m_chatTokens += count;
        emit stateChanged();
    }
    if (isTrue(event, "is_error") && !m_stopRequested) {
        const std::string raw =
            string(event, "result")
                .value_or(string(event, "subtype").value_or("Claude Code stopped with an error."));
        append(made(Item::Kind::error, friendly(raw)));
        // The raw text is classified, since friendly() may have replaced it with a sentence of its
        // own.
        if (ClaudeLink::classify(raw) == ClaudeLink::Failure::signIn) {
            toSignedOut();
        }
    }
}

void ChatModel::toSignedOut() {
    // Only a Ready status changes; any other is left as it is.
    if (const auto* ready = std::get_if<ClaudeLink::Ready>(&m_status)) {
        setStatus(ClaudeLink::SignedOut{ready->tool});
    }
}

void ChatModel::finished(int status, const std::string& errors, bool stopped) {
    m_running = false;
    m_run.reset();
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        // No result can arrive any more, so open steps are settled here: failed with "Stopped"
        // after a stop, otherwise done.
        if (item.kind == Item::Kind::step && item.state == StepState::running) {
            item.state = stopped ? StepState::failed : StepState::done;
            item.failure = stopped ? "Stopped" : "";
            update(i);
        }
    }
    // Goes from the back, so that an erase shifts only items already visited and each itemRemoved
    // index is right when it is emitted. This drops answers that hold nothing but white space.
    for (size_t i = m_items.size(); i-- > 0;) {
        if (m_items[i].kind == Item::Kind::assistant && Strings::trimmed(m_items[i].text).empty()) {
            m_items.erase(m_items.begin() + std::ptrdiff_t(i));
            emit itemRemoved(int(i));
        }
    }
    // Read before m_steps is cleared below; failed calls count as well.
    const bool calledTools = !m_steps.empty();
    // The indices of this turn no longer name its items.
    m_streaming.reset();
    m_steps.clear();
    // A loop also ends as a stop, so it is tested first; otherwise its reason would be lost behind
    // the plain "Stopped.".
    if (stopped && m_loopedTitle) {
        append(made(Item::Kind::error, "Stopped: Claude asked for \u201C" + *m_loopedTitle +
                                           "\u201D with the same settings more than " +
                                           std::to_string(kMaxSameCalls) +
                                           " times in one turn. Send a new message to go on."));
    } else if (stopped) {
        append(made(Item::Kind::note, "Stopped."));
    } else if (status == 0 || m_gotResult) {
        const std::string note =
            closingNote(std::chrono::steady_clock::now() - m_started, calledTools, m_turnTokens);
        if (!note.empty()) {
            append(made(Item::Kind::note, note));
        }
    } else {
        // Reached only when the run failed without a result event; what it wrote as errors is then
        // the best explanation, with the exit code as the fallback.
        std::string message = Strings::trimmed(errors);
        if (message.empty()) {
            message = "Claude Code stopped unexpectedly (code " + std::to_string(status) + ").";
        }
        append(made(Item::Kind::error, friendly(message)));
        if (ClaudeLink::classify(errors) == ClaudeLink::Failure::signIn) {
            toSignedOut();
        }
    }
    emit stateChanged();
    raiseTick();
}

} // namespace kestrova::chat
