/*
 * Runs AudioEngine on small real files: describing a sound, loading it as PCM, writing it in each
 * format, drawing its waveform and making the WAV for speech. The files come from shared fixtures
 * or are written into scratch folders. Each TestRun supplies the reporter passed to the engine, a
 * folder and the list of reported fractions. Results are judged by probing the written file or by
 * measuring peaks. Several tests also check that no temporary file is left, after failures too.
 */
#include "AudioFiles.h"
#include "core/Catalog.h"
#include "core/Process.h"
#include "media/FFmpegProgram.h"
#include "media/MediaProbe.h"
#include "media/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;

TEST(AudioSamples, OpenDescribesTheSound) {
    TestRun run;
    const auto video = AudioEngine::open(clipWithSound(), *run);
    EXPECT_EQ(video.channels, 2); // 5.1 folds to 2
    EXPECT_EQ(video.sampleRate, 48000);
    EXPECT_NEAR(video.duration, 1.0, 0.1);

    const fs::path text = run.folder / "notes.txt";
    test::writeFile(text, "not sound at all");
    const fs::path silent = test::fixture(
        "no-sound.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // A file that is no media at all and a video without a sound track get the same sentence,
    // because either way there is nothing to hear.
    for (const fs::path& file : {text, silent}) {
        try {
            AudioEngine::open(file, *run);
            ADD_FAILURE() << file;
        } catch (const KestrovaError& error) {
            // ffmpeg is installed here, so no sentence about installing it.
            EXPECT_EQ(error.message(),
                      "“" + file.filename().string() + "” has no sound Kestrova can read.");
        }
    }
    // A video cut short is damaged, not silent.
    const std::string whole = test::readFile(clipWithSound());
    const fs::path truncated = run.folder / "truncated.mp4";
    test::writeFile(truncated, whole.substr(0, whole.size() / 3));
    try {
        AudioEngine::open(truncated, *run);
        ADD_FAILURE() << "opened";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "“truncated.mp4” is damaged or unreadable.");
    }
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST(AudioSamples, LoadPCMAtTheAskedRateAndChannels) {
    const fs::path hiRes = tone("tone-96k-stereo.wav", 1, 0.5, 96000);
    TestRun run;
    // With no rate and no channel count asked, the 96 kHz file comes back at 48 kHz rather than at
    // its own rate, and keeps both channels.
    const auto whole = AudioEngine::loadPCM(hiRes, std::nullopt, std::nullopt, *run);
    EXPECT_EQ(whole.rate, 48000);
    ASSERT_EQ(whole.channels.size(), 2u);
    EXPECT_NEAR(static_cast<double>(whole.channels[0].size()), 48000, 2);
    const auto speech = AudioEngine::loadPCM(hiRes, 16000.0, 1, *run);
    ASSERT_EQ(speech.channels.size(), 1u);
    EXPECT_NEAR(static_cast<double>(speech.channels[0].size()), 16000, 2);
    // The last fraction reported must be a full 1, so a progress bar doesn't stop short.
    EXPECT_EQ(run.fractions.back(), 1);
}

TEST(AudioSamples, MixingChannelsKeepsTheLevel) {
    // Loud sound in both channels: a mono mix is their average, not 3 dB more (which clips);
    // a mono file read as stereo is the same sound on both sides, not 3 dB less.
    const fs::path stereo = test::fixture(
        "loud-stereo.wav",
        {"-f", "lavfi", "-i", "aevalsrc=0.9*sin(2*PI*440*t)|0.9*sin(2*PI*440*t):s=44100:d=1",
         "-c:a", "pcm_s16le"});
    const fs::path mono = tone("loud-mono.wav", 1, 0.9, 44100, 1);
    TestRun run;
    const auto down = AudioEngine::loadPCM(stereo, std::nullopt, 1, *run);
    // A mix that kept the power instead would give 0.9 * 1.414 = 1.27 and clip; the average stays
    // at 0.9.
    EXPECT_NEAR(peak(down.channels), 0.9f, 0.005f);
    const auto up = AudioEngine::loadPCM(mono, std::nullopt, 2, *run);
    ASSERT_EQ(up.channels.size(), 2u);
    // Sharing the power between the sides would give 0.9 * 0.707 = 0.64 here.
    EXPECT_NEAR(peak({up.channels[0]}), 0.9f, 0.005f);
    EXPECT_EQ(up.channels[0], up.channels[1]);
    // The speech WAV is mixed down to mono as well, so it has to follow the same rule as loadPCM.
    const auto speech = AudioEngine::speechWAV(stereo, *run);
    EXPECT_NEAR(peak(samples(speech.file)), 0.9f, 0.005f);
    fs::remove(speech.file);
}

TEST(AudioSamples, WritePCMInEveryFormat) {
    test::ScratchDir dir;
    // The two sides have opposite signs and a fixed length of 96,000 samples, so the expected
    // duration depends on the rate alone: 1 s at 96 kHz, about 4.35 s at 22,050 Hz.
    const Channels stereo{std::vector<float>(96000, 0.25f), std::vector<float>(96000, -0.25f)};
    struct Case {
        AudioFormat format;
        // The rate of the samples handed in, while fileRate is what the finished file must state.
        // The two differ only for the 96 kHz AAC case.
        double rate;
        const char* codec;
        int fileRate;
    };
    const std::vector<Case> cases{
        {AudioFormat::m4a, 96000, "aac", 48000}, // resampled, never relabelled
        {AudioFormat::m4r, 44100, "aac", 44100},
        {AudioFormat::mp3, 44100, "mp3", 44100},
        {AudioFormat::wav, 96000, "pcm_s16le", 96000},
        {AudioFormat::aiff, 22050, "pcm_s16be", 22050},
        {AudioFormat::flac, 48000, "flac", 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(AudioFormats::rawValue(c.format)));
        const fs::path out = dir / ("out." + std::string(AudioFormats::rawValue(c.format)));
        // The target already exists, so writing has to replace it rather than fail or keep the old
        // content.
        test::writeFile(out, "an older file in the way");
        AudioEngine::writePCM(stereo, c.rate, out, c.format, 256000);
        const auto facts = media::probe(out);
        EXPECT_EQ(facts.audio->codec, c.codec);
        EXPECT_EQ(facts.audio->sampleRate, c.fileRate);
        EXPECT_NEAR(facts.duration, 96000 / c.rate, 0.06);
    }
    // One file for each of the six cases: no partial or work file may stay beside the results.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 6);
    // Sound without channels is refused, and the refusal must not leave an empty file under the
    // asked name.
    EXPECT_THROW(AudioEngine::writePCM({}, 44100, dir / "none.wav", AudioFormat::wav, 0),
                 KestrovaError);
    EXPECT_FALSE(fs::exists(dir / "none.wav"));
    EXPECT_TRUE(tempLeftovers().empty());
}

TEST(AudioSamples, WaveformAndSpeechWav) {
    TestRun run;
    // Silence must stay at exactly 0: scaling by the loudest peak without a guard would divide by
    // zero here.
    const auto quiet = AudioEngine::waveform(silence(1), 400, *run);
    ASSERT_EQ(quiet.peaks.size(), 400u);
    EXPECT_TRUE(
        std::all_of(quiet.peaks.begin(), quiet.peaks.end(), [](float p) { return p == 0; }));
    const auto soft =
        AudioEngine::waveform(tone("tone-0.005-mono.wav", 1, 0.005, 44100, 1), 10, *run);
    // A peak of 0.005 is drawn at 0.5: quiet sound is lifted to be visible, but not to full
    // height, so it still looks quieter than loud sound.
    EXPECT_NEAR(*std::max_element(soft.peaks.begin(), soft.peaks.end()), 0.5, 0.02);
    EXPECT_NEAR(soft.duration, 1, 0.01);

    const auto speech = AudioEngine::speechWAV(tone("tone-44k-stereo.wav", 1, 0.5), *run);
    const auto facts = media::probe(speech.file);
    EXPECT_EQ(facts.audio->sampleRate, 16000);
    EXPECT_EQ(facts.audio->channels, 1);
    EXPECT_EQ(facts.audio->codec, "pcm_s16le");
    EXPECT_NEAR(speech.duration, 1, 0.01);
    // The caller owns the speech WAV and has to delete it.
    fs::remove(speech.file);
}

} // namespace
} // namespace kestrova
