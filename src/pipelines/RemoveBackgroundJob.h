#pragma once
// Remove Background: the subjects of every photo cut out, saved as a transparent PNG or
// flattened onto a colour as a JPG, at the picture's size or cropped to the subjects.

#include "core/Reporter.h"
#include "core/ToolOptions.h"

#include <QColor>

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

namespace kestrova::pipelines {

enum class CutoutBackground { transparent = 1, white, black, custom };

// The settings of the job, for the agent's schema and the page's controls.
struct RemoveBackgroundOptions {
    static constexpr ToolRecord record{"remove_background",
                                       ToolID::removeBackground,
                                       "Remove background",
                                       "Cut-out",
                                       "",
                                       ToolFamily::photo,
                                       RouteLine::photos,
                                       3};
    // The page's choices; the agent also takes any colour by name or "#RRGGBB".
    static constexpr std::array<Choice<CutoutBackground>, 4> backgrounds{{
        {"transparent", "Transparent", CutoutBackground::transparent},
        {"white", "White", CutoutBackground::white},
        {"black", "Black", CutoutBackground::black},
        {"", "Color", CutoutBackground::custom},
    }};
    static constexpr ChoiceOption<CutoutBackground> background{
        OptionNames::background, "Background", CutoutBackground::transparent, backgrounds,
        "transparent (default), white, black, or a colour like \"#DDE9FF\"."};
    static constexpr BoolOption crop{"crop", "Crop to the subject", false,
                                     "Crop to the subject. Default false."};
    // The longest side a photo is cut out at.
    static constexpr int savePixels = 4096;
    // Any colour is taken, so the agent's background is a text, not a closed list.
    static constexpr TextOption anyBackground{background.name, background.help};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::files, anyBackground, crop);
    }
};

// The colour of a fixed background (white or black); none for transparent and custom.
std::optional<QColor> fixedColor(CutoutBackground background);

struct RemoveBackgroundRequest {
    std::vector<std::filesystem::path> files;
    bool crop = RemoveBackgroundOptions::crop.initial;
    std::optional<QColor> background; // none: transparent PNG; else a JPG on this colour
};

// Cuts out every file in turn and returns "<name> cutout.png" or "<name> cutout.jpg" in the
// files' order; stops at the first failure.
std::vector<std::filesystem::path> removeBackgrounds(const RemoveBackgroundRequest& request,
                                                     Reporter& reporter);

} // namespace kestrova::pipelines
