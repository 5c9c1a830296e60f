#include "photo/PhotoTools.h"
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "core/Format.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "photo/VipsBridge.h"

#include <algorithm>
#include <cmath>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

// Millimetre sizes of a custom passport photo; wider than a print sheet makes no sense.
constexpr double kMaxMillimetres = 1000;
constexpr int64_t kMaxKB = 100'000;

const std::vector<std::pair<std::string, ImageFormat>>& imageFormats() {
    static const std::vector<std::pair<std::string, ImageFormat>> table = [] {
        const std::vector<std::pair<std::string, ImageFormat>> all = {
            {"jpg", ImageFormat::jpeg()},  {"png", ImageFormat::png()},
            {"heic", ImageFormat::heic()}, {"webp", ImageFormat::webp()},
            {"tiff", ImageFormat::tiff()}, {"gif", ImageFormat::gif()},
            {"bmp", ImageFormat::bmp()}};
        std::vector<std::pair<std::string, ImageFormat>> result;
        for (const auto& entry : all) {
            for (const ImageFormat& writable : ImageFormat::writable()) {
                if (writable == entry.second) {
                    result.push_back(entry);
                    break;
                }
            }
        }
        return result;
    }();
    return table;
}

struct Preset {
    int width = 0;
    int height = 0;
};

const std::vector<std::pair<std::string, Preset>>& resizePresets() {
    static const std::vector<std::pair<std::string, Preset>> table = {
        {"instagram_post", {1080, 1080}}, {"instagram_portrait", {1080, 1350}},
        {"story", {1080, 1920}},          {"youtube_thumbnail", {1280, 720}},
        {"twitter", {1600, 900}},         {"linkedin_banner", {1584, 396}},
        {"full_hd", {1920, 1080}},        {"profile_photo", {400, 400}}};
    return table;
}

const std::vector<std::pair<std::string, QColor>>& passportBackgrounds() {
    static const std::vector<std::pair<std::string, QColor>> table = {
        {"white", QColor::fromRgbF(1, 1, 1)},
        {"off-white", QColor::fromRgbF(0.96f, 0.96f, 0.95f)},
        {"light-grey", QColor::fromRgbF(0.9f, 0.9f, 0.9f)},
        {"light-blue", QColor::fromRgbF(0.82f, 0.89f, 0.97f)}};
    return table;
}

// Writes `picture` as a new result named after `source`; nothing stays on failure.
fs::path writeResult(const QImage& picture, const fs::path& source, const std::string& suffix,
                     const ImageFormat& format, double quality, std::optional<int> dpi,
                     Reporter& reporter) {
    PendingFile pending(Output::url(source, suffix, format.ext, reporter.context()));
    ImageEngine::write(picture, pending.tempPath(), format, quality, nullptr, dpi);
    return pending.commit();
}

AgentResult convertImage(const Args& args, Reporter& reporter) {
    const auto formatName = args.string("format");
    const bool same = formatName && asciiLower(*formatName) == "same";
    std::optional<ImageFormat> format;
    if (!same) {
        std::vector<std::pair<std::string, ImageFormat>> options = {{"jpeg", ImageFormat::jpeg()}};
        options.insert(options.end(), imageFormats().begin(), imageFormats().end());
        format = args.choice("format", options, ImageFormat::jpeg());
    }
    ImageJob job;
    job.format = format;
    job.quality = args.number("quality", 0.85, 0.1, 1.0);
    if (const auto side = args.wholeNumber("max_size", 16, kMaxPixelSide)) {
        job.maxLongEdge = static_cast<int>(*side);
    }
    job.keepMetadata = args.boolean("keep_metadata", false);
    if (same) {
        job.suffix = "compressed";
        job.sizeRule = SizeRule::NeverBigger;
    }
    const std::vector<fs::path> files = args.files();
    const auto outputs = reporter.each(files, [&](const fs::path& file, size_t) {
        return ImageEngine::process(file, job, reporter);
    });
    int64_t before = 0;
    int64_t after = 0;
    for (const fs::path& file : files) {
        before += Format::size(file);
    }
    for (const fs::path& file : outputs) {
        after += Format::size(file);
    }
    return AgentResult::saved(outputs, Format::bytes(before) + " → " + Format::bytes(after) + ".");
}

