#pragma once
// Animated GIFs from images: a palette of up to 256 colours made for each frame, delays in
// hundredths of a second, an optional loop-forever block. FFmpeg's GIF encoder writes
// the file. No FFmpeg type appears here.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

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
    // scaled to the GIF's size.
    void addFrame(const QImage& image, int delayCentiseconds);
    int frameCount() const noexcept;
    // Completes the file; throws KestrovaError when it cannot.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// A palette of at most 256 colours for `image` (median cut over 5-bit colour cells) and
// the palette index of every pixel. Exposed for tests.
struct Quantized {
    std::vector<uint32_t> palette; // 0xAARRGGBB, opaque
    std::vector<uint8_t> indices;  // width × height, row by row
};
Quantized quantize(const QImage& image);

} // namespace kestrova::media
