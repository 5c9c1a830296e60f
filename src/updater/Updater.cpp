/*
 * Finds a newer release, offers it and installs it. A check fetches and decodes the feed on a
 * worker thread and posts the outcome back to the GUI thread, where the state and the held release
 * change together and are announced. An install starts from that held release: a worker downloads,
 * verifies and stages it, then the GUI thread starts the swap and quits. Workers carry copies of
 * what they need and reach the updater through its link. Banner and alert are worked out from the
 * state and the release, so both follow from the same fields.
 */
#include "Updater.h"

#include "Relaunch.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Settings.h"
#include "core/Strings.h"

#include <QCoreApplication>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace kestrova::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::hours kCheckInterval{6};

// Accepts exactly 64 hex digits in either case. The text comes from the feed and goes into a file
// name, so separators or dots must not get through.
bool isDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

constexpr std::chrono::hours kKeepPartials{24};

// Removes what the updates folder holds that has not been written for a day: a partial
// download is resumed only while it is fresh, never left to sit in the temporary folder.
void clearOldUpdates(const fs::path& folder) {
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ignored;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) {
        std::error_code unknown;
        const auto written = entry.last_write_time(unknown);
        // An entry whose time cannot be read counts as old. One written 23 hours ago stays, one
        // written 25 hours ago goes.
        if (unknown || now - written > kKeepPartials) {
            fs::remove_all(entry.path(), ignored);
        }
    }
}

// The download's file, named by the digest so that a later attempt goes on with it; other
// leftovers of earlier releases, and any older than a day, are removed.
fs::path downloadFile(const std::string& sha256) {
    const fs::path folder = Output::privateFolder("updates");
    clearOldUpdates(folder);
    std::string name = "Kestrova-update-";
    if (isDigest(sha256)) {
        // Lower-cased so that the same digest spelled in another case still finds its partial
        // file.
        name += Strings::asciiLower(sha256);
    } else {
        name += "unknown";
    }
    name += ".tar.gz";
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) {
        // Removing other names leaves at most one download here, the one about to be started or
        // resumed.
        if (entry.path().filename() != name) {
            fs::remove_all(entry.path(), ignored);
        }
    }
    return folder / name;
}

// Rethrows the error to pick its sentence by type. Cancelled is passed on rather than worded,
// because a cancelled job must not show up as a failure.
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const KestrovaError& known) {
        return known.message();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        return displayText(std::current_exception());
    }
}

} // namespace

Config Config::builtIn() {
    std::error_code ignored;
    // The link is resolved to the real program file, whose folder and name become the swap's
    // target. If that fails the path is empty, and so are both fields.
    const fs::path program = fs::canonical("/proc/self/exe", ignored);
    Config config;
    config.feed = KESTROVA_UPDATE_FEED;
    config.current = currentVersion();
    config.connection.userAgent = "Kestrova-Updater/" + config.current;
    config.trust = Trust::builtIn();
    config.installDir = program.parent_path();
    config.program = program.filename().string();
    // Holds its own copies of folder and name, since this local config is gone by the time the
    // swap starts.
    config.startSwap = [installDir = config.installDir,
                        name = config.program](const fs::path& staged) {
        startRelaunch(::getpid(), installDir, staged, name);
    };
    return config;
}

Updater::Updater(Config config, QObject* parent) : QObject(parent), m_config(std::move(config)) {
    m_dismissed = Settings::stringValue(Settings::kDismissedUpdate);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(false); });
}

Updater::~Updater() {
    // Detaching comes before any field is destroyed. After this body the workers, declared last,
    // are the first to go and are joined while the other fields still exist.
    m_link->detach();
}

Updater& Updater::shared() {
    static Updater updater(Config::builtIn());
    return updater;
}

// An equal state (same phase, fraction and message) is not announced again.
void Updater::setState(State state) {
    if (m_state == state) {
        return;
    }
    m_state = std::move(state);
    emit changed();
}

