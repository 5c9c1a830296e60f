/*
 * Maps tool calls onto four photo jobs: converting, resizing, cutting out the background and
 * making passport pictures. Most of the code settles how arguments interact before a job runs,
 * such as a preset replacing typed sides or a custom size replacing a country's. The result of
 * each job goes through AgentResult::saved, in two cases with a note on file sizes or the picture
 * format. The handlers share one small helper for optional whole numbers and keep no state.
 */
#include "photo/PhotoTools.h"
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "core/Format.h"
#include "core/Reporter.h"
#include "pipelines/ConvertImageJob.h"
#include "pipelines/PassportPhotoJob.h"
#include "pipelines/RemoveBackgroundJob.h"
#include "pipelines/ResizeImageJob.h"

#include <algorithm>
#include <cmath>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

// An option that is absent unless given: a whole number in its range.
std::optional<int> given(const Args& args, const IntegerOption& option) {
    if (const auto value = args.wholeNumber(std::string(option.name), option.min, option.max)) {
        return static_cast<int>(*value);
    }
    return std::nullopt;
}

AgentResult convertImage(const Args& args, Reporter& reporter) {
    using Options = pipelines::ConvertImageOptions;
    const auto formatName = args.read(Options::format);
    // "same", in any letter case, is not an image format, so it is caught before choice sees it.
    // It leaves request.format empty and turns on request.compress further down.
    const bool same = formatName && asciiLower(*formatName) == "same";
    pipelines::ConvertImageRequest request;
    if (same) {
        request.format.reset();
    } else {
        // "jpeg" is put in by hand ahead of the formats from the options, so that word is accepted
        // whatever their list holds.
        std::vector<std::pair<std::string, ImageFormat>> options = {{"jpeg", ImageFormat::jpeg()}};
        options.insert(options.end(), Options::formats().begin(), Options::formats().end());
        request.format =
            args.choice(std::string(Options::format.name), options, ImageFormat::jpeg());
    }
    request.quality = args.read(Options::quality);
    request.maxLongEdge = given(args, Options::maxSize);
    request.keepMetadata = args.read(Options::keepMetadata);
    request.compress = same;
    request.files = args.read(CommonOptions::files);
    const auto outputs = pipelines::convertImages(request, reporter);
    // Totals over the whole batch, taken after the job has finished. Inputs of 3 MB and 5 MB with
    // outputs of 1 MB each are reported as one change, from 8 MB to 2 MB, not per picture.
    int64_t before = 0;
    int64_t after = 0;
    for (const fs::path& file : request.files) {
        before += Format::size(file);
    }
    for (const fs::path& file : outputs) {
        after += Format::size(file);
    }
    return AgentResult::saved(outputs, Format::bytes(before) + " → " + Format::bytes(after) + ".");
}

AgentResult resizeImage(const Args& args, Reporter& reporter) {
    using Options = pipelines::ResizeImageOptions;
    std::optional<int> width = given(args, Options::width);
    std::optional<int> height = given(args, Options::height);
    const bool hasPreset = args.has(std::string(Options::preset.name));
    // A preset replaces both sides, even when width or height was also given.
    if (hasPreset) {
        const pipelines::PixelSize preset = args.read(Options::preset);
        width = preset.width;
        height = preset.height;
    }
    pipelines::ResizeImageRequest request;
    // A copy of the option, so its default can be changed for this call alone. With a preset and
    // no mode the picture is filled; a mode named in the call still decides.
    ChoiceOption<ResizeMode> mode = Options::mode;
    if (hasPreset) {
        mode.initial = ResizeMode::Fill;
    }
    request.mode = args.read(mode);
    request.files = args.read(CommonOptions::files);

    // The file-size mode returns early: percent and quality are not read, and the sides worked out
    // above are not put into the request.
    if (request.mode == ResizeMode::KB) {
        request.maxKB = static_cast<int>(args.read(Options::maxKB));
        request.minKB = given(args, Options::minKB);
        return AgentResult::saved(pipelines::resizeImages(request, reporter), std::nullopt);
    }

    request.percent = args.read(Options::percent);
    // Percent mode needs no sides, so this check and the calculation below it are skipped.
    if (request.mode != ResizeMode::Percent) {
        if (!width && !height) {
            throw KestrovaError("Pass width and/or height (or a preset).");
        }
        // One side given: the other keeps the first picture's shape.
        if (!width || !height) {
            // Only the first picture is measured, and the side worked out from it goes into the
            // one request used for all files. If its size cannot be read, the missing side stays
            // unset.
            if (const auto size = ImageEngine::pixelSize(request.files.front());
                size && size->width() > 0 && size->height() > 0) {
                const auto side = [](double value) {
                    // Rounds to the nearest pixel and keeps the side between 1 and the width
                    // option's maximum, for heights too. Without the lower bound, width 10 on a
                    // 4000×100 picture would give 0.25 and round to 0.
                    return static_cast<int>(
                        std::clamp<int64_t>(std::llround(value), 1, Options::width.max));
                };
                if (width) {
                    // Converted to double first, so the division keeps its fraction: width 800 on
                    // a 4000×3000 picture gives 800 × 3000 / 4000 = 600.
                    height = side(double(*width) * size->height() / size->width());
                } else {
                    width = side(double(*height) * size->width() / size->height());
                }
            }
        }
    }
    request.quality = args.read(Options::quality);
    // Zero stands for a side that is not set, as in percent mode without sides.
    request.width = width.value_or(0);
    request.height = height.value_or(0);
    return AgentResult::saved(pipelines::resizeImages(request, reporter), std::nullopt);
}

