#pragma once
// The one watched object through which the window follows the local video model: can this
// computer run it, is it on disk and usable, is a setup running and how far it has come, and
// how much disk its folder takes. Every decision about files is the model folder's
// (VideoModelFolder.h); the store turns its answers and progress reports into values that
// change on the GUI thread. GUI thread only.

#include "core/GuiLink.h"
#include "core/Workers.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace kestrova {

class VideoModelStore : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { unsupported, failed, notInstalled, installing, ready };
        Kind kind = Kind::notInstalled;
        std::string text; // the reason (unsupported) or the error (failed)
        bool operator==(const State&) const = default;
    };

    // What the store asks of the model folder; tests stand in for it.
    struct Runner {
        std::function<std::optional<std::string>()> unsupportedReason;
        std::function<bool()> isInstalled;
        std::function<std::filesystem::path()> folder;
        std::function<std::int64_t()> diskUsage;
        // Blocks until done; any thread. Throws KestrovaError or Cancelled.
        std::function<void(const std::function<void(const std::string&, double)>& progress,
                           std::stop_token stop)>
            install;
        std::function<void()> remove;
        static Runner real();
    };

    explicit VideoModelStore(Runner runner = Runner::real(), QObject* parent = nullptr);
    ~VideoModelStore() override;

    // Made on first use, kept until the program ends.
    static VideoModelStore& shared();

    const State& state() const { return m_state; }
    bool isReady() const { return m_state.kind == State::Kind::ready; }
    const std::string& stage() const { return m_stage; }
    double progress() const { return m_progress; }
    std::int64_t onDisk() const { return m_onDisk; }

    // Reads the state again (not while a setup runs) and measures the folder in the
    // background.
    void refresh();
    // Starts a setup unless one runs.
    void install();
    // Asks the running setup to stop; the state follows when it has.
    void cancel();
    // Stops any setup, deletes the model and reads the state again.
    void remove();

signals:
    void changed();

private:
    void measure();
    void setupEnded(std::uint64_t setup, std::optional<std::string> failure, bool cancelled);

    Runner m_runner;
    State m_state;
    std::string m_stage;
    double m_progress = 0;
    std::int64_t m_onDisk = 0;
    std::uint64_t m_setup = 0; // the running setup's number; 0 when none runs
    std::uint64_t m_setups = 0;
    std::optional<std::stop_source> m_stop;
    std::shared_ptr<GuiLink<VideoModelStore>> m_link;
    Workers m_workers; // last: its threads end before the rest goes
};

} // namespace kestrova
