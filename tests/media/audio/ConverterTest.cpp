/*
 * Runs the audio engine end to end: small generated sounds go through process, compress or
 * writePCM, and the written file is probed or decoded again to check codec, level, length and
 * loudness. A new TestRun per case gives each call its own result folder and its own record of
 * progress and status lines. The temporary folder is shared instead, so the checks that it is
 * empty also notice what an earlier call left behind. Refused and cancelled runs must leave both
 * folders empty.
 */
#include "AudioFiles.h"
#include "media/MediaProbe.h"
#include "media/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;

// Returns the message of the KestrovaError that body throws. If nothing is thrown it records a
// failure and returns an empty string, so the caller's comparison with a real message fails too;
// other exception types pass through to the test framework.
std::string expectError(const std::function<void()>& body) {
    try {
        body();
    } catch (const KestrovaError& error) {
        return error.message();
    }
    ADD_FAILURE() << "no KestrovaError";
    return {};
}

struct ConvertCase {
    AudioFormat format;
    int bitRate;
    const char* codec;
    int rate;
    int channels;
};

TEST(AudioConverter, WritesEachFormatWithItsLayout) {
    // Fixtures are made once per build and found by name, so a name must go with one set of
    // arguments. Later tests ask for this same file with the same values.
    const fs::path source = tone("tone-44k-stereo.wav", 1, 0.5);
    const fs::path hiRes = tone("tone-96k-stereo.wav", 1, 0.5, 96000);
    const fs::path odd = tone("tone-37k8-mono.wav", 1, 0.5, 37800, 1);
    // The source's bytes are kept so that the end of the test can show that no conversion wrote to
    // its input.
    const std::string before = test::readFile(source);
    struct Case {
        fs::path input;
        ConvertCase c;
    };
    // The expected rates and channels follow the layout rules: 48000 b/s of stereo AAC goes mono,
    // 96 kHz becomes 48 kHz for AAC but stays for FLAC, and 37.8 kHz becomes 44.1 kHz for AAC and
    // MP3.
    const std::vector<Case> cases{
        {source, {AudioFormat::m4a, 128000, "aac", 44100, 2}},
        {source, {AudioFormat::m4a, 48000, "aac", 44100, 1}},
        {source, {AudioFormat::m4r, 24000, "aac", 24000, 1}},
        {source, {AudioFormat::mp3, 192000, "mp3", 44100, 2}},
        {source, {AudioFormat::flac, 0, "flac", 44100, 2}},
        {source, {AudioFormat::aiff, 0, "pcm_s16be", 44100, 2}},
        {hiRes, {AudioFormat::m4a, 256000, "aac", 48000, 2}},
        {hiRes, {AudioFormat::flac, 0, "flac", 96000, 2}},
        {odd, {AudioFormat::m4a, 128000, "aac", 44100, 1}},
        {odd, {AudioFormat::mp3, 128000, "mp3", 44100, 1}},
    };
    for (const Case& item : cases) {
        const ConvertCase& c = item.c;
        SCOPED_TRACE(std::string(AudioFormats::rawValue(c.format)) + " " +
                     std::to_string(c.bitRate));
        TestRun run;
        const fs::path out =
            AudioEngine::process(item.input, c.format, c.bitRate, {}, "converted", *run);
        EXPECT_EQ(out.parent_path(), run.folder.path());
        EXPECT_EQ(out.filename().string(), item.input.stem().string() + " converted." +
                                               std::string(AudioFormats::rawValue(c.format)));
        const auto facts = media::probe(out);
        // Stops the test if no audio stream was found, since the next lines dereference it.
        ASSERT_TRUE(facts.audio);
        EXPECT_EQ(facts.audio->codec, c.codec);
        EXPECT_EQ(facts.audio->sampleRate, c.rate);
        EXPECT_EQ(facts.audio->channels, c.channels);
        // Lossy codecs work in whole frames, so the length may differ a little: 0.06 s is 2646
        // samples at 44.1 kHz, a bit over two AAC frames of 1024.
        EXPECT_NEAR(facts.duration, 1.0, 0.06);
        EXPECT_EQ(run.fractions.back(), 1);
        // A plain conversion reports progress only; status lines belong to runs that measure first
        // or retry.
        EXPECT_TRUE(run.statuses.empty());
        // Only the result is in the folder; nothing in the temporary folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(run.folder.path()), {}), 1);
        EXPECT_TRUE(tempLeftovers().empty());
    }
    EXPECT_EQ(test::readFile(source), before);
}

