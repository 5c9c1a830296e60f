/*
 * Turns files into one-line descriptions. describe is the entry point: it picks a branch by
 * extension, sends pictures to image and other regular files to av, then adds the path and the
 * size. Both of those build their text from the small formatters here. They differ in how they
 * report failure: image returns a text saying so, while av returns nothing, which lets describe
 * try its next branch.
 */
#include "MediaFacts.h"

#include "Args.h"
#include "TextFiles.h"
#include "core/FileType.h"
#include "core/Format.h"
#include "core/MediaPrep.h"
#include "core/Strings.h"
#include "media/FFmpegProgram.h"
#include "media/MediaProbe.h"
#include "media/video/MediaPrepConvert.h"
#include "photo/VipsBridge.h"

#include <vips/vips8>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace kestrova::agent::MediaFacts {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDot = " · ";

// Counts the steps from blank to non-blank, so runs of spaces count once: "a  b" gives 2. Only
// ASCII blanks separate words; bytes of multi-byte characters count as part of a word.
int64_t countWords(const std::string& text) {
    int64_t words = 0;
    bool inWord = false;
    for (const char c : text) {
        const bool blank =
            c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (!blank && !inWord) {
            ++words;
        }
        inWord = !blank;
    }
    return words;
}

// Every cue of an SRT or VTT file has one timing line with an arrow, so counting arrows counts
// cues without parsing. An arrow inside the spoken text would count too.
int64_t countCues(const std::string& text) {
    int64_t cues = 0;
    for (size_t at = text.find("-->"); at != std::string::npos; at = text.find("-->", at + 3)) {
        ++cues;
    }
    return cues;
}

// The buffer is fixed and snprintf cuts what does not fit. The format must take exactly one
// double.
std::string printf1(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::string clock(double seconds) {
    // The upper bound keeps the conversion to a 64-bit integer below within range; converting a
    // larger or non-finite double would be undefined.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9e15) {
        return "?";
    }
    const auto whole = static_cast<int64_t>(seconds);
    // 75.25 seconds give whole 75, minutes 1, secs 15 and tenths 2, so "1:15.2". The cast cuts the
    // fraction, so tenths stay below 10 and never carry into the seconds.
    const auto tenths = static_cast<int>((seconds - static_cast<double>(whole)) * 10);
    const auto minutes = static_cast<int>((whole % 3600) / 60);
    const auto secs = static_cast<int>(whole % 60);
    char buffer[64];
    if (whole < 3600) {
        std::snprintf(buffer, sizeof buffer, "%d:%02d.%d", minutes, secs, tenths);
    } else {
        // 3725.5 seconds give 3725 / 3600 = 1 hour, then 2 minutes and 5 seconds: "1:02:05.5".
        // Hours are not wrapped into days.
        std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d.%d",
                      static_cast<long long>(whole / 3600), minutes, secs, tenths);
    }
    return buffer;
}

std::string fpsText(double fps) {
    const double rounded = std::round(fps);
    // 29.97 is 0.03 away from 30 and keeps its decimals, while 29.995 is shown as "30".
    if (std::fabs(fps - rounded) < 0.01) {
        return std::to_string(static_cast<int64_t>(rounded));
    }
    return printf1("%.2f", fps);
}

std::string kHzText(int sampleRate) {
    // The integer test keeps whole rates free of a decimal: 48000 gives "48", 44100 gives "44.1".
    if (sampleRate % 1000 == 0) {
        return std::to_string(sampleRate / 1000);
    }
    return printf1("%.1f", sampleRate / 1000.0);
}

std::string channelsText(int channels) {
    if (channels == 1) {
        return "mono";
    }
    if (channels == 2) {
        return "stereo";
    }
    return std::to_string(channels) + " ch";
}

std::string fourCC(uint32_t tag) {
    std::string text;
    // The first character sits in the lowest byte: 0x31637661 yields 61, 76, 63, 31, which is
    // "avc1". One byte outside ASCII makes the whole tag a number.
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = static_cast<unsigned char>((tag >> shift) & 0xFF);
        if (byte >= 0x80) {
            return std::to_string(tag);
        }
        text += static_cast<char>(byte);
    }
    return Strings::trimmed(text);
}

