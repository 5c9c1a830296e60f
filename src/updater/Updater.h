#pragma once
// The one updater of the window: checks the feed (at start, every six hours and on request),
// holds the newer release it found, downloads, verifies and stages it, and hands over to the
// relaunch script. Everything the window shows about updates is read from here; every field
// changes on the GUI thread, each change announced by changed(). The network and the disk
// work run on worker threads owned by the updater.

#include "Release.h"
#include "Stage.h"
#include "Transfer.h"
#include "core/GuiLink.h"
#include "core/Workers.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::updater {

enum class Phase { idle, checking, upToDate, available, downloading, installing, failed };

struct State {
    Phase phase = Phase::idle;
    double fraction = 0; // downloading: 0 to 1
    std::string message; // failed: the sentence for the person
    bool operator==(const State&) const = default;
    static State of(Phase phase) { return {phase, 0, {}}; }
    static State downloading(double fraction) { return {Phase::downloading, fraction, {}}; }
    static State failed(std::string message) { return {Phase::failed, 0, std::move(message)}; }
};

// The alert that answers a check the person asked for.
struct ResultAlert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons; // none: the alert's single default button
    bool operator==(const ResultAlert&) const = default;
};

// Whether the banner shows: only with a release, while it downloads, installs or failed, and
// while it is on offer unless its version was put aside.
bool showBanner(const State& state, const std::optional<Release>& release,
                const std::optional<std::string>& dismissed);
// The alert that answers a person's check in `state`; none for the states without one.
std::optional<ResultAlert> resultAlert(const State& state, const std::optional<Release>& release,
                                       const std::string& current);

struct Config {
    std::string feed;    // https
    std::string current; // this program's version
    Connection connection;
    Trust trust;
    std::filesystem::path installDir; // the folder the program runs from
    std::string program;              // its file name there
    // Starts the swap into `staged` once this process has ended; throws KestrovaError.
    std::function<void(const std::filesystem::path& staged)> startSwap;
    // The built-in feed, key and install of the running program.
    static Config builtIn();
};

class Updater : public QObject {
    Q_OBJECT
public:
    explicit Updater(Config config, QObject* parent = nullptr);
    ~Updater() override; // stops and joins the checks and downloads still running

    // The program's updater, made on first use (GUI thread).
    static Updater& shared();

    const State& state() const { return m_state; }
    const std::optional<Release>& release() const { return m_release; }
    const std::optional<std::string>& dismissedVersion() const { return m_dismissed; }
    const std::string& current() const { return m_config.current; }

    // Once at launch: with "autoCheckUpdates" on, a check now and every six hours.
    void start();
    // Runs one check of the feed, or joins the one running; `done` is called when it is
    // over. A person's check ends with the result alert. Ignored (done at once) while a
    // release downloads or installs.
    void check(bool userInitiated, std::function<void()> done = {});
    bool showBanner() const { return updater::showBanner(m_state, m_release, m_dismissed); }
    // Puts the offered version aside (saved), or closes a failure.
    void dismiss();
    // Downloads, verifies and stages the release, then starts the swap and quits.
    void install();

    // How alerts are shown: returns true when the first button was chosen.
    void setAlertPresenter(std::function<bool(const ResultAlert&)> present) {
        m_present = std::move(present);
    }
    // How the program quits for the swap (default: the application's quit).
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

signals:
    void changed();

protected:
    // Puts the updater in a state without a feed: for pictures and tests of its views.
    void present(State state, std::optional<Release> release) {
        m_state = std::move(state);
        m_release = std::move(release);
        emit changed();
    }

private:
    struct Joiner {
        bool userInitiated;
        std::function<void()> done;
    };
    struct Outcome {
        std::optional<Release> release;
        std::optional<std::string> error;
    };
    void setState(State state);
    void finishCheck(const Outcome& outcome, bool userInitiated);
    void presentResultAlert();
    void relaunch(const std::filesystem::path& staged);

    Config m_config;
    State m_state;
    std::optional<Release> m_release;
    std::optional<std::string> m_dismissed;
    bool m_inFlight = false;
    std::vector<Joiner> m_joiners;
    std::function<bool(const ResultAlert&)> m_present;
    std::function<void()> m_quit;
    QTimer m_timer;
    std::shared_ptr<GuiLink<Updater>> m_link = GuiLink<Updater>::make(this);
    Workers m_workers; // last: joined before the fields its threads post to go
};

} // namespace kestrova::updater
