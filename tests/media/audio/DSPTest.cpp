/*
 * Checks the sound processing on generated signals whose right answer is known: noise, hum, tones
 * and speech-like bursts. Most tests compare a level or power before and after a step, over a
 * stretch chosen to leave out edges and transitions. A further group feeds the streaming classes
 * in small pieces and requires the very values the whole-buffer functions give, so both ways must
 * change together. Those classes keep state between calls and depend on the order of passes shown
 * in that test.
 */
#include "media/audio/DSP.h"
#include "Signals.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrova {
namespace {

using test::add;
using test::dB;
using test::noise;
using test::rms;
using test::sine;

TEST(DSPStrength, RawValuesAndConstants) {
    // The raw value of medium is "Voice", so the enumerator's own name is not accepted. Raw values
    // are what callers must store and pass.
    EXPECT_EQ(DSP::Strengths::fromRawValue("Voice"), DSP::Strength::medium);
    EXPECT_EQ(DSP::Strengths::fromRawValue("Medium"), std::nullopt);
    EXPECT_EQ(DSP::Strengths::fromRawValue("Studio voice"), DSP::Strength::studio);
    std::vector<std::string_view> titles;
    for (auto strength : DSP::Strengths::allCases) {
        titles.push_back(DSP::Strengths::rawValue(strength));
    }
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Light", "Voice", "Strong", "Studio voice"}));
    EXPECT_EQ(DSP::Strengths::overSubtract(DSP::Strength::studio),
              DSP::Strengths::overSubtract(DSP::Strength::medium));
    EXPECT_EQ(DSP::Strengths::floor(DSP::Strength::strong), 0.05f);
}

TEST(DSPMix, AveragesChannelsAndSumsSpectra) {
    EXPECT_TRUE(DSP::mixDown({}).empty());
    EXPECT_EQ(DSP::mixDown({{1, 2}}), (std::vector<float>{1, 2}));
    EXPECT_EQ(DSP::mixDown({{1, 2}, {3, 4}}), (std::vector<float>{2, 3}));
    // Samples are averaged, (1 + 3) / 2 = 2, but spectra are added, 1 + 3 = 4, so the two
    // functions are not interchangeable.
    EXPECT_EQ(DSP::mixDownSpectrum({{1, 2}, {3, 4}}), (std::vector<float>{4, 6}));
}

// Noise everywhere, a steady tone only in the middle: the quiet frames hold the noise.
TEST(DSPDenoise, LowersTheNoiseFloorAndKeepsTheTone) {
    const double rate = 48000;
    const std::size_t count = 4 * 48000;
    std::vector<float> signal = noise(count, 0.02, 5);
    std::vector<float> tone = sine(1000, rate, count, 0.3);
    for (std::size_t i = 0; i < count; ++i) {
        // The tone is left only from 1 s to 3 s. The first and last seconds hold nothing but
        // noise, which gives the denoiser quiet frames to learn from and the test a place to
        // measure the floor.
        if (i < 48000 || i >= 3 * 48000) {
            tone[i] = 0;
        }
    }
    add(signal, tone);
    std::vector<double> drops;
    for (auto strength : DSP::Strengths::allCases) {
        SCOPED_TRACE(std::string(DSP::Strengths::rawValue(strength)));
        // Starting at −1 lets a first progress value of 0 pass; after that, progress may stand
        // still but not go back.
        double last = -1;
        const Channels out = DSP::denoise({signal, signal}, rate, strength, [&](double p) {
            EXPECT_GE(p, last);
            last = p;
        });
        ASSERT_EQ(out.size(), 2u);
        ASSERT_EQ(out[0].size(), count);
        // Two equal input channels must come out equal to the last bit.
        EXPECT_EQ(out[0], out[1]);
        // Measures 1.5 s to 2.5 s, well inside the tone. The noise floor further down is read from
        // samples 12000 to 40000, before the tone starts at 48000.
        const double before = DSP::tonePower(signal, rate, 1000, 72000, 48000);
        const double after = DSP::tonePower(out[0], rate, 1000, 72000, 48000);
        EXPECT_LT(std::abs(10 * std::log10(after / before)), 1.0);
        const double floorDrop = dB(rms(out[0], 12000, 40000) / rms(signal, 12000, 40000));
        EXPECT_LT(floorDrop, -5.0);
        drops.push_back(floorDrop);
    }
    EXPECT_LT(drops[1], drops[0]); // Voice cleans more than Light
    EXPECT_LT(drops[2], drops[1]); // Strong more than Voice
    EXPECT_EQ(drops[3], drops[1]); // Studio voice denoises as Voice
    // Digital silence must stay exactly zero: a division by an empty noise estimate would show up
    // here as NaN, which equals nothing.
    const Channels silence = DSP::denoise({std::vector<float>(20000)}, rate, DSP::Strength::medium);
    EXPECT_EQ(silence[0], std::vector<float>(20000));
}

// Noise with a hum of eight harmonics whose level falls as 0.05 / h, from 0.05 for the base to
// 0.00625 for the eighth. The last argument gives each harmonic a different phase, so their peaks
// do not line up.
std::vector<float> humSignal(double base, double rate, std::size_t count) {
    std::vector<float> signal = noise(count, 0.01, 9);
    for (int h = 1; h <= 8; ++h) {
        add(signal, sine(base * h, rate, count, 0.05 / h, h));
    }
    return signal;
}

TEST(DSPHum, FindsAndNotchesFiftyAndSixtyHertzHum) {
    const double rate = 48000;
    for (double base : {50.0, 60.0}) {
        SCOPED_TRACE(base);
        const std::vector<float> signal = humSignal(base, rate, 10 * 48000);
        Channels channels{signal};
        const auto found = DSP::removeHum(channels, rate);
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(*found, base, 0.3);
        for (int h = 1; h <= 6; ++h) {
            // Looks at 2 s to 4 s of the ten, after the filters have had time to settle. Each of
            // the first six harmonics must lose more than 20 dB; the two weakest are in the signal
            // but are not checked.
            const double before = DSP::tonePower(signal, rate, base * h, 96000, 96000);
            const double after = DSP::tonePower(channels[0], rate, base * h, 96000, 96000);
            EXPECT_LT(10 * std::log10(after / before), -20) << h;
        }
        // The broadband rest is left as it was.
        const double keep = DSP::tonePower(signal, rate, 1234, 96000, 96000);
        const double kept = DSP::tonePower(channels[0], rate, 1234, 96000, 96000);
        EXPECT_NEAR(10 * std::log10(kept / keep), 0, 1.5);
    }
}

TEST(DSPHum, LeavesCleanOrShortSoundAlone) {
    const double rate = 16000;
    Channels clean{noise(5 * 16000, 0.1, 4)};
    const Channels before = clean;
    EXPECT_EQ(DSP::removeHum(clean, rate), std::nullopt);
    EXPECT_EQ(clean, before);
    // One second of clear hum is too short for a finding, while the recording of just over three
    // seconds used for the streaming comparison is long enough.
    Channels shortHum{humSignal(50, rate, 16000)};
    EXPECT_EQ(DSP::removeHum(shortHum, rate), std::nullopt);
    EXPECT_EQ(DSP::tonePower({}, rate, 50, 0, 100), 0);
}

TEST(DSPSeparate, CentreGoesToTheVoiceAndOppositeToTheRest) {
    const double rate = 44100;
    const std::size_t count = 44100;
    std::vector<float> music = sine(300, rate, count, 0.3);
    add(music, sine(1700, rate, count, 0.2));
    add(music, sine(5000, rate, count, 0.1));
    // The first and last 8192 samples are left out of the level checks, since frames at the ends
    // overlap fewer neighbours.
    const std::size_t from = 8192, to = count - 8192;

    const auto same = DSP::separate({music, music}, rate);
    ASSERT_EQ(same.voice.size(), 2u);
    ASSERT_EQ(same.rest.size(), 2u);
    // Equal channels are pure centre: the rest must be at least 40 dB down, while the voice keeps
    // its level to within 0.1 dB.
    EXPECT_LT(dB(rms(same.rest[0], from, to) / rms(music, from, to)), -40);
    EXPECT_NEAR(dB(rms(same.voice[1], from, to) / rms(music, from, to)), 0, 0.1);

    std::vector<float> negated = music;
    for (float& x : negated) {
        x = -x;
    }
    double last = -1;
    const auto opposite = DSP::separate({music, negated}, rate, 1.6f, [&](double p) { last = p; });
    EXPECT_EQ(last, 1);
    // Opposite channels have no centre at all, so the voice is held to silence over the full
    // length, edges included.
    EXPECT_LT(rms(opposite.voice[0], 0, count), 1e-5);
    EXPECT_NEAR(rms(opposite.rest[1], from, to), rms(negated, from, to), 1e-4);

    try {
        DSP::separate({music}, rate);
        FAIL() << "mono must be refused";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "This needs stereo audio. Mono recordings have no left/right "
                                   "difference to separate voice from music.");
    }
}