TEST(AudioConverter, Mp3BitRates) {
    // The converter encodes at least 64 kb/s; samples written directly keep the asked rate.
    const fs::path source = tone("tone-44k-stereo.wav", 1, 0.5);
    // Through process, a request for 32000 comes out at 64000. The floor is not in writeSettings,
    // which returns 32000 unchanged, nor in writePCM, which keeps 48000 below.
    for (const auto& [asked, written] : {std::pair{32000, 64000}, std::pair{192000, 192000}}) {
        TestRun run;
        const fs::path out = AudioEngine::process(source, AudioFormat::mp3, asked, {}, "mp3", *run);
        EXPECT_EQ(media::probe(out).audio->bitrate, written) << asked;
    }
    test::ScratchDir dir;
    const Channels stereo{std::vector<float>(44100, 0.25f), std::vector<float>(44100, -0.25f)};
    AudioEngine::writePCM(stereo, 44100, dir / "low.mp3", AudioFormat::mp3, 48000);
    EXPECT_EQ(media::probe(dir / "low.mp3").audio->bitrate, 48000);
}

TEST(AudioConverter, NoEditKeepsWavSamplesExactly) {
    const fs::path source = tone("tone-44k-stereo.wav", 1, 0.5);
    TestRun run;
    const fs::path out = AudioEngine::process(source, AudioFormat::wav, 0, {}, "copy", *run);
    // Exact equality is possible because both files hold 16-bit PCM: with no edit, the trip
    // through float and back must not change a single sample.
    EXPECT_EQ(samples(out), samples(source));
}

TEST(AudioConverter, GainLimiterAndPeakNormalize) {
    const fs::path source = tone("tone-0.6.wav", 1, 0.6, 44100, 1);
    struct Case {
        AudioEdit edit;
        float peak;
    };
    AudioEdit boost;
    boost.gainDB = 6;
    AudioEdit clipped = boost;
    clipped.limiter = false;
    AudioEdit quieter;
    quieter.gainDB = -6;
    AudioEdit normal;
    normal.normalize = true;
    normal.gainDB = 20; // ignored when normalising
    // Worked from the source peak of 0.6: +6 dB is a factor of 1.995 and gives 1.197, which the
    // limiter holds at 0.888 and plain clipping cuts at 1.0. −6 dB gives 0.6 × 0.501 = 0.3007.
    // Normalising aims at −1 dB, or 0.8913, from any starting level.
    const std::vector<Case> cases{
        {boost, 0.888f}, {clipped, 1.0f}, {quieter, 0.3007f}, {normal, 0.8913f}};
    for (const Case& c : cases) {
        TestRun run;
        const fs::path out = AudioEngine::process(source, AudioFormat::wav, 0, c.edit, "v", *run);
        EXPECT_NEAR(peak(samples(out)), c.peak, 0.002) << c.edit.gainDB << c.edit.normalize;
    }
}

TEST(AudioConverter, LoudnessTargets) {
    const fs::path stereo = tone("tone-0.1.wav", 2, 0.1);
    const fs::path mono = tone("tone-0.1-mono.wav", 2, 0.1, 44100, 1);
    AudioEdit edit;
    edit.loudness = -16;
    edit.normalize = true; // the loudness target decides
    {
        TestRun run;
        const fs::path out = AudioEngine::process(stereo, AudioFormat::wav, 0, edit, "l", *run);
        EXPECT_NEAR(*DSP::integratedLoudness(samples(out), 44100), -16, 0.05);
        // The whole list is compared, so the order of the two steps and the absence of further
        // messages are both part of the check.
        EXPECT_EQ(run.statuses, (std::vector<std::string>{"Measuring loudness…", "Writing…"}));
    }
    {
        // Mono is measured 3.01 dB up, so it lands 3.01 dB below the target.
        TestRun run;
        const fs::path out = AudioEngine::process(mono, AudioFormat::wav, 0, edit, "l", *run);
        EXPECT_NEAR(*DSP::integratedLoudness(samples(out), 44100), -19.01, 0.05);
    }
    {
        // Stereo to AAC at 48 kb/s is written mono: the correction applies.
        TestRun run;
        // 48000 b/s leaves 24000 per channel, under what stereo AAC needs, so the loudness has to
        // be worked out for the mono sound that is written and not for the stereo source. The
        // tolerance is wider than for WAV because AAC alters the samples.
        const fs::path out = AudioEngine::process(stereo, AudioFormat::m4a, 48000, edit, "l", *run);
        EXPECT_EQ(media::probe(out).audio->channels, 1);
        EXPECT_NEAR(*DSP::integratedLoudness(samples(out), 44100), -19.01, 0.2);
    }
    {
        // A loud target on quiet sound: the soft limiter holds peaks under 0.89.
        AudioEdit loud;
        loud.loudness = 3;
        TestRun run;
        const fs::path out = AudioEngine::process(stereo, AudioFormat::wav, 0, loud, "l", *run);
        EXPECT_LT(peak(samples(out)), 0.8901f);
        // The lower bound shows that the gain really pushed the sound into the limiter. The tone
        // starts near −20, so reaching 3 takes about 23 dB, which would lift its 0.1 peak to
        // roughly 1.4.
        EXPECT_GT(peak(samples(out)), 0.88f);
    }
}