// Old partial downloads are cleared even when automatic checks are off, and a folder that cannot
// be had is only logged.
void Updater::start() {
    try {
        clearOldUpdates(Output::privateFolder("updates"));
    } catch (const KestrovaError& error) {
        Log::info("update folder: " + error.message());
    }
    if (!Settings::boolValue(Settings::kAutoCheckUpdates)) {
        return;
    }
    // The timer first fires after a whole interval, so the check at launch is made separately.
    check(false);
    m_timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(kCheckInterval));
    // The shared updater outlives the application: its timer stops with the event loop.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_timer.stop(); });
    }
}

void Updater::check(bool userInitiated, std::function<void()> done) {
    if (m_state.phase == Phase::downloading || m_state.phase == Phase::installing) {
        if (done) {
            done();
        }
        return;
    }
    if (m_inFlight) {
        // A joiner keeps its own flag: a person who asks while a background check runs still gets
        // an alert from that check's result.
        m_joiners.push_back({userInitiated, std::move(done)});
        return;
    }
    // Set before the worker starts, so that a further call joins this check instead of starting a
    // second one.
    m_inFlight = true;
    m_joiners.push_back({false, std::move(done)}); // its own alert comes from finishCheck
    setState(State::of(Phase::checking));
    try {
        m_workers.start([link = m_link, feed = m_config.feed, connection = m_config.connection,
                         userInitiated](std::stop_token stop) {
            Outcome outcome;
            try {
                outcome.release = decodeRelease(fetchFeed(feed, connection, stop));
            } catch (const Cancelled&) {
                return; // the updater is going
            } catch (...) {
                // The error is turned into text on the worker, so only plain data crosses to the
                // GUI thread.
                outcome.error = errorText(std::current_exception());
            }
            link->post([outcome, userInitiated](Updater& updater) {
                updater.finishCheck(outcome, userInitiated);
            });
        });
    } catch (const KestrovaError& refused) {
        // When no worker can be started, the check ends here and now. Without this the in-flight
        // flag would stay set and later checks would wait in vain.
        finishCheck({std::nullopt, refused.message()}, userInitiated);
    }
}

void Updater::finishCheck(const Outcome& outcome, bool userInitiated) {
    // The release and the dismissal may change within one state: one announcement for all.
    if (outcome.error) {
        Log::info("update check: " + *outcome.error);
        // A failed background check returns quietly to idle. In both cases a release found earlier
        // is kept.
        m_state = userInitiated ? State::failed("Couldn't check for updates: " + *outcome.error)
                                : State::of(Phase::idle);
    } else if (outcome.release->minimumSystem &&
               isNewer(*outcome.release->minimumSystem, systemVersion())) {
        // A release that needs a newer system than this one is not offered; the person is told the
        // program is up to date.
        m_release.reset();
        m_state = State::of(Phase::upToDate);
    } else if (isNewer(outcome.release->version, m_config.current)) {
        m_release = outcome.release;
        if (userInitiated) {
            m_dismissed.reset(); // offered again for this run; the saved setting stays
        }
        m_state = State::of(Phase::available);
    } else {
        m_release.reset();
        m_state = State::of(Phase::upToDate);
    }
    emit changed();
    if (userInitiated) {
        presentResultAlert();
    }
    // Cleared only after the alert: a check requested while the alert is up joins the list and is
    // answered below. If the person chose to install, the phase is now downloading, which has no
    // alert, so joiners are not asked again.
    m_inFlight = false;
    std::vector<Joiner> joiners;
    // Taken out first, because a `done` may call check() again and add to m_joiners during the
    // loop.
    joiners.swap(m_joiners);
    for (Joiner& joiner : joiners) {
        if (joiner.userInitiated) {
            presentResultAlert();
        }
        if (joiner.done) {
            joiner.done();
        }
    }
}

bool showBanner(const State& state, const std::optional<Release>& release,
                const std::optional<std::string>& dismissed) {
    if (!release) {
        return false;
    }
    switch (state.phase) {
    case Phase::downloading:
    case Phase::installing:
    case Phase::failed:
        return true;
    case Phase::available:
        // With nothing dismissed the comparison is true and the banner shows. A dismissed 2.1
        // hides release 2.1 but not 2.2.
        return dismissed != release->version;
    default:
        return false;
    }
}

