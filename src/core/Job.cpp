#include "Job.h"

#include "AppStore.h"
#include "Output.h"
#include "Reveal.h"

#include <QMetaObject>

#include <mutex>
#include <thread>

namespace kestrova {

// The worker's weak hold on the job: cleared by the destructor under the lock, so a worker
// never posts to a job that is gone.
struct Job::Link {
    std::mutex lock;
    Job* job = nullptr;

    template <typename F> void post(F&& action) {
        std::lock_guard guard(lock);
        if (job) {
            QMetaObject::invokeMethod(job, std::forward<F>(action), Qt::QueuedConnection);
        }
    }
};

Job::Job(ToolID tool, AppStore* store, QObject* parent)
    : QObject(parent), m_tool(tool), m_store(store), m_link(std::make_shared<Link>()),
      m_revealer(&Reveal::showInFileManager) {
    m_link->job = this;
}

Job::~Job() {
    {
        std::lock_guard guard(m_link->lock);
        m_link->job = nullptr;
    }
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
    auto link = m_link;
    RunContext context;
    context.stopToken = m_stop->get_token();
    auto reporter = Reporter::make(
        [link](std::optional<double> fraction, std::optional<std::string> text) {
            link->post([link, fraction, text = std::move(text)] {
                if (link->job) {
                    link->job->apply(fraction, text);
                }
            });
        },
        context);

    // Detached: the thread holds the job only through the link, so a job released while its
    // work runs is simply not updated.
    std::thread([link, reporter, work = std::move(work), context]() mutable {
        try {
            Files files = work(*reporter);
            link->post([link, files = std::move(files)] {
                if (link->job) {
                    link->job->finish(files);
                }
            });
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
            link->post([link, cancelled, text = std::move(text)] {
                Job* job = link->job;
                if (!job) {
                    return;
                }
                if (cancelled) {
                    job->m_phase = Phase::idle;
                    job->m_status = "Cancelled";
                } else {
                    job->m_error = text;
                    job->m_phase = Phase::failed;
                }
                emit job->changed();
            });
        }
    }).detach();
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