// The tag decides before the codec name: known tags get a display name, any other non-zero tag is
// shown as its own text, and the name is looked at only when the tag is 0.
std::string videoCodec(const std::string& codec, uint32_t tag) {
    using media::fourcc;
    if (tag == fourcc("avc1")) {
        return "H.264";
    }
    if (tag == fourcc("hvc1") || tag == fourcc("muxa")) {
        return "HEVC";
    }
    if (tag == fourcc("jpeg")) {
        return "Motion JPEG";
    }
    for (const char* prores : {"apch", "apcn", "apco", "apcs", "ap4h"}) {
        // Packs the four letters first byte lowest, the same order in which fourCC takes a tag
        // apart.
        if (tag == (uint32_t(uint8_t(prores[0])) | uint32_t(uint8_t(prores[1])) << 8 |
                    uint32_t(uint8_t(prores[2])) << 16 | uint32_t(uint8_t(prores[3])) << 24)) {
            return "ProRes";
        }
    }
    if (tag != 0) {
        return fourCC(tag);
    }
    // Containers without codec tags (Matroska, WebM …) name the codec only.
    static const std::pair<const char*, const char*> kNames[] = {
        {"h264", "H.264"}, {"hevc", "HEVC"}, {"mjpeg", "Motion JPEG"}, {"prores", "ProRes"},
        {"vp8", "VP8"},    {"vp9", "VP9"},   {"av1", "AV1"},           {"mpeg4", "MPEG-4"}};
    for (const auto& [name, display] : kNames) {
        if (codec == name) {
            return display;
        }
    }
    return codec.empty() ? "?" : codec;
}

// Exact names come from the table. A name that is not listed is passed through as it is, so a new
// codec still shows something; "?" stands for an empty name.
std::string audioCodec(const std::string& codec) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"mp3", "MP3"},   {"aac", "AAC"},   {"ac3", "AC-3"},     {"alac", "ALAC"},
        {"flac", "FLAC"}, {"opus", "Opus"}, {"vorbis", "Vorbis"}};
    for (const auto& [name, display] : kNames) {
        if (codec == name) {
            return display;
        }
    }
    // PCM variants carry their sample format in the name, as in "pcm_s16le"; they all show as one
    // codec.
    if (codec.starts_with("pcm_")) {
        return "PCM";
    }
    return codec.empty() ? "?" : codec;
}

// Builds the text from one probe: the picture part or the word "audio" first, then the sound. No
// value is returned when the probe throws or gives no usable duration.
std::optional<std::string> av(const fs::path& file) {
    media::MediaFacts facts;
    try {
        facts = media::probe(file);
    } catch (const std::exception&) {
        // A file the probe rejects is an expected case here, as describe goes on to check for
        // foreign formats.
        return std::nullopt;
    }
    // Written as a negated comparison so that NaN, for which every comparison is false, is turned
    // away as well.
    if (!(facts.duration > 0) || !std::isfinite(facts.duration)) {
        return std::nullopt;
    }
    std::string text;
    if (const auto& video = facts.video) {
        // The absolute value drops a sign from the display size, and the cast cuts fractions of a
        // pixel.
        text = "video " + clock(facts.duration) + kDot +
               std::to_string(static_cast<int64_t>(std::fabs(video->displayWidth))) + "×" +
               std::to_string(static_cast<int64_t>(std::fabs(video->displayHeight))) + kDot +
               fpsText(video->fps) + " fps" + kDot + videoCodec(video->codec, video->codecTag);
    } else {
        text = "audio " + clock(facts.duration);
    }
    if (const auto& audio = facts.audio; audio && audio->sampleRate > 0) {
        text += kDot + audioCodec(audio->codec) + " " + kHzText(audio->sampleRate) + " kHz " +
                channelsText(audio->channels);
        // The bitrate is given for sound-only files: 128000 becomes "128 kbps", rounded to the
        // nearest whole number.
        if (!facts.video && audio->bitrate > 0) {
            text += kDot +
                    std::to_string(std::llround(static_cast<double>(audio->bitrate) / 1000.0)) +
                    " kbps";
        }
    } else if (facts.video) {
        // Also reached when a video has an audio entry whose sample rate is 0. A sound-only file
        // in that state gets no note.
        text += std::string(kDot) + "no sound";
    }
    return text;
}

