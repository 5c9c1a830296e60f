#pragma once
// Tiny sound files for the audio engine's tests, made once per build by the ffmpeg program,
// and helpers that run an engine call into a scratch folder and read what it wrote.

#include "TestSupport.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "media/AudioReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test::audio {

// One second of a test picture over a 5.1 sine, in H.264 and AAC.
inline std::filesystem::path clipWithSound() {
    return fixture("clip-51.mp4",
                   {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "libx264",
                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "6",
                    "-shortest"});
}

// `seconds` of a sine at `amplitude` (0 … 1), written as 16-bit PCM WAV.
inline std::filesystem::path tone(const std::string& name, double seconds, double amplitude,
                                  int rate = 44100, int channels = 2) {
    return fixture(name, {"-f", "lavfi", "-i",
                          "aevalsrc=" + std::to_string(amplitude) + "*sin(2*PI*440*t):s=" +
                              std::to_string(rate) + ":d=" + std::to_string(seconds),
                          "-ac", std::to_string(channels), "-c:a", "pcm_s16le"});
}

inline std::filesystem::path silence(double seconds) {
    return fixture("silence.wav",
                   {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo:d=" + std::to_string(seconds),
                    "-c:a", "pcm_s16le"});
}

// Records status lines and progress; results go to its own folder.
struct TestRun {
    ScratchDir folder;
    std::vector<std::string> statuses;
    std::vector<double> fractions;
    std::stop_source stop;
    std::shared_ptr<Reporter> reporter = Reporter::make(
        [this](std::optional<double> f, std::optional<std::string> t) {
            if (f) {
                fractions.push_back(*f);
            }
            if (t) {
                statuses.push_back(*t);
            }
        },
        RunContext{stop.get_token(), folder.path()});
    Reporter& operator*() { return *reporter; }
};

inline std::vector<std::vector<float>> samples(const std::filesystem::path& file) {
    kestrova::media::AudioReader reader(file, {});
    return reader.readAll();
}

inline float peak(const std::vector<std::vector<float>>& channels) {
    float p = 0;
    for (const auto& c : channels) {
        for (float x : c) {
            p = std::max(p, std::abs(x));
        }
    }
    return p;
}

// Everything in the private temporary folder.
inline std::vector<std::filesystem::path> tempLeftovers() {
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(Output::tempFolder())) {
        left.push_back(entry.path());
    }
    return left;
}

} // namespace kestrova::test::audio
