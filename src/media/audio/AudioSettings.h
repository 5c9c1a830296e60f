#pragma once
// Internal to the audio engine: what the file writer is asked for per format, and the
// rate and channel count the converter writes. Pure functions, any thread.

#include "AudioFormat.h"

#include <optional>

namespace kestrova::AudioEngine {

enum class Codec { aac, mp3, pcm, flac };

// The writer's settings. PCM is always 16-bit integer; only its byte order varies.
struct WriteSettings {
    Codec codec = Codec::pcm;
    double sampleRate = 0;           // as given
    int channels = 0;                // as given
    std::optional<int> bitRate;      // b/s, for AAC and MP3
    std::optional<int> bitDepth;     // PCM only
    std::optional<bool> isFloat;     // PCM only
    std::optional<bool> isBigEndian; // PCM only
};

// AAC: the requested bit rate, at most 160/96/48 kb/s per channel for rates from
// 44.1 kHz / 32 kHz / below. MP3: the requested rate in whole kb/s (the converter raises
// it to at least 64 kb/s first, see mp3Kbps). FLAC: the encoder's defaults.
WriteSettings writeSettings(AudioFormat format, double rate, int channels, int bitRate);

// For M4A, M4R and MP3, the encoders' own rate nearest at or above `rate` (at most 48 kHz):
// they refuse anything else (37.8 kHz becomes 44.1 kHz). Other formats keep `rate`.
double encoderRate(AudioFormat format, double rate);

struct Layout {
    double rate;
    int channels;
};

// The converter's output layout for a source of `rate` Hz and `channels` (1 or 2): lossy
// formats write 22.05 … 48 kHz (above → 48 kHz, below → 44.1 kHz, an odd rate between
// → the encoders' next one), every format at most 192 kHz; AAC below 32 kb/s per channel goes mono,
// and below 32 kb/s in all to 24 kHz.
Layout outputLayout(AudioFormat format, double rate, int channels, int bitRate);

// The converter's MP3 bit rate in kb/s for a requested rate in b/s: at least 64 kb/s.
int mp3Kbps(int bitRate);

} // namespace kestrova::AudioEngine
