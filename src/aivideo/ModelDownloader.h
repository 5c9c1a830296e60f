#pragma once
// The resumable download of one model file: every byte is appended to the destination as it
// arrives and the next download of the same file asks only for the rest, so a lost
// connection, a pause or a restart costs only the time. Built on the updater's https-only
// transfer; its sentences speak of the model download.

#include "updater/Transfer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

namespace kestrova::VideoModel {

// A running byte total that reports at most five times a second (the first addition at
// once). Any thread; `report` is called outside the lock, on the adding thread.
class ByteCounter {
public:
    ByteCounter(std::int64_t start, std::function<void(std::int64_t total)> report);
    // Adds `bytes` (negative to take bytes back).
    void add(std::int64_t bytes);
    // Reports the total now.
    void flush();

private:
    std::mutex m_lock;
    std::int64_t m_total;
    std::chrono::steady_clock::time_point m_last; // of the last report by add()
    bool m_reported = false;
    std::function<void(std::int64_t)> m_report;
};

struct FileTarget {
    std::int64_t expected = 0; // the full size; 0 or less: unknown
    std::string sha256;        // lower-case hex; empty: not checked
};

// One download into one file, counted by `counter`. Blocks until done. Throws KestrovaError
// ("The model download got out of step. Press Download again.", "The model server answered
// 404. …", "Couldn't save the model: …", "The download stopped (…). Press Download to
// continue where it left off.", a damaged file), Cancelled when `stop` is requested; what
// arrived stays in the file (a file with the wrong digest is emptied).
void downloadFile(const std::string& url, const std::filesystem::path& to, const FileTarget& target,
                  ByteCounter& counter, std::stop_token stop,
                  const updater::Connection& connection = {"Kestrova", std::nullopt});

} // namespace kestrova::VideoModel
