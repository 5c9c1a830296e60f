#pragma once
// Convert Image, HEIC to JPG and Compress Image: every picture written again in one format
// (or its own), at a quality, optionally no longer than a side; compressing names the
// results "compressed" and never lets one come out bigger than its original.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "photo/ImageEngine.h"
#include "photo/ImageFormat.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct ConvertImageOptions {
    static constexpr ToolRecord record{"convert_image",
                                       ToolID::convertImage,
                                       "Convert or compress images",
                                       "Photos: convert or compress",
                                       "",
                                       ToolFamily::photo,
                                       RouteLine::photos,
                                       1};
    // The formats written here by their agent names, in the agent's order.
    static const std::vector<std::pair<std::string, ImageFormat>>& formats();
    // "same", then the names of formats().
    static std::vector<std::string> formatNames();
    static constexpr TextOption format{OptionNames::format,
                                       "Default jpg. \"same\" keeps each file's format (compress).",
                                       &formatNames};
    static constexpr NumberOption quality{
        OptionNames::quality, "", 0.85, 0.1, 1, "0.1–1 for lossy formats. Default 0.85."};
    // The quality Compress Image starts from each time its page is shown.
    static constexpr double compressQuality = 0.70;
    // Absent (0 on the page): the pictures keep their size.
    static constexpr IntegerOption maxSize{"max_size",
                                           "Max size",
                                           0,
                                           16,
                                           ImageEngine::kMaxPixelSide,
                                           "Longest side in pixels; larger photos are scaled "
                                           "down."};
    static constexpr BoolOption keepMetadata{"keep_metadata",
                                             "Keep photo details (camera, date and location)",
                                             false, "Keep EXIF/location. Default false."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::files, format, quality, maxSize, keepMetadata);
    }
};

struct ConvertImageRequest {
    std::vector<std::filesystem::path> files;
    std::optional<ImageFormat> format = ImageFormat::jpeg(); // none: each file keeps its own
    double quality = ConvertImageOptions::quality.initial;
    std::optional<int> maxLongEdge; // none: full size
    bool keepMetadata = ConvertImageOptions::keepMetadata.initial;
    bool compress = false; // named "compressed", never bigger than the original

    // The one conversion every file goes through.
    ImageJob job() const;
};

// Converts every file in turn and returns the results in the files' order; stops at the
// first failure.
std::vector<std::filesystem::path> convertImages(const ConvertImageRequest& request,
                                                 Reporter& reporter);

} // namespace kestrova::pipelines
