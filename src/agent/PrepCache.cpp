/*
 * Lets prepared reuse a finished conversion. It asks the shared cache first, converts on a miss
 * and stores the copy's path. Because the key includes time and size, an edited original misses
 * its old entry and is converted again.
 */
#include "PrepCache.h"

#include "Args.h"
#include "core/MediaPrep.h"
#include "core/Reporter.h"
#include "media/video/MediaPrepConvert.h"

#include <sys/stat.h>

namespace kestrova::agent {

namespace fs = std::filesystem;

PrepCache& PrepCache::shared() {
    // A function-local static is constructed once, on first use, even with several threads
    // calling.
    static PrepCache cache;
    return cache;
}

std::string PrepCache::key(const fs::path& file) {
    struct stat info {};
    double modified = 0;
    int64_t size = 0;
    // If stat fails, both values stay 0 and a key is still returned.
    if (::stat(file.c_str(), &info) == 0) {
        modified = static_cast<double>(info.st_mtim.tv_sec) +
                   static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
        size = static_cast<int64_t>(info.st_size);
    }
    return file.string() + "|" + decimalText(modified) + "|" + std::to_string(size);
}

std::optional<fs::path> PrepCache::get(const fs::path& file) {
    const std::lock_guard guard(m_lock);
    const auto found = m_items.find(key(file));
    std::error_code error;
    // A copy deleted from disk counts as a miss. The error code keeps exists from throwing.
    if (found == m_items.end() || !fs::exists(found->second, error)) {
        return std::nullopt;
    }
    return found->second;
}

void PrepCache::put(const fs::path& file, const fs::path& copy) {
    const std::lock_guard guard(m_lock);
    // Assignment replaces an entry whose copy is gone.
    m_items[key(file)] = copy;
}

fs::path prepared(const fs::path& file, Reporter& reporter) {
    if (!MediaPrepConvert::needsPrep(file)) {
        return file;
    }
    PrepCache& cache = PrepCache::shared();
    if (auto copy = cache.get(file)) {
        return *copy;
    }
    reporter.status("Converting " + file.filename().string() + " to MP4 first…");
    // A failed conversion throws here, before put, so nothing is cached for it.
    const fs::path copy = MediaPrepConvert::prepare(file, reporter);
    cache.put(file, copy);
    return copy;
}

} // namespace kestrova::agent