TEST(DSPSeparate, SmallerStrengthKeepsMoreOfPartlyCentredSound) {
    const double rate = 44100;
    const std::size_t count = 44100;
    const auto left = sine(1000, rate, count, 0.3);
    const auto right = sine(1000, rate, count, 0.3, 1.0); // about 57° apart
    const auto soft = DSP::separate({left, right}, rate, 1.6f);
    const auto hard = DSP::separate({left, right}, rate, 2.0f);
    // The strength works against partly centred sound: the larger it is, the less of a tone with a
    // phase difference between left and right stays in the voice.
    EXPECT_GT(rms(soft.voice[0], 8192, count - 8192), rms(hard.voice[0], 8192, count - 8192));
}

// ---- Speech regions ---------------------------------------------------------------------

// `body(piece, count)` for `channels` in pieces of `size` samples.
void inPieces(const Channels& channels, std::size_t size,
              const std::function<void(const Channels&, std::size_t)>& body) {
    // The channels must not be empty and must all have the length of the first; size must be above
    // zero or the loop would not advance.
    const std::size_t length = channels[0].size();
    for (std::size_t at = 0; at < length; at += size) {
        // The last piece is usually shorter: 48123 samples in pieces of 777 end with one of 726.
        const std::size_t n = std::min(size, length - at);
        Channels piece;
        for (const auto& channel : channels) {
            piece.emplace_back(channel.begin() + long(at), channel.begin() + long(at + n));
        }
        body(piece, n);
    }
}

