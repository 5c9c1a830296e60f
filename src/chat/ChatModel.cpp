/*
 * Keeps the state of one chat with the command-line assistant and runs its turns. send() checks
 * that a turn may start, asks the person if needed, records the message and starts a ClaudeRun,
 * whose callbacks post events and the end of the run back to this object through m_link. Each turn
 * has a number, so events from an abandoned turn can be told apart and dropped. Changes are
 * announced by signals, emitted after the state they describe is in place.
 */
#include "ChatModel.h"

#include "ChatShared.h"
#include "agent/AgentTools.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/Strings.h"

#include <QUuid>

#include <algorithm>
#include <unordered_map>

namespace fs = std::filesystem;

namespace kestrova::chat {

using namespace shared;

namespace {

std::string newSessionID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

} // namespace

// Without a stored consent m_consented is false, and send() refuses until setConsented(true).
ChatModel::ChatModel(AppStore* store, QObject* parent)
    : QObject(parent), m_store(store),
      m_model(Settings::stringValue(Settings::kClaudeModel).value_or("sonnet")),
      m_consented(Settings::boolValue(Settings::kClaudeConsent, false)),
      m_askEachTime(Settings::boolValue(Settings::kClaudeAskEachTime, false)),
      m_usage(savedUsage()), m_sessionID(newSessionID()), m_link(GuiLink<ChatModel>::make(this)) {}

ChatModel::~ChatModel() {
    // Callbacks of checks and runs hold the link rather than `this`. Detaching comes first, while
    // the members still exist.
    m_link->detach();
}

void ChatModel::setDraft(std::string text) {
    // Unchanged text emits nothing, so a listener that writes the same text back doesn't start a
    // loop.
    if (text != m_draft) {
        m_draft = std::move(text);
        emit stateChanged();
    }
}

void ChatModel::removeAttachment(const fs::path& file) {
    const auto before = m_attachments.size();
    std::erase(m_attachments, file);
    if (m_attachments.size() != before) {
        emit stateChanged();
    }
}

// An empty name is stored as it is; send() then passes no model at all.
void ChatModel::setModel(std::string model) {
    m_model = std::move(model);
    Settings::setString(Settings::kClaudeModel, m_model);
    emit stateChanged();
}

void ChatModel::setConsented(bool on) {
    m_consented = on;
    Settings::setBool(Settings::kClaudeConsent, on);
    emit stateChanged();
}

void ChatModel::setAskEachTime(bool on) {
    m_askEachTime = on;
    Settings::setBool(Settings::kClaudeAskEachTime, on);
    emit stateChanged();
}

void ChatModel::readSettings() {
    // Compared first, so taking a value over never writes it back for nothing.
    if (const bool stored = Settings::boolValue(Settings::kClaudeConsent, false);
        stored != m_consented) {
        setConsented(stored);
    }
    if (const bool stored = Settings::boolValue(Settings::kClaudeAskEachTime, false);
        stored != m_askEachTime) {
        setAskEachTime(stored);
    }
}

void ChatModel::setStatus(ClaudeLink::Status status) {
    // A status handed in from outside counts as a check, so a later checkOnce() starts none.
    m_checked = true;
    m_status = std::move(status);
    emit stateChanged();
}

void ChatModel::checkOnce() {
    if (!m_checked) {
        refresh();
    }
}

void ChatModel::refresh() {
    // Set before the work starts, so checkOnce() doesn't begin a second check while this one runs.
    // A direct refresh() always starts one.
    m_checked = true;
    m_status = ClaudeLink::Checking{};
    emit stateChanged();
    try {
        m_checks.start([link = m_link](std::stop_token) {
            ClaudeLink::Status status = ClaudeLink::check();
            std::vector<std::string> agents = ClaudeLink::installedOtherAgents();
            link->post([status = std::move(status), agents = std::move(agents)](ChatModel& chat) {
                // The agents are stored first because setStatus() emits the signal, and listeners
                // should find both results in place.
                chat.m_otherAgents = agents;
                chat.setStatus(status);
            });
        });
    } catch (const KestrovaError& error) {
        Log::warning("chat check: " + error.message());
        m_status = ClaudeLink::NotInstalled{};
        emit stateChanged();
    }
}

// Skips URLs that aren't local files and files already attached, and emits one signal for the
// whole batch.
void ChatModel::attach(const QList<QUrl>& urls) {
    bool added = false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        const fs::path file = url.toLocalFile().toStdString();
        if (std::find(m_attachments.begin(), m_attachments.end(), file) == m_attachments.end()) {
            m_attachments.push_back(file);
            added = true;
        }
    }
    if (added) {
        emit stateChanged();
    }
}

