#pragma once
// The MP4 working copies of inputs the media layer cannot open, one per version of an
// original (path, modification time, size), kept for the life of the server process so a
// run of calls on one file converts it once. Thread-safe; the lock is never held while
// converting.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kestrova {
class Reporter;
}

namespace kestrova::agent {

class PrepCache {
public:
    static PrepCache& shared();

    // "<path>|<modification seconds>|<bytes>"; "|0.0|0" parts when unreadable.
    static std::string key(const std::filesystem::path& file);
    // The copy made for this version of `file`, when it still exists.
    std::optional<std::filesystem::path> get(const std::filesystem::path& file);
    void put(const std::filesystem::path& file, const std::filesystem::path& copy);

private:
    std::mutex m_lock;
    std::map<std::string, std::filesystem::path> m_items;
};

// The file a tool works on: `file` itself, or its (cached) MP4 working copy when it is a
// video the media layer cannot open. Throws the conversion's KestrovaError or Cancelled.
std::filesystem::path prepared(const std::filesystem::path& file, Reporter& reporter);

} // namespace kestrova::agent
