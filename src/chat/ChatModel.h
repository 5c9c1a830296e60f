#pragma once
// The one Ask Claude conversation of a running app: its items, the state of the person's
// Claude Code, the draft and its files, the running turn, the model, the consent choices, the
// plan usage and the tokens. Turns run Claude Code through ClaudeRun with Kestrova's own agent
// server as its only tool source; the model turns the run's stream-json events into items.
// GUI thread only; the Claude Code check and the run's output are read on threads of their
// own and handed back to this thread.

#include "agent/AgentResult.h"
#include "core/Catalog.h"
#include "core/GuiLink.h"
#include "core/Workers.h"
#include "language/ClaudeLink.h"
#include "language/ClaudeRun.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
class AppStore;
}

namespace kestrova::chat {

using PlanUsage = ClaudeLink::PlanUsage;

enum class StepState { running, done, failed };

// A file one tool call saved, with the facts the tool gave for it.
using OutputFile = agent::SavedFile;

struct Item {
    enum class Kind { user, assistant, step, files, error, note };
    uint64_t id = 0; // unique within the app run
    Kind kind = Kind::note;
    std::string text;   // the message, answer, step title, error or note
    std::string detail; // step: what the call works on
    StepState state = StepState::running;
    std::string failure;                            // failed step: the reason
    std::vector<std::filesystem::path> attachments; // user
    std::vector<OutputFile> files;                  // files
};

// A question before sending: the message, the informative text, the buttons (the first is
// the default) and, when not empty, the title of a "don't ask again" check box.
struct Question {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    std::string suppression;
};
struct Answer {
    int button = -1; // index into Question::buttons; -1 when closed without a choice
    bool suppressed = false;
};
using Ask = std::function<Answer(const Question&)>;

class ChatModel : public QObject {
    Q_OBJECT
public:
    // `store` receives the history of the tools' outputs; it may be null in tests.
    explicit ChatModel(AppStore* store, QObject* parent = nullptr);
    ~ChatModel() override; // stops a running turn; its end then changes nothing

    const std::vector<Item>& items() const { return m_items; }
    bool isEmpty() const { return m_items.empty(); }
    const ClaudeLink::Status& status() const { return m_status; }
    const std::string& draft() const { return m_draft; }
    void setDraft(std::string text);
    const std::vector<std::filesystem::path>& attachments() const { return m_attachments; }
    void removeAttachment(const std::filesystem::path& file);
    bool isRunning() const { return m_running; }
    int tick() const { return m_tick; }
    const std::string& model() const { return m_model; }
    void setModel(std::string model);
    bool consented() const { return m_consented; }
    void setConsented(bool on);
    bool askEachTime() const { return m_askEachTime; }
    void setAskEachTime(bool on);
    const std::optional<PlanUsage>& usage() const { return m_usage; }
    int64_t chatTokens() const { return m_chatTokens; }
    const std::vector<std::string>& otherAgents() const { return m_otherAgents; }
    const std::string& sessionID() const { return m_sessionID; }
    bool hasSession() const { return m_hasSession; }
    bool checked() const { return m_checked; }

    // The Claude Code state as a check found it; for the check itself, screenshots and tests.
    void setStatus(ClaudeLink::Status status);
    // Takes over "claudeConsent" and "claudeAskEachTime" when they were changed elsewhere.
    void readSettings();

    // Looks for Claude Code unless a look was started before.
    void checkOnce();
    // Looks for Claude Code again.
    void refresh();
    // Adds file URLs not attached yet; other URLs are skipped.
    void attach(const QList<QUrl>& urls);
    void newChat();
    // Sends `text`, or the draft; silently does nothing when it cannot be sent.
    void send(std::optional<std::string> text = std::nullopt);
    void stop();

    // The questions before a message; by default none is answered (so nothing is sent when
    // one is asked). The window puts its dialogs here.
    void setAsk(Ask ask) { m_ask = std::move(ask); }
    // The agent server Claude Code starts; absent: this program. For tests.
    void setServer(std::optional<std::filesystem::path> server) { m_server = std::move(server); }

    // One stream-json event of the running turn, and the turn's end. Called by the run's
    // callbacks on this thread; public for tests.
    void handle(const nlohmann::json& event);
    void finished(int status, const std::string& errors, bool stopped);

    // The saved plan usage with expired windows cleared.
    static std::optional<PlanUsage> savedUsage();
    static std::string encodeUsage(const PlanUsage& usage);
    static std::optional<PlanUsage> decodeUsage(const std::string& text);
    // A short text naming what a tool call works on.
    static std::string detail(const nlohmann::json& input);
    // The text of a tool result's content.
    static std::string textOf(const nlohmann::json& content);
    // The files of the saved-file block of a tool result that exist.
    static std::vector<OutputFile> outputs(const std::string& text);
    // The tool under which an agent tool's outputs are recorded in the history.
    static std::optional<ToolID> historyTool(const std::string& agentTool);
    static std::string friendly(const std::string& error);
    static std::string tokens(int64_t count);
    // The closing note of a turn; empty for none.
    static std::string closingNote(std::chrono::duration<double> took, bool calledTools,
                                   int64_t tokens);
    // The prompt for a message and its files.
    static std::string prompt(const std::string& text,
                              const std::vector<std::filesystem::path>& files);

signals:
    void itemsReset();
    void itemAdded(int index);
    void itemChanged(int index);
    void itemRemoved(int index);
    // Anything but the items changed: status, draft, files, running, usage, tokens, settings.
    void stateChanged();
    // Raised when a turn starts and ends and as its answer, steps and results arrive.
    void ticked();

private:
    struct StepRef {
        size_t index;
        std::string tool;
    };
    void append(Item item);
    void update(size_t index);
    void raiseTick();
    bool confirmSend();
    void handleStream(const nlohmann::json& inner);
    void handleAssistant(const nlohmann::json& content);
    void handleUser(const nlohmann::json& content);
    void handleResult(const nlohmann::json& event);
    void toSignedOut();

    AppStore* m_store;
    std::vector<Item> m_items;
    ClaudeLink::Status m_status = ClaudeLink::Checking{};
    std::string m_draft;
    std::vector<std::filesystem::path> m_attachments;
    bool m_running = false;
    int m_tick = 0;
    std::string m_model;
    bool m_consented = false;
    bool m_askEachTime = false;
    std::optional<PlanUsage> m_usage;
    int64_t m_chatTokens = 0;
    std::vector<std::string> m_otherAgents;

    bool m_checked = false;
    std::string m_sessionID;
    bool m_hasSession = false;
    std::unique_ptr<ClaudeRun> m_run;
    unsigned m_turn = 0; // events of an older run are dropped
    bool m_stopRequested = false;
    std::optional<size_t> m_streaming;
    bool m_sawDelta = false;
    std::map<std::string, StepRef> m_steps;
    // This turn's tool calls by tool and arguments, to stop one that repeats without end.
    std::map<std::string, int> m_calls;
    std::optional<std::string> m_loopedTitle; // the step repeated too often; the turn stops
    bool m_gotResult = false;
    int64_t m_turnTokens = 0;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    uint64_t m_nextID = 1;
    Ask m_ask;
    std::optional<std::filesystem::path> m_server;
    std::shared_ptr<GuiLink<ChatModel>> m_link;
    Workers m_checks; // last: joined before the fields above go
};

} // namespace kestrova::chat
