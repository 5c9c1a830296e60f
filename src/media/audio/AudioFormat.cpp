/*
 * Finds the output format that a raw name or a file extension stands for, and answers whether a
 * format is lossy or depends on the ffmpeg program.
 */
#include "AudioFormat.h"
#include "core/FileType.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kestrova::AudioFormats {

std::optional<AudioFormat> fromRawValue(std::string_view raw) {
    for (AudioFormat format : allCases) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

bool isLossy(AudioFormat format) {
    return format == AudioFormat::m4a || format == AudioFormat::mp3 || format == AudioFormat::m4r;
}

bool needsFFmpeg(AudioFormat) {
    return false;
}

// Derived from needsFFmpeg(), so the two answers cannot drift apart.
bool isUsable(AudioFormat format) {
    return !needsFFmpeg(format);
}

AudioFormat matching(const std::filesystem::path& file) {
    const std::string ext = lowerExtension(file);
    if (ext == "wav" || ext == "wave") {
        return AudioFormat::wav;
    }
    if (ext == "aif" || ext == "aiff" || ext == "aifc") {
        return AudioFormat::aiff;
    }
    if (ext == "flac") {
        return AudioFormat::flac;
    }
    if (ext == "mp3") {
        return AudioFormat::mp3;
    }
    // Also reached by a file without an extension and by m4r, so a ringtone source gives a plain
    // M4A.
    return AudioFormat::m4a;
}

} // namespace kestrova::AudioFormats