void ChatModel::newChat() {
    if (m_run) {
        // Only asks the run to end. m_running isn't cleared here, so send() still refuses while it
        // is set.
        m_stopRequested = true;
        m_run->stop();
    }
    // Late events of the old turn must never reach the new conversation's items or session.
    ++m_turn;
    m_steps.clear();
    m_streaming.reset();
    m_items.clear();
    m_attachments.clear();
    m_sessionID = newSessionID();
    m_hasSession = false;
    m_chatTokens = 0;
    emit itemsReset();
    emit stateChanged();
    raiseTick();
}

// With no text and one file /tmp/a.txt the result is "Here are some files.", a blank line,
// "Attached files:" and "- /tmp/a.txt" on its own line.
std::string ChatModel::prompt(const std::string& text, const std::vector<fs::path>& files) {
    std::string prompt = text.empty() ? "Here are some files." : text;
    if (!files.empty()) {
        prompt += "\n\nAttached files:";
        for (const fs::path& file : files) {
            prompt += "\n- " + file.string();
        }
    }
    return prompt;
}

void ChatModel::send(std::optional<std::string> given) {
    const std::string text = Strings::trimmed(given ? *given : m_draft);
    const auto* ready = std::get_if<ClaudeLink::Ready>(&m_status);
    if (m_running || !m_consented || !ready) {
        return;
    }
    // Copied out before confirmSend(): `ready` points into m_status, and if a new status arrives
    // while the question is open, that pointer no longer holds.
    const fs::path claude = ready->tool;
    if (text.empty() && m_attachments.empty()) {
        return;
    }
    if (!confirmSend()) {
        return;
    }
    // Copied because the list is cleared below, while the shown message and the prompt both still
    // need it.
    const std::vector<fs::path> files = m_attachments;
    Item user = made(Item::Kind::user, text);
    user.attachments = files;
    append(std::move(user));
    m_draft.clear();
    m_attachments.clear();
    m_running = true;
    m_started = std::chrono::steady_clock::now();
    // Everything gathered during a turn is reset before the run starts, so nothing from the
    // previous turn counts towards this one.
    m_streaming.reset();
    m_sawDelta = false;
    m_steps.clear();
    m_calls.clear();
    m_loopedTitle.reset();
    m_gotResult = false;
    m_stopRequested = false;
    m_turnTokens = 0;
    emit stateChanged();
    raiseTick();

    // The number is captured by the event callback. newChat() raises m_turn too, so an event of
    // turn 4 that arrives when m_turn is 5 is ignored.
    const unsigned turn = ++m_turn;
    m_run = std::make_unique<ClaudeRun>();
    ClaudeRun::Request request{.claude = claude,
                               .prompt = prompt(text, files),
                               .sessionID = m_sessionID,
                               .resume = m_hasSession,
                               .model = m_model.empty() ? std::nullopt
                                                        : std::optional<std::string>(m_model),
                               .server = m_server};
    try {
        m_run->start(
            request,
            [link = m_link, turn](const json& event) {
                // The event is copied into the posted call, since the reference is only promised
                // for the length of this callback.
                link->post([event, turn](ChatModel& chat) {
                    if (turn == chat.m_turn) {
                        chat.handle(event);
                    }
                });
            },
            [link = m_link](int status, const std::string& errors, bool stopped) {
                // The end of a run is passed on without comparing turns, so finished() is also
                // called for a run that newChat() stopped.
                link->post([status, errors, stopped](ChatModel& chat) {
                    chat.finished(status, errors, stopped);
                });
            });
    } catch (const KestrovaError& error) {
        // The message is already in the list and stays there; the error follows it, and clearing
        // m_running lets the person send again.
        m_run.reset();
        m_running = false;
        append(made(Item::Kind::error, "Couldn't start Claude Code: " + error.message()));
        emit stateChanged();
    }
}