// The work on recordings too long to hold, fed in small pieces that cross frames anywhere,
// gives what the whole-buffer functions give.
TEST(DSPInPieces, EveryStepGivesTheWholeBuffersValues) {
    const double rate = 16000;
    // The extra 123 samples keep the length from being a whole number of frames, so the handling
    // of the tail is compared too.
    const std::size_t length = 3 * 16000 + 123;
    std::vector<float> left = humSignal(50, rate, length);
    add(left, sine(440, rate, length, 0.2));
    std::vector<float> right = humSignal(50, rate, length);
    add(right, sine(660, rate, length, 0.2));
    const Channels input{left, right};
    for (const std::size_t piece : {std::size_t(777), std::size_t(4096), std::size_t(30000)}) {
        SCOPED_TRACE(piece);
        // Hum.
        Channels whole = input;
        ASSERT_TRUE(DSP::removeHum(whole, rate));
        // findHum sees only the stretch that humWindow picks from the mono mix. A streaming caller
        // has to cut out the same stretch, or it may find another frequency and build a different
        // filter.
        const auto [start, span] = DSP::humWindow(length, rate);
        const std::vector<float> mono = DSP::mixDown(input);
        const auto hum = DSP::findHum(
            std::vector<float>(mono.begin() + long(start), mono.begin() + long(start + span)),
            rate);
        ASSERT_TRUE(hum);
        // One filter serves all pieces, because it carries its state from the end of one to the
        // start of the next; a new one per piece would break the match at every joint.
        DSP::HumFilter filter(*hum, rate, 2);
        Channels filtered(2);
        inPieces(input, piece, [&](const Channels& part, std::size_t n) {
            // apply changes its argument in place, and the piece is const here.
            Channels copy = part;
            filter.apply(copy, n);
            for (std::size_t c = 0; c < 2; ++c) {
                filtered[c].insert(filtered[c].end(), copy[c].begin(), copy[c].end());
            }
        });
        EXPECT_EQ(filtered, whole);

        // Noise, in its three passes.
        const Channels denoised = DSP::denoise(input, rate, DSP::Strength::strong);
        // The recording is fed three times, and the order is fixed: measure everything, profile
        // everything, then process. Each end call closes a pass whose result the next one needs.
        // process adds to the cleaned output piece by piece, and finish must be called before that
        // output is complete.
        DSP::Denoiser denoiser(rate, 2, DSP::Strength::strong);
        inPieces(input, piece, [&](const Channels& p, std::size_t n) { denoiser.measure(p, n); });
        denoiser.endMeasure();
        inPieces(input, piece, [&](const Channels& p, std::size_t n) { denoiser.profile(p, n); });
        denoiser.endProfile();
        Channels cleaned;
        inPieces(input, piece,
                 [&](const Channels& p, std::size_t n) { denoiser.process(p, n, cleaned); });
        denoiser.finish(cleaned);
        EXPECT_EQ(cleaned, denoised);

        // Separation and what follows it.
        const DSP::Separation parts = DSP::separate(input, rate, 1.6f);
        DSP::Separator separator(rate, 1.6f);
        DSP::Separation pieces;
        inPieces(input, piece,
                 [&](const Channels& p, std::size_t n) { separator.push(p, n, pieces); });
        separator.finish(pieces);
        EXPECT_EQ(pieces.voice, parts.voice);
        EXPECT_EQ(pieces.rest, parts.rest);

        DSP::DuckLevels levels(rate);
        // The step is derived from the total length, so that length must be known before the first
        // piece is added.
        DSP::SideRatio side(DSP::SideRatio::stepFor(length));
        inPieces(parts.voice, piece, [&](const Channels& p, std::size_t n) {
            levels.add(p, n);
            side.add(p[0], p[1], n);
        });
        levels.finish();
        const std::vector<float> ducked = DSP::duckGain(parts.voice, rate, 0.3f);
        const auto curve = levels.curve(0.3f);
        // Checks every 97th sample, 497 in all, and stops at the first mismatch so that one error
        // does not print hundreds of lines.
        for (std::size_t i = 0; i < length; i += 97) {
            ASSERT_EQ(curve.at(i), ducked[i]) << i;
        }
        EXPECT_EQ(side.ratio(), DSP::sideRatio(parts.voice[0], parts.voice[1]));
    }
}

