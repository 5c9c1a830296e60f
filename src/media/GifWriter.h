#pragma once
// Animated GIFs from images: each frame gets its own palette of up to 256 colours, built
// from that frame's colours so that no strong colour of it is lost; delays in hundredths of
// a second, an optional loop-forever block. FFmpeg's palette filters and GIF encoder do the
// work. No FFmpeg type appears here.

#include <QImage>

#include <filesystem>
#include <memory>

namespace kestrova::media {

enum class GifLoop { Once = 1, Forever };

class GifWriter {
public:
    // Creates `file` for frames of width × height. Throws KestrovaError ("Couldn't create
    // the GIF.").
    GifWriter(const std::filesystem::path& file, int width, int height, GifLoop loop);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Adds a frame shown for `delayCentiseconds` (at least 1). Images of another size are
    // scaled to the GIF's size; transparency is not kept (frames are shown opaque).
    void addFrame(const QImage& image, int delayCentiseconds);
    int frameCount() const noexcept;
    // Completes the file; throws KestrovaError when it cannot.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace kestrova::media
