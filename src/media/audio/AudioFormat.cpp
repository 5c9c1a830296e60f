#include "AudioFormat.h"
#include "core/FileType.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kestrova::AudioFormats {

std::string_view rawValue(AudioFormat format) {
    switch (format) {
    case AudioFormat::m4a:
        return "m4a";
    case AudioFormat::mp3:
        return "mp3";
    case AudioFormat::wav:
        return "wav";
    case AudioFormat::aiff:
        return "aiff";
    case AudioFormat::flac:
        return "flac";
    case AudioFormat::m4r:
        return "m4r";
    }
    return "m4a";
}

std::optional<AudioFormat> fromRawValue(std::string_view raw) {
    for (AudioFormat format : allCases) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

std::string_view title(AudioFormat format) {
    switch (format) {
    case AudioFormat::m4a:
        return "M4A (AAC)";
    case AudioFormat::mp3:
        return "MP3";
    case AudioFormat::wav:
        return "WAV";
    case AudioFormat::aiff:
        return "AIFF";
    case AudioFormat::flac:
        return "FLAC";
    case AudioFormat::m4r:
        return "iPhone ringtone (M4R)";
    }
    return "";
}

bool isLossy(AudioFormat format) {
    return format == AudioFormat::m4a || format == AudioFormat::mp3 || format == AudioFormat::m4r;
}

bool needsFFmpeg(AudioFormat) {
    return false;
}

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
    return AudioFormat::m4a;
}

} // namespace kestrova::AudioFormats