AgentResult resizeImage(const Args& args, Reporter& reporter) {
    std::optional<int64_t> width = args.wholeNumber("width", 1, kMaxPixelSide);
    std::optional<int64_t> height = args.wholeNumber("height", 1, kMaxPixelSide);
    const bool hasPreset = args.has("preset");
    if (hasPreset) {
        const Preset preset = args.choice("preset", resizePresets(), Preset{1080, 1080});
        width = preset.width;
        height = preset.height;
    }
    const ResizeMode mode = args.choice<ResizeMode>("mode",
                                                    {{"fit", ResizeMode::Fit},
                                                     {"fill", ResizeMode::Fill},
                                                     {"stretch", ResizeMode::Exact},
                                                     {"percent", ResizeMode::Percent},
                                                     {"file_size", ResizeMode::KB}},
                                                    hasPreset ? ResizeMode::Fill : ResizeMode::Fit);
    const std::vector<fs::path> files = args.files();

    if (mode == ResizeMode::KB) {
        const auto kb = args.integer("max_kb", 100, 5, kMaxKB);
        std::optional<int> minimum;
        if (const auto given = args.wholeNumber("min_kb", 1, kMaxKB); given && *given < kb) {
            minimum = static_cast<int>(*given);
        }
        const auto outputs = reporter.each(files, [&](const fs::path& file, size_t) {
            return ImageEngine::fitToKB(file, static_cast<int>(kb), minimum, false, reporter);
        });
        return AgentResult::saved(outputs, std::nullopt);
    }

    const double percent = args.number("percent", 50, 1, 400);
    if (mode != ResizeMode::Percent) {
        if (!width && !height) {
            throw KestrovaError("Pass width and/or height (or a preset).");
        }
        if (!width || !height) {
            if (const auto size = ImageEngine::pixelSize(files.front());
                size && size->width() > 0 && size->height() > 0) {
                if (width) {
                    height =
                        std::llround(static_cast<double>(*width) * size->height() / size->width());
                } else {
                    width =
                        std::llround(static_cast<double>(*height) * size->width() / size->height());
                }
            }
        }
    }
    ImageJob job;
    job.quality = args.number("quality", 0.9, 0.1, 1.0);
    const auto side = [](std::optional<int64_t> value) {
        return static_cast<int>(std::clamp<int64_t>(value.value_or(1), 1, kMaxPixelSide));
    };
    job.resize = ImageResize{mode, side(width), side(height), percent};
    job.suffix = mode == ResizeMode::Percent
                     ? std::to_string(static_cast<int64_t>(percent)) + "%"
                     : std::to_string(width.value_or(0)) + "x" + std::to_string(height.value_or(0));
    const auto outputs = reporter.each(files, [&](const fs::path& file, size_t) {
        return ImageEngine::process(file, job, reporter);
    });
    return AgentResult::saved(outputs, std::nullopt);
}

AgentResult removeBackground(const Args& args, Reporter& reporter) {
    const std::string background = asciiLower(args.string("background").value_or("transparent"));
    std::optional<Color> color;
    if (background != "transparent") {
        color = args.color("background");
    }
    const bool crop = args.boolean("crop", false);
    const std::vector<fs::path> files = args.files();
    const auto outputs = reporter.each(files, [&](const fs::path& file, size_t) {
        const QImage picture = ImageEngine::load(file, 4096);
        reporter.checkCancelled();
        const QImage cut = ImageEngine::cutout(picture, crop);
        reporter.checkCancelled();
        if (color) {
            const QColor fill =
                QColor::fromRgbF(static_cast<float>(color->red), static_cast<float>(color->green),
                                 static_cast<float>(color->blue));
            if (const auto flat = ImageEngine::draw(cut, QSizeF(cut.size()), std::nullopt, fill)) {
                return writeResult(*flat, file, "cutout", ImageFormat::jpeg(), 0.92, std::nullopt,
                                   reporter);
            }
        }
        return writeResult(cut, file, "cutout", ImageFormat::png(), 1, std::nullopt, reporter);
    });
    return AgentResult::saved(outputs, std::nullopt);
}

