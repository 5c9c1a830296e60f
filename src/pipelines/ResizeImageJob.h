#pragma once
// Resize Image: every picture to a box (fit, fill and crop, or stretch), to a percentage, or
// under a file size in KB (with an optional minimum for forms that refuse small files).

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "photo/ImageEngine.h"
#include "photo/ImageFormat.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::pipelines {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The settings of the job, for the agent's schema and the page's controls.
struct ResizeImageOptions {
    static constexpr ToolRecord record{"resize_image",
                                       ToolID::resizeImage,
                                       "Resize images",
                                       "Resize or social sizes",
                                       "",
                                       ToolFamily::photo,
                                       RouteLine::photos,
                                       2};
    // In the agent's order; the page shows them in pageModes' order.
    static constexpr std::array<Choice<ResizeMode>, 5> modes{{
        {"fit", "Fit inside", ResizeMode::Fit},
        {"fill", "Fill & crop", ResizeMode::Fill},
        {"stretch", "Stretch", ResizeMode::Exact},
        {"percent", "Percent", ResizeMode::Percent},
        {"file_size", "File size (KB)", ResizeMode::KB},
    }};
    static constexpr std::array<ResizeMode, 5> pageModes{
        ResizeMode::Percent, ResizeMode::Fit, ResizeMode::Fill, ResizeMode::Exact, ResizeMode::KB};
    static constexpr ChoiceOption<ResizeMode> mode{
        OptionNames::mode, "", ResizeMode::Fit, modes,
        "fit: inside width×height (default). fill: fill and crop to exactly width×height. "
        "stretch: exactly width×height, no crop. percent. file_size: shrink until under "
        "max_kb."};
    static constexpr std::array<Choice<PixelSize>, 8> presets{{
        {"instagram_post", "Instagram post", {1080, 1080}},
        {"instagram_portrait", "Instagram portrait", {1080, 1350}},
        {"story", "Story / Reel", {1080, 1920}},
        {"youtube_thumbnail", "YouTube thumbnail", {1280, 720}},
        {"twitter", "X / Twitter", {1600, 900}},
        {"linkedin_banner", "LinkedIn banner", {1584, 396}},
        {"full_hd", "Full HD", {1920, 1080}},
        {"profile_photo", "Profile photo", {400, 400}},
    }};
    // A preset sets the box; for the agent it also makes fill the default mode.
    static constexpr ChoiceOption<PixelSize> preset{
        "preset",
        "Presets",
        {1080, 1080},
        presets,
        "Sets width and height (mode defaults to fill)."};
    static constexpr IntegerOption width{OptionNames::width,         "Width",  1080, 1,
                                         ImageEngine::kMaxPixelSide, "Pixels."};
    static constexpr IntegerOption height{"height", "Height", 1080, 1, ImageEngine::kMaxPixelSide,
                                          "Pixels."};
    static constexpr NumberOption percent{"percent", "Scale", 50,
                                          1,         400,     "For mode percent. Default 50."};
    static constexpr NumberOption quality{OptionNames::quality, "", 0.9, 0.1, 1, "Default 0.9."};
    static constexpr IntegerOption maxKB{OptionNames::maxKB,     "No bigger than",     100, 5,
                                         ImageEngine::kMaxFitKB, "For mode file_size."};
    // 0 on the page: no minimum.
    static constexpr IntegerOption minKB{"min_kb",
                                         "At least",
                                         0,
                                         1,
                                         ImageEngine::kMaxFitKB,
                                         "For mode file_size: forms that also refuse small "
                                         "files (e.g. 20 for “20–50 KB”)."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::files, mode, width, height, percent, maxKB, minKB, preset,
                        quality);
    }
};

struct ResizeImageRequest {
    std::vector<std::filesystem::path> files;
    ResizeMode mode = ResizeImageOptions::mode.initial;
    // The box as asked; the resize itself takes at least 1 pixel a side.
    int width = int(ResizeImageOptions::width.initial);
    int height = int(ResizeImageOptions::height.initial);
    double percent = ResizeImageOptions::percent.initial;
    double quality = ResizeImageOptions::quality.initial;
    int maxKB = int(ResizeImageOptions::maxKB.initial); // KB mode
    std::optional<int> minKB;                           // KB mode

    // The minimum the KB mode keeps to: minKB when it lies from 1 to below maxKB.
    std::optional<int> minimum() const;

    // The conversion of the pixel modes, named "<width>x<height>" with the numbers as asked,
    // or "<percent>%".
    ImageJob job() const;
};

// Resizes every file in turn and returns the results in the files' order; stops at the
// first failure.
std::vector<std::filesystem::path> resizeImages(const ResizeImageRequest& request,
                                                Reporter& reporter);

} // namespace kestrova::pipelines