TEST(AudioConverter, RefusesEmptySilentAndUnmeasurableSelections) {
    const fs::path source = tone("tone-44k-stereo.wav", 1, 0.5);
    const fs::path quiet = silence(1);
    const fs::path tiny = tone("tone-0.3s.wav", 0.3, 0.5);
    AudioEdit late;
    late.start = 5;
    AudioEdit exact;
    exact.start = 0.2;
    exact.end = 0.25;
    AudioEdit loud;
    loud.loudness = -16;
    AudioEdit peakOnly;
    peakOnly.normalize = true;
    // The second row asks for 0.05 s and counts as empty, while CutsWithFades gets 0.06 s through,
    // so the shortest usable selection lies between them. The 0.3 s tone is loud enough but
    // shorter than the 0.4 s that a loudness measurement needs.
    const std::vector<std::tuple<fs::path, AudioEdit, std::string>> cases{
        {source, late, "The selection is empty."},
        {source, exact, "The selection is empty."},
        {quiet, loud, "This audio is silent."},
        {quiet, peakOnly, "This audio is silent."},
        {tiny, loud, "This audio is too quiet or too short to measure."},
    };
    for (const auto& [file, edit, message] : cases) {
        TestRun run;
        // The structured bindings are captured through named references because some compilers do
        // not let a lambda capture them directly.
        EXPECT_EQ(expectError([&, &f = file, &e = edit] {
                      AudioEngine::process(f, AudioFormat::m4a, 128000, e, "x", *run);
                  }),
                  message);
        // A refusal must come before a result file exists, or take it away again.
        EXPECT_TRUE(fs::is_empty(run.folder.path())) << message;
        EXPECT_TRUE(tempLeftovers().empty());
    }
}

TEST(AudioConverter, CutsWithFades) {
    const fs::path source = tone("tone-full-2s.wav", 2, 0.9, 44100, 1);
    AudioEdit cut;
    cut.start = -1; // treated as 0
    cut.end = 0.06;
    {
        TestRun run;
        const auto out = AudioEngine::process(source, AudioFormat::wav, 0, cut, "cut", *run);
        // 0.06 s × 44100 = 2646 samples. A start of −1 therefore adds nothing to the length; it
        // does not count as a second of lead-in.
        EXPECT_EQ(samples(out)[0].size(), 2646u);
    }
    cut.start = 0.5;
    cut.end = 1.5;
    cut.fadeIn = 0.25;
    cut.fadeOut = 0.5;
    TestRun run;
    const auto out = AudioEngine::process(source, AudioFormat::wav, 0, cut, "cut", *run);
    const auto channel = samples(out)[0];
    ASSERT_EQ(channel.size(), 44100u);
    // Peak of 200 samples from a given position. A 440 Hz cycle is about 100 samples, so each
    // window holds some two cycles and its peak follows the fade's level there instead of the
    // phase of the tone.
    const auto window = [&](std::size_t from) {
        return peak(
            {std::vector<float>(channel.begin() + static_cast<std::ptrdiff_t>(from),
                                channel.begin() + static_cast<std::ptrdiff_t>(from) + 200)});
    };
    // Positions count from the start of the one-second cut. The fade-in covers 0.25 s, or 11025
    // samples, so its middle is 5512; the fade-out starts at 22050 and has its middle at 33075.
    // Both fades are straight lines, which puts 0.9 × 0.5 = 0.45 at each middle.
    EXPECT_LT(window(0), 0.02f);              // fade-in starts from silence
    EXPECT_NEAR(window(5512), 0.45f, 0.02f);  // half way through the fade-in
    EXPECT_NEAR(window(15000), 0.9f, 0.01f);  // full level between the fades
    EXPECT_NEAR(window(33075), 0.45f, 0.02f); // half way through the fade-out
    EXPECT_LT(window(44100 - 200), 0.01f);    // the fade-out ends at the selection's end
}

