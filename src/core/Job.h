#pragma once
// One tool's run state in the window. The work runs on its own thread; every change of the
// watched fields happens on the GUI thread, announced by changed().

#include "Catalog.h"
#include "GuiLink.h"
#include "Reporter.h"
#include "Workers.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kestrova {

class AppStore;

class Job : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, running, done, failed };
    using Files = std::vector<std::filesystem::path>;
    // Runs off the GUI thread; returns the files it produced (none: the run ends idle).
    using Work = std::function<Files(Reporter&)>;
    using Revealer = std::function<void(const Files&)>;

    Job(ToolID tool, AppStore* store, QObject* parent = nullptr);
    ~Job() override; // cancels a running run and waits for its work to notice

    Phase phase() const { return m_phase; }
    bool isRunning() const { return m_phase == Phase::running; }
    double progress() const { return m_progress; }
    const std::string& status() const { return m_status; }
    const Files& outputs() const { return m_outputs; }
    const Files& inputs() const { return m_inputs; }
    const std::optional<std::string>& error() const { return m_error; }
    std::chrono::system_clock::time_point started() const { return m_started; }
    double elapsed() const { return m_elapsed; }
    ToolID tool() const { return m_tool; }

    // Ignored while running. The run starts with no output folder override.
    void start(Files inputs, Work work);
    void reset();
    void cancel();

    // How outputs are shown when "revealWhenDone" is on (the file manager by default).
    void setRevealer(Revealer revealer) { m_revealer = std::move(revealer); }

signals:
    void changed();

private:
    void finish(const Files& files);
    void apply(std::optional<double> fraction, std::optional<std::string> text);
    void endCancelled();

    Phase m_phase = Phase::idle;
    double m_progress = 0;
    std::string m_status;
    Files m_outputs;
    Files m_inputs;
    std::optional<std::string> m_error;
    std::chrono::system_clock::time_point m_started = std::chrono::system_clock::now();
    double m_elapsed = 0;
    ToolID m_tool;
    QPointer<AppStore> m_store;
    std::optional<std::stop_source> m_stop;
    unsigned m_run = 0; // counts runs, so messages of an earlier run are dropped
    std::shared_ptr<GuiLink<Job>> m_link;
    Revealer m_revealer;
    Workers m_workers; // last: joined before the fields above go
};

} // namespace kestrova
