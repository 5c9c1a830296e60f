#pragma once
// The vocabulary of the photo tools: output image formats, resize modes and the settings of
// one image conversion. Plain values; only `writable` asks the encoder anything.

#include "core/FileType.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct ImageFormat {
    FileType type;      // matched against a file's type by conformance
    std::string title;  // "JPG"
    std::string ext;    // written extension, lower case, no dot
    bool lossy = false; // a quality value applies when writing
    bool alpha = false; // transparency survives; else flattened onto white

    // The identifier of the type (not the title): "public.jpeg" …
    std::string id() const;
    bool operator==(const ImageFormat&) const = default;

    static const ImageFormat& jpeg();
    static const ImageFormat& png();
    static const ImageFormat& heic();
    static const ImageFormat& webp();
    static const ImageFormat& tiff();
    static const ImageFormat& gif();
    static const ImageFormat& bmp();

    // The seven in table order, keeping those this build's encoder really writes (each is
    // tried once on a tiny picture, the first time this is asked). Thread-safe.
    static const std::vector<ImageFormat>& writable();

    // The format of an existing picture file, for keeping "the same format": decided by
    // the name's extension only; unknown, unwritable or missing extensions give JPG.
    static const ImageFormat& matching(const std::filesystem::path& file);
};

enum class ResizeMode { Percent, Fit, Fill, Exact, KB };

struct ImageResize {
    ResizeMode mode = ResizeMode::Fit;
    int width = 0;
    int height = 0;
    double percent = 100;
};

// Whether a result may come out bigger than its original.
enum class SizeRule {
    AnySize = 1,
    NeverBigger, // the compress rule: lower qualities, then copies of the original (process)
};

// The settings of one conversion of one picture file.
struct ImageJob {
    std::optional<ImageFormat> format; // none: each file keeps its own format
    double quality = 0.85;             // 0…1, lossy formats only
    std::optional<int> maxLongEdge;    // decode limit in pixels; never enlarges
    std::optional<ImageResize> resize; // none or KB mode: no pixel resize
    bool keepMetadata = false;         // copy camera, date, location … into the output
    std::string suffix;                // name word
    SizeRule sizeRule = SizeRule::AnySize;
};

} // namespace kestrova
