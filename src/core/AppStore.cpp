/*
 * Keeps the window's shared state and announces changes through signals. Opening a tool with files
 * filters them, clears that tool's session and hands them to a worker thread for conversion; the
 * results return to the session through its link. A counter in the session decides which
 * preparation may still write to it. Produced files go to the front of a bounded history, which is
 * saved after each change.
 */
#include "AppStore.h"

#include "Output.h"

namespace fs = std::filesystem;

namespace kestrova {

ToolSession::ToolSession(ToolID tool, AppStore* store, QObject* parent)
    : QObject(parent), m_store(store), m_job(new Job(tool, store, this)),
      m_link(GuiLink<ToolSession>::make(this)) {}

// Callbacks of a running preparation hold their own share of the link, so the link can outlive the
// session. Detaching it keeps them from reaching a destroyed object.
ToolSession::~ToolSession() {
    m_link->detach();
}

void ToolSession::setFiles(std::vector<fs::path> files) {
    m_files = std::move(files);
    emit changed();
}

void ToolSession::setPreparing(std::optional<std::string> text) {
    m_preparing = std::move(text);
    emit changed();
}

AppStore::AppStore(std::optional<fs::path> historyFile, QObject* parent)
    : QObject(parent), m_historyFile(historyFile ? *historyFile : History::defaultFile()) {
    m_history = History::load(m_historyFile);
}

AppStore::~AppStore() = default;

void AppStore::setRoute(std::optional<Route> route) {
    m_route = route;
    emit changed();
}

void AppStore::setQuery(std::string query) {
    m_query = std::move(query);
    emit changed();
}

void AppStore::setPickFiles(std::vector<fs::path> files) {
    m_pickFiles = std::move(files);
    emit changed();
}

// Creates the session on first request. The map holds plain pointers and the store, as QObject
// parent, deletes them; entries are not removed, so the reference stays good while the store
// lives.
ToolSession& AppStore::session(ToolID tool) {
    auto found = m_sessions.find(tool);
    if (found == m_sessions.end()) {
        found = m_sessions.emplace(tool, new ToolSession(tool, this, this)).first;
    }
    return *found->second;
}

void AppStore::open(ToolID tool, const std::vector<fs::path>& files) {
    ToolSession& chosen = session(tool);
    // The page changes before the test for files, so opening a tool without files returns to its
    // session with earlier inputs and job untouched.
    setRoute(Route::toolPage(tool));
    if (files.empty()) {
        return;
    }
    const ToolInfo& info = ToolIDs::info(tool);
    std::vector<fs::path> kept;
    for (const fs::path& file : files) {
        if (info.accepts(file)) {
            kept.push_back(file);
        }
    }
    // A tool for a single file takes the first accepted one: of three suitable files dropped on
    // it, two are ignored.
    if (!info.multiple && kept.size() > 1) {
        kept.resize(1);
    }
    // This happens even when no file was accepted, so the page then shows no inputs rather than
    // those of an earlier call.
    chosen.setFiles({});
    chosen.job().reset();

    // Counted up before the test for a preparer, so a preparation still running is void in either
    // case. If the first call got 1 and a second gets 2, a late result of the first finds 2 and is
    // dropped.
    const unsigned generation = ++chosen.m_preparation;
    if (!m_preparer) {
        chosen.setFiles(std::move(kept));
        return;
    }
    // Status and result hop back through the session's link, and a newer preparation of the
    // same tool makes an older one's void.
    auto onMain = [link = chosen.m_link, generation](auto action) {
        link->post([generation, action = std::move(action)](ToolSession& session) {
            if (session.m_preparation == generation) {
                action(session);
            }
        });
    };
    prepare(
        std::move(kept), tool,
        [onMain](std::optional<std::string> text) {
            onMain([text](ToolSession& s) { s.setPreparing(text); });
        },
        [onMain](Prepared result) {
            // The files are set even beside an error, since a failed preparation hands back the
            // files it was given.
            onMain([result](ToolSession& s) {
                s.setFiles(result.files);
                if (result.error) {
                    s.setPreparing(result.error);
                }
            });
        });
}

void AppStore::prepare(std::vector<fs::path> files, ToolID tool,
                       std::function<void(std::optional<std::string>)> status,
                       std::function<void(Prepared)> done) {
    if (!m_preparer) {
        done({std::move(files), std::nullopt});
        return;
    }
    // The store stops and joins its preparations when it goes, so none outlives it.
    auto work = [preparer = m_preparer, files, tool, status, done](std::stop_token token) {
        RunContext context;
        context.stopToken = std::move(token);
        Prepared result;
        try {
            result = preparer(files, tool, status, *Reporter::make([](auto, auto) {}, context));
        } catch (const Cancelled&) {
            // A cancelled preparation ends without calling `done`.
            return;
        } catch (...) {
            // Any other failure passes the unconverted files on with the error text, so the caller
            // still gets an answer.
            result = {files, displayText(std::current_exception())};
        }
        done(std::move(result));
    };
    try {
        m_preparations.start(std::move(work));
    } catch (const KestrovaError& error) {
        // Without a thread the files are used as they are, with the reason beside them.
        done({std::move(files), error.message()});
    }
}

int AppStore::runningCount() const {
    int count = 0;
    for (const auto& [tool, session] : m_sessions) {
        count += session->job().isRunning() ? 1 : 0;
    }
    return count;
}

// One call's outputs share a timestamp and keep their given order ahead of the older entries:
// recording a and b gives a, b, then the rest.
void AppStore::record(ToolID tool, const std::vector<fs::path>& outputs) {
    const auto now = std::chrono::system_clock::now();
    std::vector<HistoryItem> entries;
    entries.reserve(outputs.size());
    for (const fs::path& output : outputs) {
        entries.push_back({Output::newUUID(), tool, now, output.string()});
    }
    m_history.insert(m_history.begin(), entries.begin(), entries.end());
    // New entries stand at the front, so cutting the tail drops the oldest ones first.
    if (m_history.size() > History::kLimit) {
        m_history.resize(History::kLimit);
    }
    emit historyChanged();
    saveHistory();
}

void AppStore::saveHistory() {
    History::save(m_historyFile, m_history);
}

void AppStore::removeHistory(const HistoryItem& item) {
    // Copy the id: `item` may refer into m_history itself.
    const std::string id = item.id;
    std::erase_if(m_history, [&](const HistoryItem& entry) { return entry.id == id; });
    emit historyChanged();
    saveHistory();
}

void AppStore::clearHistory() {
    m_history.clear();
    emit historyChanged();
    saveHistory();
}

// Returns null while no factory is set. Nothing is remembered about that, so a call made after
// setChatFactory still creates the model.
QObject* AppStore::chat() {
    if (!m_chat && m_chatFactory) {
        m_chat = m_chatFactory(*this);
    }
    return m_chat.get();
}

} // namespace kestrova