AgentResult removeBackground(const Args& args, Reporter& reporter) {
    using Options = pipelines::RemoveBackgroundOptions;
    const std::string name(Options::anyBackground.name);
    pipelines::RemoveBackgroundRequest request;
    // No argument and "transparent" in any letter case both leave request.background unset, so the
    // word never reaches the colour reader.
    if (asciiLower(args.read(Options::anyBackground).value_or("transparent")) != "transparent") {
        if (const auto color = args.color(name)) {
            // fromRgbF takes parts from 0 to 1, not 0 to 255, so the colour read from the
            // arguments has to be on that scale.
            request.background =
                QColor::fromRgbF(static_cast<float>(color->red), static_cast<float>(color->green),
                                 static_cast<float>(color->blue));
        }
    }
    request.crop = args.read(Options::crop);
    request.files = args.read(CommonOptions::files);
    return AgentResult::saved(pipelines::removeBackgrounds(request, reporter), std::nullopt);
}

AgentResult passportPhoto(const Args& args, Reporter& reporter) {
    using Options = pipelines::PassportPhotoOptions;
    pipelines::PassportPhotoRequest request;
    request.file = args.read(CommonOptions::file);
    std::vector<std::pair<std::string, PassportSpec>> specs;
    for (const PassportSpec& spec : PassportSpec::all()) {
        specs.emplace_back(spec.id, spec);
    }
    // The first entry of the table is the fallback country, so PassportSpec::all() must not be
    // empty.
    request.spec =
        args.choice(std::string(Options::country.name), specs, PassportSpec::all().front());
    const auto within = [&](const NumberOption& option) {
        return args.numberIn(std::string(option.name), option.min, option.max);
    };
    const auto widthMM = within(Options::widthMM);
    const auto heightMM = within(Options::heightMM);
    // Later sizes win: millimetres replace the country's spec, and pixels further down replace
    // both. Each custom size needs its two sides; a width alone changes nothing.
    if (widthMM && heightMM) {
        request.spec = PassportSpec::custom(*widthMM, *heightMM);
    }
    const auto widthPx = given(args, Options::widthPx);
    const auto heightPx = given(args, Options::heightPx);
    if (widthPx && heightPx) {
        request.spec = PassportSpec::customPixels(*widthPx, *heightPx);
    }
    // Must come after the spec is final, because the size limit is taken from it. An explicit
    // limit in the call then replaces that one.
    request.maxKB = request.spec.maxKB;
    if (const auto kb = given(args, Options::maxKB)) {
        request.maxKB = kb;
    }
    request.background = args.read(Options::background);
    request.sheet = args.read(Options::sheet);
    request.zoom = args.read(Options::headSize);
    request.shift = args.read(Options::position);
    const auto outputs = pipelines::makePassportPhoto(request, reporter);
    return AgentResult::saved(outputs,
                              request.spec.name + ", " + request.spec.sizeLabel() + " at 300 dpi.");
}

} // namespace

std::vector<AgentTool> photoTools() {
    return {
        toolOf<pipelines::ConvertImageOptions>(
            "Convert photos between JPG, PNG, HEIC, WebP, TIFF, GIF and BMP (e.g. iPhone HEIC to "
            "JPG), or compress them by keeping the format (format \"same\") with a lower quality "
            "and/or a smaller size. Orientation is fixed.",
            convertImage),
        toolOf<pipelines::ResizeImageOptions>(
            "Resize photos to exact pixels, a percentage, a social-media preset, or under a file "
            "size in KB.",
            resizeImage),
        toolOf<pipelines::RemoveBackgroundOptions>(
            "Cut out the people, pets or objects in photos (on-device model). Transparent PNG, or "
            "a solid colour as JPG.",
            removeBackground),
        toolOf<pipelines::PassportPhotoOptions>(
            "A passport or visa photo at the right size for a country, with a plain background "
            "and an optional printable 6×4 in sheet.",
            passportPhoto),
    };
}

} // namespace kestrova::agent