AgentResult passportPhoto(const Args& args, Reporter& reporter) {
    const fs::path file = args.file();
    std::vector<std::pair<std::string, PassportSpec>> specs;
    for (const PassportSpec& spec : PassportSpec::all()) {
        specs.emplace_back(spec.id, spec);
    }
    PassportSpec spec = args.choice("country", specs, PassportSpec::all().front());
    const auto widthMM = args.numberIn("width_mm", 10, kMaxMillimetres);
    const auto heightMM = args.numberIn("height_mm", 10, kMaxMillimetres);
    if (widthMM && heightMM) {
        spec = PassportSpec::custom(*widthMM, *heightMM);
    }
    const auto widthPx = args.wholeNumber("width_px", 50, kMaxPixelSide);
    const auto heightPx = args.wholeNumber("height_px", 50, kMaxPixelSide);
    if (widthPx && heightPx) {
        spec = PassportSpec::customPixels(static_cast<int>(*widthPx), static_cast<int>(*heightPx));
    }
    std::optional<int> limit = spec.maxKB;
    if (const auto kb = args.wholeNumber("max_kb", 5, kMaxKB)) {
        limit = static_cast<int>(*kb);
    }
    const QColor background =
        args.choice("background", passportBackgrounds(), passportBackgrounds().front().second);

    const PassportMaker::Prepared made = PassportMaker::prepare(file);
    reporter.checkCancelled();
    const double zoom = args.number("head_size", 1, 0.85, 1.15);
    const double shift = args.number("position", 0, -0.06, 0.06);
    const auto photo = PassportMaker::render(made, spec, background, zoom, shift);
    if (!photo) {
        throw KestrovaError("Couldn't make the photo. Use a clear, front-facing photo with the "
                            "whole head visible.");
    }
    const std::string suffix = "passport " + asciiUpper(spec.id);
    std::vector<fs::path> outputs;
    if (limit) {
        const std::string bytes = ImageEngine::jpeg(*photo, *limit, PassportSpec::dpi);
        PendingFile pending(Output::url(file, suffix, "jpg", reporter.context()));
        photo::writeBytes(pending.tempPath(), bytes, pending.finalPath().filename().string());
        outputs.push_back(pending.commit());
    } else {
        outputs.push_back(writeResult(*photo, file, suffix, ImageFormat::jpeg(), 0.95,
                                      PassportSpec::dpi, reporter));
    }
    if (!spec.isPixels() && args.boolean("sheet", true)) {
        if (const auto sheet = PassportMaker::sheet(*photo)) {
            outputs.push_back(writeResult(*sheet, file, suffix + " 6x4 sheet", ImageFormat::jpeg(),
                                          0.95, PassportSpec::dpi, reporter));
        }
    }
    return AgentResult::saved(outputs, spec.name + ", " + spec.sizeLabel() + " at 300 dpi.");
}

std::string countryDescription() {
    std::string text = "Default us. ";
    bool first = true;
    for (const PassportSpec& spec : PassportSpec::all()) {
        text += (first ? "" : "; ") + spec.id + " = " + spec.name + " " + spec.sizeLabel();
        first = false;
    }
    return text;
}

std::vector<std::string> countryIds() {
    std::vector<std::string> ids;
    for (const PassportSpec& spec : PassportSpec::all()) {
        ids.push_back(spec.id);
    }
    return ids;
}

} // namespace