// Works from the header where it can, and names the type by the file's extension, not its content:
// "a.png" gives "PNG". The extension is empty for a name without one, so the leading dot is cut
// only when there is something to cut.
std::string image(const fs::path& file) {
    std::string ext = file.extension().string();
    const std::string type = asciiUpper(ext.empty() ? ext : ext.substr(1));
    const auto header = photo::openHeader(file);
    if (!header) {
        // BMP is read by the loader that decodes it, not by libvips: one still picture
        // without the transparency note.
        if (const auto bmp = photo::readHeader(file); bmp && bmp->bmp) {
            return type + " image " + std::to_string(bmp->width) + "×" +
                   std::to_string(bmp->height);
        }
        return "image (unreadable)";
    }
    try {
        int width = header->width();
        int height = header->height();
        // Reading a field that is absent throws, so its presence is tested first. Orientations 5
        // to 8 include a quarter turn: a picture stored as 4000×3000 with orientation 6 is seen as
        // 3000×4000.
        if (header->get_typeof(VIPS_META_ORIENTATION) != 0) {
            if (const int orientation = header->get_int(VIPS_META_ORIENTATION);
                orientation >= 5 && orientation <= 8) {
                std::swap(width, height);
            }
        }
        // A file without the page field counts as one picture; two or more pages take the
        // animation text further down.
        const int pages =
            header->get_typeof(VIPS_META_N_PAGES) != 0 ? header->get_int(VIPS_META_N_PAGES) : 1;
        const std::string size = std::to_string(width) + "×" + std::to_string(height);
        if (pages < 2) {
            // The note is limited to these types, so an alpha channel in any other type goes
            // unmentioned.
            const bool alphaType = type == "PNG" || type == "HEIC" || type == "TIFF" ||
                                   type == "WEBP" || type == "GIF";
            return type + " image " + size +
                   (alphaType && header->has_alpha() ? " with transparency" : "");
        }
        // Delays are read from GIFs only, as the frame-delay fields of other formats differ.
        double total = 0;
        if (lowerExtension(file) == "gif") {
            // The n option of -1 asks for all frames, not just the first, so that the delays
            // describe the whole animation. Sequential access suits this, as no pixels are read at
            // random.
            const vips::VImage all = vips::VImage::new_from_source(
                vips::VSource::new_from_file(file.c_str()), "",
                vips::VImage::option()->set("n", -1)->set("access", VIPS_ACCESS_SEQUENTIAL));
            if (all.get_typeof("delay") != 0) {
                for (const int delay : all.get_array_int("delay")) {
                    // Delays are in milliseconds: 12 frames of 100 add up to 1.2, shown as "1.20
                    // s".
                    total += delay / 1000.0;
                }
            }
        }
        return type + " " + size + ", " + std::to_string(pages) + " frames, " +
               printf1("%.2f", total) + " s";
    } catch (const vips::VError&) {
        // Covers both the field reads and the GIF load, so a damaged file gives a text instead of
        // an exception.
        return "image (unreadable)";
    }
}

// The order of the checks matters. The file must exist before its size is read, text and pictures
// are settled by extension without a media probe, and the probe comes before the foreign formats,
// so the ffmpeg note appears only for files av could not describe.
std::string describe(const fs::path& file) {
    const std::string path = file.string();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return path + " — missing";
    }
    const std::string size = Format::bytes(Format::size(file));
    const std::string ext = lowerExtension(file);
    if (ext == "srt" || ext == "vtt") {
        const auto text = TextFiles::readUTF8(file, TextFiles::kReadLimit);
        // A file that cannot be read as text is reported with 0 lines, not as an error. Counting
        // covers only what readUTF8 returns under the read limit.
        return path + " — " + std::to_string(text ? countCues(*text) : 0) + " subtitle lines" +
               kDot + size;
    }
    if (ext == "txt" || ext == "md") {
        const auto text = TextFiles::readUTF8(file, TextFiles::kReadLimit);
        return path + " — " + std::to_string(text ? countWords(*text) : 0) + " words" + kDot + size;
    }
    if (const auto type = typeForExtension(ext); type && conforms(*type, FileType::Image)) {
        return path + " — " + image(file) + kDot + size;
    }
    // Folders, pipes and devices stop here, since probing them as media could block or make no
    // sense.
    if (!S_ISREG(info.st_mode)) {
        return path + " — " + size;
    }
    if (const auto facts = av(file)) {
        return path + " — " + *facts + kDot + size;
    }
    if (MediaPrep::isForeignVideo(file) || MediaPrep::foreignAudio().contains(ext)) {
        std::string line = path + " — " + asciiUpper(ext) +
                           " (Kestrova can't read it; Kestrova converts it with ffmpeg)";
        // The duration is an extra: without it the line still names the type and the size.
        if (const auto duration = FFmpegProgram::duration(file)) {
            line += kDot + clock(*duration);
        }
        return line + kDot + size;
    }
    return path + " — " + size;
}

} // namespace kestrova::agent::MediaFacts
