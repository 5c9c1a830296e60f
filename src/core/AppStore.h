#pragma once
// The app-wide state of the window: route, search text, files waiting for a tool, the
// history of produced files and one ToolSession per opened tool. GUI thread only.

#include "Catalog.h"
#include "GuiLink.h"
#include "History.h"
#include "Job.h"
#include "Workers.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct Route {
    enum class Kind { home, history, chat, models, tool };
    Kind kind = Kind::home;
    ToolID tool = ToolID::trimVideo; // meaningful only for Kind::tool

    static Route toolPage(ToolID id) { return {Kind::tool, id}; }
    bool operator==(const Route& other) const {
        return kind == other.kind && (kind != Kind::tool || tool == other.tool);
    }
};

} // namespace kestrova

template <> struct std::hash<kestrova::Route> {
    size_t operator()(const kestrova::Route& route) const noexcept {
        const size_t kind = size_t(route.kind);
        return route.kind == kestrova::Route::Kind::tool ? kind * 64 + size_t(route.tool) : kind;
    }
};

namespace kestrova {

// The state of one tool's page that survives leaving and re-entering it.
class ToolSession : public QObject {
    Q_OBJECT
public:
    ToolSession(ToolID tool, AppStore* store, QObject* parent = nullptr);
    ~ToolSession() override; // a preparation still running then changes nothing

    const std::vector<std::filesystem::path>& files() const { return m_files; }
    void setFiles(std::vector<std::filesystem::path> files);
    // The conversion's status text while inputs are prepared; its error text after a failure.
    const std::optional<std::string>& preparing() const { return m_preparing; }
    void setPreparing(std::optional<std::string> text);
    Job& job() { return *m_job; }
    // The store that made this session; it outlives the session.
    AppStore& store() const { return *m_store; }

signals:
    void changed();

private:
    friend class AppStore;
    AppStore* m_store;
    std::vector<std::filesystem::path> m_files;
    std::optional<std::string> m_preparing;
    Job* m_job;
    unsigned m_preparation = 0; // newest preparation wins
    std::shared_ptr<GuiLink<ToolSession>> m_link;
};

class AppStore : public QObject {
    Q_OBJECT
public:
    // Converts inputs that cannot be read directly; runs off the GUI thread. `status` may be
    // called from any thread (std::nullopt clears the line). `reporter` sends nothing; it
    // carries the stop requested when the store goes.
    struct Prepared {
        std::vector<std::filesystem::path> files;
        std::optional<std::string> error;
    };
    using Preparer = std::function<Prepared(
        const std::vector<std::filesystem::path>& files, ToolID tool,
        const std::function<void(std::optional<std::string>)>& status, Reporter& reporter)>;

    // `historyFile` defaults to History::defaultFile().
    explicit AppStore(std::optional<std::filesystem::path> historyFile = std::nullopt,
                      QObject* parent = nullptr);
    ~AppStore() override; // stops and waits for preparations still running

    const std::optional<Route>& route() const { return m_route; }
    void setRoute(std::optional<Route> route);
    const std::string& query() const { return m_query; }
    void setQuery(std::string query);
    const std::vector<std::filesystem::path>& pickFiles() const { return m_pickFiles; }
    void setPickFiles(std::vector<std::filesystem::path> files);
    const std::vector<HistoryItem>& history() const { return m_history; }

    ToolSession& session(ToolID tool);
    // Shows the tool and, when files are given, makes the accepted ones its inputs (after
    // preparation). Returns at once.
    void open(ToolID tool, const std::vector<std::filesystem::path>& files);
    int runningCount() const;
    // Converts `files` for `tool` through the preparer on a worker thread of the store.
    // `status` and `done` are called on that thread (done exactly once, unless the store goes
    // first); without a preparer, or without a thread, `done` runs at once on this thread with
    // the files as they are (and the reason, when no thread could be had).
    void prepare(std::vector<std::filesystem::path> files, ToolID tool,
                 std::function<void(std::optional<std::string>)> status,
                 std::function<void(Prepared)> done);

    void record(ToolID tool, const std::vector<std::filesystem::path>& outputs);
    void saveHistory();
    void removeHistory(const HistoryItem& item);
    void clearHistory();

    // The app wires the input converter of the video engine here; without one, inputs are
    // used as they are.
    void setPreparer(Preparer preparer) { m_preparer = std::move(preparer); }

    // The chat model is made by the chat module on first use and kept for the store's life.
    using ChatFactory = std::function<std::unique_ptr<QObject>(AppStore&)>;
    void setChatFactory(ChatFactory factory) { m_chatFactory = std::move(factory); }
    QObject* chat();

signals:
    void changed();
    void historyChanged();

private:
    std::optional<Route> m_route = Route{};
    std::string m_query;
    std::vector<std::filesystem::path> m_pickFiles;
    std::vector<HistoryItem> m_history;
    std::map<ToolID, ToolSession*> m_sessions;
    std::unique_ptr<QObject> m_chat;
    ChatFactory m_chatFactory;
    Preparer m_preparer;
    std::filesystem::path m_historyFile;
    Workers m_preparations; // last: joined before the fields above go
};

} // namespace kestrova
