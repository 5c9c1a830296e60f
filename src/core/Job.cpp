/*
 * Carries one tool run from start to its end state and keeps the fields the window shows. The work
 * runs on a worker thread that never touches those fields; progress and the ending come back as
 * closures posted through the link and run on the job's own thread. A run ends in finish,
 * endCancelled or the failure closure, and each of them sets the phase before announcing the
 * change.
 */
#include "Job.h"

#include "AppStore.h"
#include "Log.h"
#include "Memory.h"
#include "Output.h"
#include "Reveal.h"

namespace kestrova {

Job::Job(ToolID tool, AppStore* store, QObject* parent)
    : QObject(parent), m_tool(tool), m_store(store), m_link(GuiLink<Job>::make(this)),
      m_revealer(&Reveal::showInFileManager) {}

Job::~Job() {
    // Comes before the members are destroyed, so work still winding down while m_workers joins it
    // posts into a detached link and is dropped.
    m_link->detach();
}

void Job::start(Files inputs, Work work) {
    if (m_phase == Phase::running) {
        return;
    }
    m_inputs = std::move(inputs);
    m_phase = Phase::running;
    m_progress = 0;
    m_status.clear();
    m_outputs.clear();
    m_error.reset();
    m_started = std::chrono::system_clock::now();
    emit changed();

    // A reporter kept past the end of its run must not move the bar of a later run.
    const unsigned run = ++m_run;
    auto link = m_link;
    auto send = [link, run](std::optional<double> fraction, std::optional<std::string> text) {
        link->post([run, fraction, text = std::move(text)](Job& job) mutable {
            if (job.m_run == run) {
                job.apply(fraction, std::move(text));
            }
        });
    };
    // The thread reaches the job only through the link; the job's destructor stops and
    // joins it, so a released job is not updated and its work never outlives it.
    try {
        m_stop = m_workers.start([link, send, work = std::move(work)](std::stop_token token) {
            RunContext context;
            context.stopToken = std::move(token);
            auto reporter = Reporter::make(send, context);
            // What the run freed goes back to the system before the window hears the end.
            std::function<void(Job&)> end;
            try {
                Files files = work(*reporter);
                end = [files = std::move(files)](Job& job) { job.finish(files); };
            } catch (const Cancelled&) {
                end = [](Job& job) { job.endCancelled(); };
            } catch (...) {
                // Work interrupted by a cancel may surface as some other exception, so the stop
                // token decides whether this counts as cancelled or failed.
                if (context.isCancelled()) {
                    end = [](Job& job) { job.endCancelled(); };
                } else {
                    // The text is built here, inside the handler, because the current exception is
                    // gone once the closure runs on the other thread.
                    end = [text = displayText(std::current_exception())](Job& job) {
                        job.m_error = text;
                        job.m_phase = Phase::failed;
                        emit job.changed();
                    };
                }
            }
            Memory::giveBack();
            // The ending carries no run number: start and reset refuse while the phase is running,
            // so no later run can have begun before it arrives.
            link->post(std::move(end));
        });
    } catch (const KestrovaError& error) {
        m_error = error.message();
        m_phase = Phase::failed;
        emit changed();
    }
}

void Job::endCancelled() {
    m_phase = Phase::idle;
    m_status = "Cancelled";
    emit changed();
}

void Job::apply(std::optional<double> fraction, std::optional<std::string> text) {
    // Drops a report that arrives after the ending but before the next start, when the run number
    // still matches.
    if (m_phase != Phase::running) {
        return;
    }
    if (fraction) {
        m_progress = *fraction;
    }
    if (text) {
        m_status = std::move(*text);
    }
    emit changed();
}

void Job::finish(const Files& files) {
    // No files means nothing to show or record, so the job returns to idle without an error.
    if (files.empty()) {
        m_progress = 0;
        m_status.clear();
        m_phase = Phase::idle;
        emit changed();
        return;
    }
    m_outputs = files;
    m_progress = 1;
    m_elapsed = std::chrono::duration<double>(std::chrono::system_clock::now() - m_started).count();
    m_phase = Phase::done;
    emit changed();
    // The QPointer reads null once the store is destroyed, and the run then goes unrecorded.
    if (m_store) {
        m_store->record(m_tool, files);
    }
    if (Prefs::revealWhenDone() && m_revealer) {
        m_revealer(files);
    }
}

void Job::reset() {
    if (m_phase == Phase::running) {
        return;
    }
    m_phase = Phase::idle;
    m_outputs.clear();
    m_error.reset();
    m_progress = 0;
    m_status.clear();
    emit changed();
}

void Job::cancel() {
    // Only a request: the phase stays running until the work ends, and work that still returns
    // files finishes as done.
    if (m_stop) {
        m_stop->request_stop();
    }
}

} // namespace kestrova