void ChatModel::stop() {
    if (m_run) {
        m_stopRequested = true;
        m_run->stop();
    }
}

// Returns whether to send. A reached limit is asked about first, then a near limit or the wish to
// be asked each time; with neither, it returns true without a question. If m_ask isn't set, a
// question gets a default Answer.
bool ChatModel::confirmSend() {
    const auto ask = [this](const Question& question) {
        return m_ask ? m_ask(question) : Answer{};
    };
    const auto now = PlanUsage::Time::clock::now();
    if (m_usage && m_usage->limited()) {
        const auto& u = *m_usage;
        // The limit counts only while a known reset time lies ahead. With a single reset at 14:00
        // and the clock at 15:00 the saved figures are out of date, and the checks below decide.
        const bool current =
            (u.fiveHourReset && *u.fiveHourReset > now) || (u.weeklyReset && *u.weeklyReset > now);
        if (current) {
            const std::string when =
                PlanUsage::time(u.fiveHourReset ? u.fiveHourReset : u.weeklyReset);
            const Answer answer = ask({"Your Claude plan's limit is reached",
                                       "Claude Code can't take more requests until your limit "
                                       "resets (" +
                                           when + "). Every Kestrova tool still works by hand.",
                                       {"OK", "Try Anyway"},
                                       ""});
            // Buttons are counted from 0, so 1 is "Try Anyway". In the question below, sending is
            // button 0.
            return answer.button == 1;
        }
    }
    const bool near = m_usage && m_usage->nearLimit();
    // A near limit asks even when m_askEachTime is off.
    if (!m_askEachTime && !near) {
        return true;
    }
    Question question;
    if (near) {
        question.message = "You're close to your Claude limit";
        question.informative = m_usage->summary() +
                               ". This request uses more of it, and the limit is shared with any "
                               "other Claude Code sessions you're running.";
    } else {
        question.message = "Send this to Claude?";
        question.informative = "It uses part of your Claude plan's usage. ";
        if (m_usage) {
            question.informative += m_usage->summary();
        }
        // Offered only here, so the warning about a near limit can't be switched off.
        question.suppression = "Don't ask before each message";
    }
    question.buttons = {"Send", "Cancel"};
    const Answer answer = ask(question);
    // Takes effect whichever button was pressed, so ticking the box and cancelling still turns the
    // question off.
    if (!question.suppression.empty() && answer.suppressed) {
        setAskEachTime(false);
    }
    return answer.button == 0;
}

// Overwrites any ID the item came with. newChat() doesn't restart the count, so IDs aren't reused
// between chats. The signal follows the insertion, so its index is already valid.
void ChatModel::append(Item item) {
    item.id = m_nextID++;
    m_items.push_back(std::move(item));
    emit itemAdded(int(m_items.size() - 1));
}

// Only announces the change; the caller has to alter the item first.
void ChatModel::update(size_t index) {
    emit itemChanged(int(index));
}

void ChatModel::raiseTick() {
    ++m_tick;
    emit ticked();
}

// Matches the tool's name exactly and gives no value for a name without a record.
std::optional<ToolID> ChatModel::historyTool(const std::string& agentTool) {
    for (const ToolRecord* record : agent::AgentTools::records()) {
        if (record->name == agentTool) {
            return record->id;
        }
    }
    return std::nullopt;
}

} // namespace kestrova::chat
