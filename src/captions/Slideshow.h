#pragma once
// The pictures of a generated video's slideshow: pictures held in memory, or files read
// when a frame first needs them, at the size the frame needs, with only the few on screen
// kept. A long list costs the memory of those few, and a picture never shown is never read.
// Copies share one cache; safe from any thread.

#include <QImage>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova::captions {

// One picture file of a slideshow and the longest side it is read at.
struct SlidePicture {
    std::filesystem::path file;
    int maxPixel = 0;
};

class Slideshow {
public:
    // Reads one picture; a null picture when it no longer decodes.
    using Loader = std::function<QImage(const SlidePicture&)>;
    // How many read pictures are kept: the frames drawn at once show a few slides at most.
    static constexpr size_t kKept = 6;

    Slideshow() = default;
    Slideshow(std::initializer_list<QImage> pictures);
    explicit Slideshow(std::vector<QImage> pictures);
    Slideshow(std::vector<SlidePicture> files, Loader load);

    size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    // Picture `index` (< size()), read now when it is not kept.
    QImage at(size_t index) const;

private:
    struct Cache;
    std::vector<QImage> m_pictures;
    std::vector<SlidePicture> m_files;
    Loader m_load;
    std::shared_ptr<Cache> m_cache;
};

} // namespace kestrova::captions
