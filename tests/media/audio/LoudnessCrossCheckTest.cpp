/*
 * Checks the integrated loudness meter in DSP against libebur128 on synthesized speech, at 48 kHz
 * and 44.1 kHz. The fixture is spoken and converted by external programs, then split into one
 * float vector per channel. Both meters get the same samples, first as stereo and then as the left
 * channel alone, and must agree within 0.1.
 */
#include "TestSupport.h"
#include "core/Process.h"
#include "media/audio/DSP.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cstring>

namespace kestrova {
namespace {

// Speech from espeak-ng, made into 48 kHz stereo float samples by the ffmpeg program, with
// the right channel 6 dB down so the channels differ.
Channels speechFixture(const test::ScratchDir& scratch, double rate) {
    const auto wav = scratch / "speech.wav";
    const auto raw = scratch / "speech.f32";
    Process::Options quiet;
    auto spoken = Process::run({"espeak-ng", "-w", wav.string(),
                                "The quick brown fox jumps over the lazy dog. Loudness is "
                                "measured in blocks of four hundred milliseconds, and quiet "
                                "pauses between sentences are gated away."},
                               quiet);
    // Thrown rather than asserted: gtest's ASSERT macros need a function that returns void.
    if (!spoken.succeeded()) {
        throw std::runtime_error("espeak-ng failed");
    }
    auto converted =
        Process::run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", wav.string(), "-af",
                      "pan=stereo|c0=c0|c1=0.5*c0", "-ar", std::to_string(static_cast<int>(rate)),
                      "-f", "f32le", raw.string()},
                     quiet);
    if (!converted.succeeded()) {
        throw std::runtime_error("ffmpeg failed");
    }
    const std::string bytes = test::readFile(raw);
    // The raw file has no header, and a frame is two 4-byte floats: 800 bytes make 100 frames.
    const std::size_t frames = bytes.size() / (2 * sizeof(float));
    Channels channels(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        float pair[2];
        // Copied bytewise because a char buffer may not be read through a float pointer. The host
        // must be little-endian, as f32le is.
        std::memcpy(pair, bytes.data() + i * sizeof(pair), sizeof(pair));
        channels[0][i] = pair[0];
        channels[1][i] = pair[1];
    }
    return channels;
}

double reference(const Channels& channels, double rate) {
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels.size()),
                                        static_cast<unsigned long>(rate), EBUR128_MODE_I);
    // Every channel with weight 1, as our meter measures them.
    for (unsigned c = 0; c < channels.size(); ++c) {
        ebur128_set_channel(state, c, EBUR128_LEFT);
    }
    // The first channel sets the length, so no other channel may be shorter.
    const std::size_t frames = channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            // In stereo, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
            interleaved[i * channels.size() + c] = channels[c][i];
        }
    }
    ebur128_add_frames_float(state, interleaved.data(), frames);
    double loudness = 0;
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

TEST(DSPLoudness, AgreesWithLibebur128OnSpeech) {
    test::ScratchDir scratch;
    for (double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        const Channels speech = speechFixture(scratch, rate);
        // At 48 kHz this demands more than 96,000 frames, so a nearly empty fixture cannot pass.
        ASSERT_GT(speech[0].size(), static_cast<std::size_t>(2 * rate));
        const auto ours = DSP::integratedLoudness(speech, rate);
        ASSERT_TRUE(ours);
        EXPECT_NEAR(*ours, reference(speech, rate), 0.1);
        // The half-amplitude right channel adds a quarter of the left's power, about 10 *
        // log10(1.25) = 0.97 dB. A meter that dropped a channel would therefore miss the stereo
        // tolerance.
        const auto mono = DSP::integratedLoudness({speech[0]}, rate);
        ASSERT_TRUE(mono);
        EXPECT_NEAR(*mono, reference({speech[0]}, rate), 0.1);
    }
}

} // namespace
} // namespace kestrova
