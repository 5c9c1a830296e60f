#include "Job.h"

#include "AppStore.h"
#include "Log.h"
#include "Output.h"
#include "Reveal.h"

#include <system_error>
#include <thread>

namespace kestrova {

Job::Job(ToolID tool, AppStore* store, QObject* parent)
    : QObject(parent), m_tool(tool), m_store(store), m_link(GuiLink<Job>::make(this)),
      m_revealer(&Reveal::showInFileManager) {}

Job::~Job() {
    m_link->detach();
    if (m_stop) {
        m_stop->request_stop();
    }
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

    m_stop.emplace();
    // A reporter kept past the end of its run must not move the bar of a later run.
    const unsigned run = ++m_run;
    auto link = m_link;
    RunContext context;
    context.stopToken = m_stop->get_token();
    auto reporter = Reporter::make(
        [link, run](std::optional<double> fraction, std::optional<std::string> text) {
            link->post([run, fraction, text = std::move(text)](Job& job) mutable {
                if (job.m_run == run) {
                    job.apply(fraction, std::move(text));
                }
            });
        },
        context);

    // Detached: the thread holds the job only through the link, so a job released while its
    // work runs is simply not updated.
    try {
        std::thread([link, reporter, work = std::move(work), context]() mutable {
            try {
                Files files = work(*reporter);
                link->post([files = std::move(files)](Job& job) { job.finish(files); });
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                bool cancelled = context.isCancelled();
                try {
                    std::rethrow_exception(error);
                } catch (const Cancelled&) {
                    cancelled = true;
                } catch (...) {
                }
                std::string text = cancelled ? std::string() : displayText(error);
                link->post([cancelled, text = std::move(text)](Job& job) {
                    if (cancelled) {
                        job.m_phase = Phase::idle;
                        job.m_status = "Cancelled";
                    } else {
                        job.m_error = text;
                        job.m_phase = Phase::failed;
                    }
                    emit job.changed();
                });
            }
        }).detach();
    } catch (const std::system_error& error) {
        Log::warning(std::string("job thread: ") + error.what());
        m_error = "Kestrova couldn't start this task. Close some programs and try again.";
        m_phase = Phase::failed;
        emit changed();
    }
}

void Job::apply(std::optional<double> fraction, std::optional<std::string> text) {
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
    if (m_stop) {
        m_stop->request_stop();
    }
}

} // namespace kestrova