TEST(DSPSpeech, RangesFromLevels) {
    const double rate = 16000;
    EXPECT_TRUE(DSP::speechRanges(std::vector<float>(48000), rate, 0.3).empty());

    const auto loud = sine(200, rate, 16000 + 100, 0.5);
    const auto whole = DSP::speechRanges(loud, rate, 0.3);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].lower, 0);
    // A window is 0.03 s, or 480 samples. 16100 samples hold 33 whole windows, up to 0.99 s; the
    // 260 samples left over are not counted as speech.
    EXPECT_DOUBLE_EQ(whole[0].upper, 33 * 0.03); // complete windows only, no end padding

    // A recording of a single window comes back as one range even though it is all zeros, unlike
    // the three silent seconds above.
    const auto tiny = DSP::speechRanges(std::vector<float>(480), rate, 0.3);
    EXPECT_EQ(tiny, (std::vector<DSP::TimeRange>{{0, 0.03}}));

    // Speech 1 … 2 s and 3 … 4 s of a 5 s recording with a soft noise floor.
    std::vector<float> talk = noise(5 * 16000, 0.001, 2);
    auto burst = [&](double from, double to) {
        for (auto i = static_cast<std::size_t>(from * rate);
             i < static_cast<std::size_t>(to * rate); ++i) {
            talk[i] += 0.3f * std::sin(static_cast<float>(i) * 0.2f);
        }
    };
    // The edges fall on multiples of the 0.03 s window, and the pause lasts 2.97 − 2.01 = 0.96 s.
    // With 0.1 s of padding the ranges stay apart and are checked to about one window. A minPause
    // of 1.5 s exceeds the pause and gives one range; with 0.5 s of padding the ranges reach 2.51
    // and 2.47, overlap and are joined.
    burst(0.99, 2.01);
    burst(2.97, 4.02);
    const auto apart = DSP::speechRanges(talk, rate, 0.3, 0.1);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_NEAR(apart[0].lower, 0.9, 0.031);
    EXPECT_NEAR(apart[0].upper, 2.1, 0.031);
    EXPECT_NEAR(apart[1].lower, 2.87, 0.031);
    EXPECT_NEAR(apart[1].upper, 4.13, 0.031);
    // A pause shorter than minPause stays inside one range.
    EXPECT_EQ(DSP::speechRanges(talk, rate, 1.5, 0.1).size(), 1u);
    // Long enough pause, but the paddings meet: joined.
    EXPECT_EQ(DSP::speechRanges(talk, rate, 0.3, 0.5).size(), 1u);
}

