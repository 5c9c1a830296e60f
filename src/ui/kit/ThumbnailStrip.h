#pragma once
// A row of video frames in time order, each scaled to fill an equal cell (overflow cropped),
// over a dark backing. load() fetches the frames with the video engine on a worker thread;
// a result for a file or size asked for earlier is dropped when it arrives late. The
// destructor waits for a fetch in progress. GUI thread only.

#include "core/Workers.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova {
template <typename T> class GuiLink;
}

namespace kestrova::ui {

class ThumbnailStrip : public QWidget {
    Q_OBJECT
public:
    // How frames are fetched: (file, count, height) → frames; runs on a worker thread.
    using Fetch = std::function<std::vector<QImage>(const std::filesystem::path&, int, double)>;

    explicit ThumbnailStrip(QWidget* parent = nullptr);
    // For tests: a fetch that stands in for the video engine.
    ThumbnailStrip(Fetch fetch, QWidget* parent);
    ~ThumbnailStrip() override;

    // Shows `count` frames of `file` at most `height` high once they are read. Asking again
    // for what is shown or on its way does nothing; another file clears the strip first.
    void load(const std::filesystem::path& file, int count, double height);
    void setImages(std::vector<QImage> images);
    const std::vector<QImage>& images() const { return m_images; }

signals:
    void loaded(); // the frames of the latest load() arrived

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Request {
        std::filesystem::path file;
        int count = 0;
        double height = 0;
        bool operator==(const Request&) const = default;
    };

    Fetch m_fetch;
    std::vector<QImage> m_images;
    Request m_request;
    std::uint64_t m_generation = 0;
    std::shared_ptr<GuiLink<ThumbnailStrip>> m_link;
    Workers m_workers; // last: joined before the members its threads post to go away
};

} // namespace kestrova::ui
