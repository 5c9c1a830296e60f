#pragma once
// Helpers for the photo page tests: running a page's job to its end, and small pictures
// written by Qt.

#include "TestSupport.h"
#include "core/Job.h"

#include <QColor>
#include <QImage>

#include <filesystem>
#include <functional>
#include <future>

namespace kestrova::test {

// Starts the work on a fresh job of `tool` and waits for it to end; the job is returned done
// or failed.
inline std::unique_ptr<Job> runJob(ToolID tool, Job::Files inputs, Job::Work work) {
    auto job = std::make_unique<Job>(tool, nullptr);
    job->setRevealer({});
    job->start(std::move(inputs), std::move(work));
    waitFor([&] { return !job->isRunning(); }, 60000);
    return job;
}

// A picture filled with one colour, saved by Qt in the format of the name's extension.
inline std::filesystem::path solidPicture(const std::filesystem::path& file, QSize size,
                                          const QColor& color) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    picture.save(QString::fromStdString(file.string()));
    return file;
}

// Blocks the calling thread until opened; for fakes that must finish late.
class Gate {
public:
    void open() { m_promise.set_value(); }
    void wait() const { m_future.wait(); }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future = m_promise.get_future().share();
};

} // namespace kestrova::test