std::optional<ResultAlert> resultAlert(const State& state, const std::optional<Release>& release,
                                       const std::string& current) {
    switch (state.phase) {
    case Phase::failed:
        return ResultAlert{"Update check failed", state.message, {}};
    case Phase::upToDate:
        return ResultAlert{
            "You're up to date", "Kestrova " + current + " is the newest version.", {}};
    case Phase::available:
        // The install button must stay first: presentResultAlert() takes "first button chosen" as
        // consent to install.
        return ResultAlert{"Kestrova " + (release ? release->version : std::string()) +
                               " is available",
                           (release ? release->notes.value_or("") : std::string()) +
                               "\n\nYou have " + current + ". Install now? Kestrova will restart.",
                           {"Install and Relaunch", "Later"}};
    default:
        return std::nullopt;
    }
}

void Updater::presentResultAlert() {
    const std::optional<ResultAlert> alert = resultAlert(m_state, m_release, m_config.current);
    if (!alert || !m_present) {
        return;
    }
    const bool first = m_present(*alert);
    // The one-button alerts can also report their first button, so the phase decides whether that
    // choice means install.
    if (first && m_state.phase == Phase::available) {
        install();
    }
}

// Without a release the saved dismissal is removed. After a failed install the phase returns to
// available, but the version is now dismissed, so the banner still closes.
void Updater::dismiss() {
    m_dismissed = m_release ? std::optional(m_release->version) : std::nullopt;
    if (m_dismissed) {
        Settings::setString(Settings::kDismissedUpdate, *m_dismissed);
    } else {
        Settings::remove(Settings::kDismissedUpdate);
    }
    if (m_state.phase == Phase::failed) {
        m_state = State::of(m_release ? Phase::available : Phase::idle);
    }
    emit changed();
}

void Updater::install() {
    if (!m_release) {
        return;
    }
    // An address that does not parse strictly, or lacks a scheme or host, ends the install before
    // any state changes.
    const QUrl address(QString::fromStdString(m_release->url), QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty()) {
        return;
    }
    // Set before the worker starts: from here check() turns callers away, and the progress steps
    // below find the phase they require.
    setState(State::downloading(0));
    const Release release = *m_release;
    auto work = [link = m_link, release, config = m_config](std::stop_token stop) {
        try {
            const fs::path file = downloadFile(release.sha256);
            auto shown = std::make_shared<double>(0);
            download(
                release.url, file, config.connection, release.size,
                [link, shown](double fraction) {
                    // A step of half a percent at a time is plenty for a bar.
                    if (fraction - *shown < 0.005 && fraction < 1) {
                        // After 0.400 was shown, 0.403 is dropped and 0.406 passes; 1 gets through
                        // regardless. If the file starts again from nothing, the lower fractions
                        // are dropped too, so the bar waits instead of jumping back.
                        return;
                    }
                    *shown = fraction;
                    link->post([fraction](Updater& updater) {
                        // A step that arrives after the phase has moved on must not bring the
                        // download bar back.
                        if (updater.m_state.phase == Phase::downloading) {
                            updater.setState(State::downloading(fraction));
                        }
                    });
                },
                stop);
            link->post([](Updater& updater) { updater.setState(State::of(Phase::installing)); });
            // If verifying or staging throws, the relaunch below is never posted and the installed
            // program stays as it is.
            const fs::path staged =
                verifyAndStage(file, release, config.installDir, config.program, config.trust);
            link->post([staged](Updater& updater) { updater.relaunch(staged); });
        } catch (const Cancelled&) {
            return;
        } catch (...) {
            const std::string message = errorText(std::current_exception());
            Log::info("update install: " + message);
            link->post([message](Updater& updater) { updater.setState(State::failed(message)); });
        }
    };
    try {
        m_workers.start(std::move(work));
    } catch (const KestrovaError& refused) {
        setState(State::failed(refused.message()));
    }
}

// The swap is started before quitting, so a refusal leaves the program running with the failure
// shown.
void Updater::relaunch(const fs::path& staged) {
    try {
        m_config.startSwap(staged);
    } catch (const KestrovaError& refused) {
        setState(State::failed("Couldn't restart: " + refused.message()));
        return;
    }
    if (m_quit) {
        m_quit();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace kestrova::updater
