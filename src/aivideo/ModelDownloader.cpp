/*
 * Downloads a model file through the updater's downloader, with messages worded for the model, and
 * feeds its progress into a running total. The downloader reports how much of one file is present;
 * downloadFile() turns that into differences, which a ByteCounter adds up and passes on at a
 * limited rate. One counter can serve several files or threads, and flush() delivers the final
 * total that the rate limit may have held back.
 */
#include "ModelDownloader.h"

#include "VideoModelFolder.h"

namespace kestrova::VideoModel {

ByteCounter::ByteCounter(std::int64_t start, std::function<void(std::int64_t)> report)
    : m_total(start), m_report(std::move(report)) {}

void ByteCounter::add(std::int64_t bytes) {
    std::unique_lock lock(m_lock);
    m_total += bytes;
    const auto now = std::chrono::steady_clock::now();
    // The first call reports at once. After that, a call within 200 ms of the last report only
    // adds to the total.
    if (m_reported && now - m_last <= std::chrono::milliseconds(200)) {
        return;
    }
    m_reported = true;
    m_last = now;
    const std::int64_t total = m_total;
    // Unlocked before the callback, so a slow one does not block other threads and it may call the
    // counter itself. It must therefore cope with overlapping calls.
    lock.unlock();
    m_report(total);
}

void ByteCounter::flush() {
    std::unique_lock lock(m_lock);
    const std::int64_t total = m_total;
    lock.unlock();
    m_report(total);
}

void downloadFile(const std::string& url, const std::filesystem::path& to, const FileTarget& target,
                  ByteCounter& counter, std::stop_token stop,
                  const updater::Connection& connection) {
    // Built once, on the first call, and shared unchanged by later ones.
    static const updater::DownloadRules rules{
        .attempts = 1,
        .restartPastEnd = false,
        .outOfStep = "The model download got out of step. Press Download again.",
        .refused =
            [](long status) {
                if (status == 0) {
                    return std::string("The model server's address isn't secure (https), so "
                                       "Kestrova won't download from it.");
                }
                return "The model server answered " + std::to_string(status) +
                       ". Check the internet connection and try again.";
            },
        .saveFailed =
            [](const std::error_code& error) {
                return "Couldn't save the model: " + error.message() + ".";
            },
        .stopped =
            [](const std::string& detail) {
                return "The download stopped (" + detail +
                       "). Press Download to continue where it left off.";
            },
        .damaged = "A downloaded model file was damaged and has been discarded. Press Download "
                   "to fetch it again.",
    };
    // Bytes already on disk from an earlier attempt are the starting point and are not counted
    // again.
    std::int64_t had = size(to).value_or(0);
    updater::download(
        url, to, connection, rules, {target.expected, target.sha256},
        [&](std::int64_t have, std::int64_t) {
            // With 1,000 bytes before and 1,500 now, 500 are added. If the file starts over, the
            // difference is negative and takes the lost bytes back out of the total.
            if (have != had) {
                counter.add(have - had);
                had = have;
            }
        },
        stop);
}

} // namespace kestrova::VideoModel
