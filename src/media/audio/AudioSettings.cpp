/*
 * Turns a format and a requested bit rate into numbers an encoder accepts, keeping nothing between
 * calls. The converter calls outputLayout first and hands the resulting rate and channels to
 * writeSettings, whose AAC ceiling depends on both. An MP3 bit rate goes through mp3Kbps before
 * that.
 */
#include "AudioSettings.h"

#include <algorithm>
#include <array>

namespace kestrova::AudioEngine {

int mp3Kbps(int bitRate) {
    return bitRate >= 64000 ? bitRate / 1000 : 64;
}

WriteSettings writeSettings(AudioFormat format, double rate, int channels, int bitRate) {
    WriteSettings settings;
    settings.sampleRate = rate;
    settings.channels = channels;
    switch (format) {
    case AudioFormat::m4a:
    case AudioFormat::m4r: {
        const int ceiling = rate >= 44100 ? 160000 : rate >= 32000 ? 96000 : 48000;
        settings.codec = Codec::aac;
        // The ceiling is per channel: at 44.1 kHz, 256000 b/s stays for stereo (limit 320000) but
        // becomes 160000 for mono.
        settings.bitRate = std::min(bitRate, ceiling * channels);
        break;
    }
    case AudioFormat::mp3:
        settings.codec = Codec::mp3;
        settings.bitRate = bitRate / 1000 * 1000;
        break;
    case AudioFormat::wav:
    case AudioFormat::aiff:
        settings.codec = Codec::pcm;
        settings.bitDepth = 16;
        settings.isFloat = false;
        settings.isBigEndian = format == AudioFormat::aiff;
        break;
    case AudioFormat::flac:
        settings.codec = Codec::flac;
        break;
    }
    return settings;
}

double encoderRate(AudioFormat format, double rate) {
    if (!AudioFormats::isLossy(format)) {
        return rate;
    }
    // The rates both the AAC and the MP3 encoder accept up to 48 kHz.
    static constexpr std::array<double, 9> kRates{8000,  11025, 12000, 16000, 22050,
                                                  24000, 32000, 44100, 48000};
    // The binary search needs the table in ascending order.
    const auto next = std::lower_bound(kRates.begin(), kRates.end(), rate);
    return next == kRates.end() ? 48000 : *next;
}

Layout outputLayout(AudioFormat format, double rate, int channels, int bitRate) {
    if (AudioFormats::isLossy(format)) {
        // Clamping comes before rounding up: 96000 becomes 48000, 16000 becomes 44100, and 37800
        // reaches encoderRate unchanged.
        if (rate >= 48000) {
            rate = 48000;
        } else if (rate < 22050) {
            rate = 44100;
        }
        rate = encoderRate(format, rate);
    }
    rate = std::min(rate, 192000.0);
    if (format == AudioFormat::m4a || format == AudioFormat::m4r) {
        if (channels >= 2 && bitRate / channels < 32000) {
            channels = 1;
        }
        // Tests the total, so going mono does not affect it: 48000 b/s stereo turns mono at its
        // old rate, 24000 b/s also drops to 24 kHz.
        if (bitRate < 32000) {
            rate = std::min(rate, 24000.0);
        }
    }
    return {rate, channels};
}

} // namespace kestrova::AudioEngine
