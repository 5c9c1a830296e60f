/*
 * Keeps the state of the local video model for the window and runs setups and disk measurements on
 * worker threads. The workers never touch the store directly: they post closures through the link,
 * and those change the members and emit changed(). Each setup has a number, and a report whose
 * number is no longer m_setup is dropped. refresh() does nothing while the state is installing, so
 * code that ends a setup must set another state before calling it.
 */
#include "VideoModelStore.h"

#include "VideoModelFolder.h"
#include "core/KestrovaError.h"
#include "core/Log.h"

namespace kestrova {

namespace fs = std::filesystem;

VideoModelStore::Runner VideoModelStore::Runner::real() {
    return {
        .unsupportedReason = &VideoModel::unsupportedReason,
        .isInstalled = &VideoModel::isInstalled,
        .folder = &VideoModel::folder,
        .diskUsage = &VideoModel::diskUsage,
        .install = [](const std::function<void(const std::string&, double)>& progress,
                      std::stop_token stop) { VideoModel::install(progress, stop); },
        .remove = &VideoModel::remove,
    };
}

// The first measurement starts here already, which works because m_link and m_workers are built
// before the body runs.
VideoModelStore::VideoModelStore(Runner runner, QObject* parent)
    : QObject(parent), m_runner(std::move(runner)), m_link(GuiLink<VideoModelStore>::make(this)) {
    refresh();
}

// Detached before any member is destroyed, since workers may still hold the link and post through
// it.
VideoModelStore::~VideoModelStore() {
    m_link->detach();
}

VideoModelStore& VideoModelStore::shared() {
    static VideoModelStore* store = new VideoModelStore;
    return *store;
}

void VideoModelStore::refresh() {
    if (m_state.kind == State::Kind::installing) {
        return;
    }
    // Asked first: on an unsupported computer the state is unsupported whatever is on disk.
    if (std::optional<std::string> reason = m_runner.unsupportedReason()) {
        m_state = {State::Kind::unsupported, std::move(*reason)};
    } else {
        m_state = {m_runner.isInstalled() ? State::Kind::ready : State::Kind::notInstalled, {}};
    }
    emit changed();
    measure();
}

void VideoModelStore::measure() {
    const fs::path folder = m_runner.folder();
    // Copied so that the worker needs neither the store nor its members.
    auto usage = m_runner.diskUsage;
    auto link = m_link;
    // Never cancelled: when measurements overlap, the last to finish sets the figure.
    m_workers.start([folder, usage, link](std::stop_token) {
        std::error_code error;
        const std::int64_t bytes = fs::exists(fs::symlink_status(folder, error)) ? usage() : 0;
        link->post([bytes](VideoModelStore& store) {
            store.m_onDisk = bytes;
            emit store.changed();
        });
    });
}

void VideoModelStore::install() {
    // Tests the number and not the state, so after cancel() a new setup can't start until
    // setupEnded() has cleared it.
    if (m_setup != 0) {
        return;
    }
    const std::uint64_t setup = ++m_setups;
    m_setup = setup;
    m_state = {State::Kind::installing, {}};
    m_stage = "Starting…";
    m_progress = 0;
    emit changed();
    auto link = m_link;
    auto install = m_runner.install;
    m_stop = m_workers.start([setup, link, install](std::stop_token stop) {
        std::optional<std::string> failure;
        bool cancelled = false;
        try {
            install(
                [link, setup](const std::string& stage, double fraction) {
                    link->post([setup, stage, fraction](VideoModelStore& store) {
                        // If setup 1 is removed and setup 2 started, a late report from 1 finds
                        // m_setup at 2 and changes nothing.
                        if (store.m_setup == setup &&
                            store.m_state.kind == State::Kind::installing) {
                            store.m_stage = stage;
                            store.m_progress = fraction;
                            emit store.changed();
                        }
                    });
                },
                stop);
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (...) {
            // An error raised after a stop request is treated as part of stopping, so the person
            // sees no failure.
            cancelled = stop.stop_requested();
            failure = displayText(std::current_exception());
        }
        link->post([setup, failure, cancelled](VideoModelStore& store) {
            store.setupEnded(setup, failure, cancelled);
        });
    });
}

void VideoModelStore::setupEnded(std::uint64_t setup, std::optional<std::string> failure,
                                 bool cancelled) {
    if (m_setup != setup) {
        return; // a setup that remove() already let go of; a newer one may be running
    }
    m_setup = 0;
    m_stop.reset();
    if (failure && !cancelled) {
        Log::info("video model setup failed: " + *failure);
        m_state = {State::Kind::failed, std::move(*failure)};
        emit changed();
        // Only measures: refresh() would replace the failed state, and its text, with what the
        // disk says.
        measure();
        return;
    }
    // Moves the state off installing so that refresh() runs; refresh() then sets the final kind
    // from the runner's answers.
    m_state = {cancelled || failure ? State::Kind::notInstalled : State::Kind::ready, {}};
    refresh();
}

void VideoModelStore::cancel() {
    if (m_setup != 0 && m_stop) {
        m_stop->request_stop();
    }
}

void VideoModelStore::remove() {
    if (m_setup != 0 && m_stop) {
        m_stop->request_stop();
    }
    // Cleared without waiting for the worker, whose later reports and ending no longer match.
    m_setup = 0;
    m_stop.reset();
    try {
        m_runner.remove();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // A failed removal is only logged; the refresh below shows whether the model is still
        // installed.
        Log::warning("video model: removing failed: " + displayText(std::current_exception()));
    }
    m_state = {State::Kind::notInstalled, {}};
    refresh();
}

} // namespace kestrova