// ---- Loudness ---------------------------------------------------------------------------

TEST(DSPLoudness, FullScaleSineInOneAndTwoChannels) {
    const double rate = 48000;
    const auto tone = sine(1000, rate, 5 * 48000, 1.0);
    const auto mono = DSP::integratedLoudness({tone}, rate);
    ASSERT_TRUE(mono);
    EXPECT_NEAR(*mono, -3.05, 0.02);
    const auto stereo = DSP::integratedLoudness({tone, tone}, rate);
    ASSERT_TRUE(stereo);
    // The power of the channels is added, so the same tone in two channels reads about 3.01 dB
    // above the mono value.
    EXPECT_NEAR(*stereo, -0.03, 0.02);
}

TEST(DSPLoudness, StreamingInAnyBufferSizeGivesTheSameAnswer) {
    const double rate = 44100;
    auto left = noise(3 * 44100, 0.3, 11);
    auto right = sine(440, rate, 3 * 44100, 0.2);
    DSP::LoudnessMeter meter(rate, 2);
    std::size_t at = 0;
    // Covers an empty buffer, a single sample and sizes that cut measuring blocks at odd places.
    // These take 105388 of the 132300 samples; the remaining 26912 follow after the loop.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{977}, std::size_t{4410},
                             std::size_t{100000}}) {
        size = std::min(size, left.size() - at);
        const float* pointers[2]{left.data() + at, right.data() + at};
        meter.feed(pointers, 2, size);
        at += size;
    }
    const float* rest[2]{left.data() + at, right.data() + at};
    meter.feed(rest, 2, left.size() - at);
    const auto whole = DSP::integratedLoudness({left, right}, rate);
    // integrated() is called twice in a row, so reading the result must not use it up or reset the
    // meter.
    ASSERT_TRUE(whole && meter.integrated());
    EXPECT_NEAR(*meter.integrated(), *whole, 1e-9);
}

TEST(DSPLoudness, NoAnswerForShortQuietOrNoSound) {
    const double rate = 48000;
    // Measuring needs one full block of 0.4 s, which is 19200 samples at 48 kHz: one sample less
    // gives no answer.
    EXPECT_EQ(DSP::integratedLoudness({sine(1000, rate, 19199, 0.5)}, rate), std::nullopt);
    EXPECT_TRUE(DSP::integratedLoudness({sine(1000, rate, 19200, 0.5)}, rate));
    EXPECT_EQ(DSP::integratedLoudness({sine(1000, rate, 48000, 1e-5)}, rate), std::nullopt);
    EXPECT_EQ(DSP::integratedLoudness({}, rate), std::nullopt);
    // A third channel beyond the meter's is ignored.
    DSP::LoudnessMeter meter(rate, 1);
    const auto tone = sine(1000, rate, 48000, 1.0);
    const float* pointers[2]{tone.data(), tone.data()};
    meter.feed(pointers, 2, tone.size());
    // A meter for one channel that is handed two gives the mono reading of −3.05, not the −0.03 of
    // stereo.
    EXPECT_NEAR(*meter.integrated(), -3.05, 0.02);
}

TEST(DSPPeakNormalize, CappedGain) {
    struct Case {
        float peak;
        float expected;
    };
    for (const Case& c :
         {Case{0.05f, 0.4f}, Case{0.5f, 0.95f}, Case{1e-7f, 1e-7f}, Case{2.0f, 0.95f}}) {
        // The peak is negative and sits in the second channel, so it has to be found by absolute
        // value across all channels. The half-size sample in the first channel shows that both get
        // the same gain.
        Channels channels{{0.0f, c.peak / 2}, {-c.peak, 0.0f}};
        DSP::peakNormalize(channels);
        EXPECT_NEAR(channels[1][0], -c.expected, 1e-6) << c.peak;
        EXPECT_NEAR(channels[0][1], c.expected / 2, 1e-6) << c.peak;
    }
    Channels none;
    DSP::peakNormalize(none, 0.92f);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace kestrova