std::vector<AgentTool> photoTools() {
    std::vector<std::string> formatNames = {"same"};
    for (const auto& [name, format] : imageFormats()) {
        formatNames.push_back(name);
    }
    std::vector<std::string> presetNames;
    for (const auto& [name, preset] : resizePresets()) {
        presetNames.push_back(name);
    }
    return {
        {.name = "convert_image",
         .title = "Convert or compress images",
         .description = "Convert photos between JPG, PNG, HEIC, WebP, TIFF, GIF and BMP (e.g. "
                        "iPhone HEIC to JPG), or compress them by keeping the format (format "
                        "\"same\") with a lower quality and/or a smaller size. Orientation is "
                        "fixed.",
         .properties = {{"files", S::files()},
                        {"format", S::string("Default jpg. \"same\" keeps each file's format "
                                             "(compress).",
                                             formatNames)},
                        {"quality", S::number("0.1–1 for lossy formats. Default 0.85.", 0.1, 1)},
                        {"max_size",
                         S::integer("Longest side in pixels; larger photos are scaled down.", 16,
                                    kMaxPixelSide)},
                        {"keep_metadata", S::boolean("Keep EXIF/location. Default false.")}},
         .required = {"files"},
         .run = convertImage},
        {.name = "resize_image",
         .title = "Resize images",
         .description = "Resize photos to exact pixels, a percentage, a social-media preset, or "
                        "under a file size in KB.",
         .properties =
             {{"files", S::files()},
              {"mode", S::string("fit: inside width×height (default). fill: fill and crop to "
                                 "exactly width×height. stretch: exactly width×height, no crop. "
                                 "percent. file_size: shrink until under max_kb.",
                                 {"fit", "fill", "stretch", "percent", "file_size"})},
              {"width", S::integer("Pixels.", 1, kMaxPixelSide)},
              {"height", S::integer("Pixels.", 1, kMaxPixelSide)},
              {"percent", S::number("For mode percent. Default 50.", 1, 400)},
              {"max_kb", S::integer("For mode file_size.", 5, kMaxKB)},
              {"min_kb", S::integer("For mode file_size: forms that also refuse small files "
                                    "(e.g. 20 for “20–50 KB”).",
                                    1, kMaxKB)},
              {"preset", S::string("Sets width and height (mode defaults to fill).", presetNames)},
              {"quality", S::number("Default 0.9.", 0.1, 1)}},
         .required = {"files"},
         .run = resizeImage},
        {.name = "remove_background",
         .title = "Remove background",
         .description = "Cut out the people, pets or objects in photos (on-device model). "
                        "Transparent PNG, or a solid colour as JPG.",
         .properties = {{"files", S::files()},
                        {"background", S::string("transparent (default), white, black, or a "
                                                 "colour like \"#DDE9FF\".")},
                        {"crop", S::boolean("Crop to the subject. Default false.")}},
         .required = {"files"},
         .run = removeBackground},
        {.name = "passport_photo",
         .title = "Passport photo",
         .description = "A passport or visa photo at the right size for a country, with a plain "
                        "background and an optional printable 6×4 in sheet.",
         .properties =
             {{"file", S::file()},
              {"country", S::string(countryDescription(), countryIds())},
              {"background",
               S::string("Default white.", {"white", "off-white", "light-grey", "light-blue"})},
              {"sheet", S::boolean("Also make a 6×4 in print sheet (not for pixel sizes). "
                                   "Default true.")},
              {"width_mm",
               S::number("Custom size instead of country: width in mm.", 10, kMaxMillimetres)},
              {"height_mm", S::number("Custom height in mm.", 10, kMaxMillimetres)},
              {"width_px", S::integer("Custom size in pixels (online forms).", 50, kMaxPixelSide)},
              {"height_px", S::integer("Custom height in pixels.", 50, kMaxPixelSide)},
              {"max_kb", S::integer("Keep the photo under this many KB (forms). Default: the "
                                    "preset's limit, if any.",
                                    5, kMaxKB)},
              {"head_size", S::number("Fine-tune head size, 0.85–1.15. Default 1.", 0.85, 1.15)},
              {"position",
               S::number("Fine-tune vertical position, -0.06 to 0.06. Default 0.", -0.06, 0.06)}},
         .required = {"file"},
         .run = passportPhoto},
    };
}

} // namespace kestrova::agent
