/*
 * Settles what a shot is made with and the name its clip is kept under. Fixed tables turn quality,
 * aspect and time on screen into steps, size and frame count. cacheKey digests these with the
 * prompt, seed, model revision and reference file facts, and cachedClip looks for a file of that
 * name. Nothing is remembered between calls, so equal inputs with unchanged pictures give the same
 * name.
 */
#include "ShotJob.h"

#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace kestrova::VideoModel {
namespace {

// Seconds since 1970 in the shortest form that reads back the same, always with a fraction.
std::string timeText(double seconds) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    // Whole seconds print without a point: 1700000000 becomes "1700000000.0" and 0 becomes "0.0".
    // The text enters the cache key, so another format would stop stored clips with references
    // from being found.
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string referenceField(const fs::path& file) {
    struct stat facts {};
    double modified = 0;
    int64_t size = 0;
    // A file that stat can't read keeps the zeros, so its field ends in "|0.0|0"; the key changes
    // once the picture appears.
    if (::stat(file.c_str(), &facts) == 0) {
        modified = double(facts.st_mtim.tv_sec) + double(facts.st_mtim.tv_nsec) / 1e9;
        size = int64_t(facts.st_size);
    }
    return file.string() + "|" + timeText(modified) + "|" + std::to_string(size);
}

} // namespace

std::string_view qualityId(ShotQuality quality) {
    switch (quality) {
    case ShotQuality::Fast:
        return "Fast";
    case ShotQuality::Balanced:
        return "Balanced";
    case ShotQuality::Best:
        break;
    }
    return "Best";
}

std::optional<ShotQuality> qualityFromId(std::string_view id) {
    for (const ShotQuality quality : kShotQualities) {
        if (qualityId(quality) == id) {
            return quality;
        }
    }
    return std::nullopt;
}

// These numbers, not the quality's name, enter the cache key, and qualityBlurb repeats them in its
// text.
int qualitySteps(ShotQuality quality) {
    switch (quality) {
    case ShotQuality::Fast:
        return 12;
    case ShotQuality::Balanced:
        return 20;
    case ShotQuality::Best:
        break;
    }
    return 30;
}

std::string_view qualityBlurb(ShotQuality quality) {
    switch (quality) {
    case ShotQuality::Fast:
        return "12 steps: quickest, softer detail. Good for trying ideas.";
    case ShotQuality::Balanced:
        return "20 steps: good detail in about two-thirds the time of Best.";
    case ShotQuality::Best:
        break;
    }
    return "30 steps: sharpest detail and steadiest motion.";
}

ShotSize shotSize(captions::VideoAspect aspect) {
    switch (aspect) {
    case captions::VideoAspect::Vertical:
        return {480, 832};
    case captions::VideoAspect::Square:
        return {624, 624};
    case captions::VideoAspect::Wide:
        break;
    }
    return {832, 480};
}

// Each count is a multiple of 4 plus 1, which suits latentLength in the speed code: 33 frames give
// 9 and 81 give 21. A scene of 4.5 s gets 81.
int shotFrames(double seconds) {
    if (seconds <= 2.2) {
        return 33;
    }
    if (seconds <= 3.2) {
        return 49;
    }
    return seconds <= 4.2 ? 65 : 81;
}

// Part of every cache key, so changing a word here means earlier clips are no longer found.
const std::string_view kNegativePrompt =
    "bright tones, overexposed, static, blurred details, subtitles, text, watermark, worst "
    "quality, low quality, JPEG compression artifacts, ugly, incomplete, extra fingers, poorly "
    "drawn hands, poorly drawn faces, deformed, disfigured, misshapen limbs, fused fingers, "
    "still picture, messy background, three legs, many people in the background, walking "
    "backwards";

std::string cacheKey(const SceneJob& job, captions::VideoAspect aspect, ShotQuality quality,
                     std::string_view modelRevision) {
    const ShotSize size = shotSize(aspect);
    std::vector<std::string> fields{std::string(modelRevision),
                                    job.prompt,
                                    std::to_string(job.frames),
                                    std::to_string(size.width) + "x" + std::to_string(size.height),
                                    std::to_string(qualitySteps(quality)),
                                    std::to_string(job.seed),
                                    std::string(kNegativePrompt)};
    for (const fs::path& reference : job.references) {
        fields.push_back(referenceField(reference));
    }
    std::string text = fields.front();
    for (size_t i = 1; i < fields.size(); ++i) {
        // The separator keeps neighbouring fields apart: without it, prompt "a1" with 33 frames
        // and prompt "a" with 133 frames would both read "a133".
        text += '\x1f';
        text += fields[i];
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    // Takes 12 of the 32 digest bytes, two digits each, high half first: byte 0xA7 becomes "a7".
    for (int i = 0; i < 12; ++i) {
        key += hex[digest[i] >> 4];
        key += hex[digest[i] & 15];
    }
    return key;
}

std::optional<fs::path> cachedClip(const fs::path& clipsFolder, std::string_view key) {
    fs::path clip = clipsFolder / (std::string(key) + ".mp4");
    std::error_code error;
    // Links aren't followed, so a link counts as present even when its target is gone. A failed
    // status check reads as no clip.
    if (fs::exists(fs::symlink_status(clip, error))) {
        return clip;
    }
    return std::nullopt;
}

} // namespace kestrova::VideoModel

namespace kestrova::VideoModel {

bool isSceneId(std::string_view id) {
    if (id.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast is needed because isxdigit is undefined for negative char values. Slashes and
        // dots fail here, so an accepted id stays a single folder name.
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace kestrova::VideoModel
