#pragma once
// Passport Photo: one portrait composed at the exact size of a country's or form's photo over
// a plain background, at 300 dpi, under the form's file-size limit when there is one, and
// copies of it on a printable 6 × 4 in sheet.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "photo/ImageEngine.h"
#include "photo/Passport.h"

#include <QColor>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::pipelines {

enum class PassportBackground { white, offWhite, lightGrey, lightBlue };

// The settings of the job, for the agent's schema and the page's controls. The countries and
// forms are PassportSpec::all().
struct PassportPhotoOptions {
    static constexpr ToolRecord record{"passport_photo",
                                       ToolID::passportPhoto,
                                       "Passport photo",
                                       "Passport or visa",
                                       "",
                                       ToolFamily::photo,
                                       RouteLine::photos,
                                       4};
    // The presets' ids, and a help naming each.
    static std::vector<std::string> countryIds();
    static std::string countryHelp();
    static constexpr TextOption country{"country", "", &countryIds, false, {}, &countryHelp};
    static constexpr std::array<Choice<PassportBackground>, 4> backgrounds{{
        {"white", "White", PassportBackground::white},
        {"off-white", "Off-white", PassportBackground::offWhite},
        {"light-grey", "Light grey", PassportBackground::lightGrey},
        {"light-blue", "Light blue", PassportBackground::lightBlue},
    }};
    static constexpr ChoiceOption<PassportBackground> background{
        OptionNames::background, "Background", PassportBackground::white, backgrounds,
        "Default white."};
    static constexpr BoolOption sheet{"sheet", "Also make a printable 6×4 in sheet", true,
                                      "Also make a 6×4 in print sheet (not for pixel sizes). "
                                      "Default true."};
    // A custom size; the upper bounds keep a typo from asking for a picture larger than any
    // form wants (and than memory allows).
    static constexpr NumberOption widthMM{
        "width_mm", "Width", 35, 10, 1000, "Custom size instead of country: width in mm."};
    static constexpr NumberOption heightMM{"height_mm", "Height", 45,
                                           10,          1000,     "Custom height in mm."};
    // In pixels; absent (0) for the agent unless both are given.
    static constexpr IntegerOption widthPx{"width_px",
                                           "Width",
                                           0,
                                           50,
                                           ImageEngine::kMaxPixelSide,
                                           "Custom size in pixels (online forms)."};
    static constexpr IntegerOption heightPx{
        "height_px", "Height", 0, 50, ImageEngine::kMaxPixelSide, "Custom height in pixels."};
    // 0: any size (the page's "Any").
    static constexpr IntegerOption maxKB{OptionNames::maxKB,
                                         "File size",
                                         0,
                                         5,
                                         ImageEngine::kMaxFitKB,
                                         "Keep the photo under this many KB (forms). Default: "
                                         "the preset's limit, if any."};
    static constexpr NumberOption headSize{
        "head_size", "Head size", 1, 0.85, 1.15, "Fine-tune head size, 0.85–1.15. Default 1."};
    static constexpr NumberOption position{OptionNames::position,
                                           "Position",
                                           0,
                                           -0.06,
                                           0.06,
                                           "Fine-tune vertical position, -0.06 to 0.06. "
                                           "Default 0."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, country, background, sheet, widthMM, heightMM, widthPx,
                        heightPx, maxKB, headSize, position);
    }
};

QColor colorOf(PassportBackground background);

struct PassportPhotoRequest {
    std::filesystem::path file;
    // The portrait of `file` when it was prepared ahead (the page does); none: the job
    // prepares it.
    std::optional<PassportMaker::Prepared> prepared;
    PassportSpec spec = PassportSpec::all().front();
    PassportBackground background = PassportPhotoOptions::background.initial;
    double zoom = PassportPhotoOptions::headSize.initial;
    double shift = PassportPhotoOptions::position.initial;
    bool sheet = PassportPhotoOptions::sheet.initial; // never for a size in pixels
    std::optional<int> maxKB;                         // none: the best quality, any size

    // "passport US": the word the results are named with.
    std::string suffix() const;
};

// Writes "<name> passport <ID>.jpg" and, when asked and the size is not in pixels,
// "<name> passport <ID> 6x4 sheet.jpg". Throws "Couldn't make a photo of this size. Choose a
// smaller size." when no picture that large can be made, and the preparation's errors.
std::vector<std::filesystem::path> makePassportPhoto(const PassportPhotoRequest& request,
                                                     Reporter& reporter);

} // namespace kestrova::pipelines
