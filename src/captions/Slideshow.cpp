/*
 * Serves slideshow pictures by index from one of two sources: a list in memory, or files read
 * through a loader and kept in a small shared cache. A non-empty file list selects the second, and
 * only its constructor creates the cache, so at() touches the cache on that path alone.
 */
#include "captions/Slideshow.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace kestrova::captions {

struct Slideshow::Cache {
    std::mutex mutex;
    std::deque<std::pair<size_t, QImage>> kept; // the most recently read last
};

Slideshow::Slideshow(std::initializer_list<QImage> pictures) : m_pictures(pictures) {}

Slideshow::Slideshow(std::vector<QImage> pictures) : m_pictures(std::move(pictures)) {}

Slideshow::Slideshow(std::vector<SlidePicture> files, Loader load)
    : m_files(std::move(files)), m_load(std::move(load)), m_cache(std::make_shared<Cache>()) {}

size_t Slideshow::size() const noexcept {
    return m_files.empty() ? m_pictures.size() : m_files.size();
}

QImage Slideshow::at(size_t index) const {
    if (m_files.empty()) {
        return m_pictures.at(index);
    }
    const SlidePicture& picture = m_files.at(index);
    // Read under the lock: frames drawn side by side want the same picture, read once.
    const std::lock_guard lock(m_cache->mutex);
    auto& kept = m_cache->kept;
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [&](const auto& entry) { return entry.first == index; });
    if (found != kept.end()) {
        return found->second;
    }
    // Loading comes before eviction, so a loader that throws leaves the cache as it was. A null
    // result is kept like any other.
    QImage image = m_load(picture);
    // The oldest read goes, even if it was just used: after 0 to 5, reading 6 drops 0.
    if (kept.size() == kKept) {
        kept.pop_front();
    }
    kept.emplace_back(index, image);
    return image;
}

} // namespace kestrova::captions