TEST(AudioConverter, ACancelMidRunLeavesNothing) {
    const fs::path source = tone("tone-5s.wav", 5, 0.5);
    // Measuring owns the bar up to 0.35: a cancel at 0.2 lands there, one at 0.6 in writing.
    const struct {
        bool measure;
        double cancelAt;
        AudioFormat format;
    } cases[] = {{false, 0.5, AudioFormat::flac},
                 {true, 0.2, AudioFormat::flac},
                 {true, 0.6, AudioFormat::m4r},
                 {false, 0.5, AudioFormat::mp3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(AudioFormats::rawValue(c.format)) + " at " +
                     std::to_string(c.cancelAt));
        TestRun run;
        std::atomic<bool> cancelled = false;
        // A second reporter takes over the context of the run, and with it the stop token and the
        // result folder, so that its callback can ask for the stop from inside the engine's own
        // progress report.
        const auto reporter = Reporter::make(
            [&](std::optional<double> f, auto) {
                // The stop is requested once, at the first report on or past the threshold. The
                // engine has to notice it at a later step and throw Cancelled.
                if (f && *f >= c.cancelAt && !cancelled) {
                    cancelled = true;
                    run.stop.request_stop();
                }
            },
            (*run).context());
        AudioEdit edit;
        // Normalising makes the engine measure before it writes, which is what puts a pass in
        // front of the writing one in the middle two cases.
        edit.normalize = c.measure;
        EXPECT_THROW(AudioEngine::process(source, c.format, 128000, edit, "x", *reporter),
                     Cancelled);
        EXPECT_TRUE(cancelled) << "the cancel came in the middle of the run";
        EXPECT_TRUE(fs::is_empty(run.folder.path()));
        EXPECT_TRUE(tempLeftovers().empty());
    }
}

TEST(AudioCompress, CopiesOnlyWhenTheContainerMatches) {
    // A raw AAC stream: compressing it to M4A must re-encode into MP4, never copy ADTS bytes.
    const fs::path adts =
        test::fixture("tone-24k.aac", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a",
                                       "aac", "-b:a", "24k"});
    {
        TestRun run;
        // One second at 24 kb/s is only about 3000 bytes, so a first attempt that aims far higher
        // comes out bigger and the engine says that it is trying again.
        const fs::path out = AudioEngine::compress(adts, AudioFormat::m4a, 256000, *run);
        EXPECT_EQ(out.extension(), ".m4a");
        EXPECT_NE(media::probe(out).container.find("mp4"), std::string::npos);
        EXPECT_NE(test::readFile(out), test::readFile(adts));
        EXPECT_EQ(run.statuses.front(),
                  "That came out bigger than the original. Trying a smaller version…");
    }
    // An M4A that no attempt can beat is kept as it is.
    const fs::path small =
        test::fixture("tone-24k.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a",
                                       "aac", "-b:a", "24k"});
    {
        TestRun run;
        const fs::path out = AudioEngine::compress(small, AudioFormat::m4a, 256000, *run);
        EXPECT_EQ(out.filename().string(), "tone-24k compressed.m4a");
        // Identical bytes show that the original was copied under the new name. Unlike the raw
        // stream above, this input is already in the container that was asked for.
        EXPECT_EQ(test::readFile(out), test::readFile(small));
    }
    // A WAV to M4A is never a copy, and ends smaller.
    const fs::path wav = tone("tone-44k-stereo.wav", 1, 0.5);
    TestRun run;
    const fs::path out = AudioEngine::compress(wav, AudioFormat::m4a, 64000, *run);
    // The WAV holds 44100 × 2 channels × 2 bytes = 176400 bytes of samples; 64 kb/s for one second
    // is about 8000.
    EXPECT_LT(fs::file_size(out), fs::file_size(wav));
    EXPECT_EQ(media::probe(out).audio->codec, "aac");
    EXPECT_TRUE(tempLeftovers().empty());
}

} // namespace
} // namespace kestrova
