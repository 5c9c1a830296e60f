/*
 * Checks reading sound from audio and video files and writing it to each supported format. Samples
 * travel as planar floats, one vector per channel, and reads hand them out in chunks until a count
 * of zero marks the end. Writer tests close the loop: they write a tone, probe the file and read
 * it back with the reader. Refused settings and cancelling are checked by the exceptions they
 * throw. Some inputs come from ffmpeg arguments, so the test machine needs the encoders named
 * there.
 */
#include "MediaFixtures.h"

#include "core/KestrovaError.h"
#include "media/AudioReader.h"
#include "media/AudioWriter.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kestrova::media {
namespace {

using namespace kestrova::test::media;

// Makes a 440 Hz tone at half of full scale with the same samples in every channel. The length is
// cut down to whole samples: 44100 × 0.5 gives 22050.
std::vector<std::vector<float>> sine(int rate, int channels, double seconds) {
    const size_t n = size_t(rate * seconds);
    std::vector<std::vector<float>> planar(static_cast<size_t>(channels), std::vector<float>(n));
    for (size_t i = 0; i < n; ++i) {
        const float v = float(0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
        for (auto& c : planar) {
            c[i] = v;
        }
    }
    return planar;
}

TEST(AudioReader, ResamplesToTheAskedRateAndLayout) {
    AudioReader reader(toneWav(), {.sampleRate = 48000, .channels = 1});
    // The facts describe the file as stored, 44.1 kHz stereo, and not the 48 kHz mono that was
    // asked for.
    EXPECT_EQ(reader.facts().sampleRate, 44100);
    EXPECT_EQ(reader.facts().channels, 2);
    EXPECT_EQ(reader.facts().codec, "pcm_s16le");
    EXPECT_FALSE(reader.facts().hasVideo);
    const auto all = reader.readAll();
    ASSERT_EQ(all.size(), 1u);
    // One second at the new rate is 48000 samples. The slack of 100, about 2 ms, leaves room for
    // what the resampler holds back or adds at the ends.
    EXPECT_NEAR(double(all[0].size()), 48000.0, 100.0);
    float peak = 0;
    for (const float v : all[0]) {
        peak = std::max(peak, std::abs(v));
    }
    // A reader that returned silence of the right length would pass the size check, so the level
    // is checked too.
    EXPECT_GT(peak, 0.05f);
}

TEST(AudioReader, ReadsTheSoundOfVideosInChunksFromAStart) {
    AudioReader reader(mkvClip(), {.start = 1.0});
    EXPECT_TRUE(reader.facts().hasVideo);
    EXPECT_EQ(reader.facts().codec, "opus");
    std::vector<std::vector<float>> chunk;
    size_t total = 0;
    // The count returned is samples per channel, and zero ends the loop. It may be smaller than
    // the 1000 asked for, so the total is summed from what came back.
    while (const size_t n = reader.read(chunk, 1000)) {
        EXPECT_LE(n, 1000u);
        total += n;
    }
    EXPECT_NEAR(double(total) / reader.sampleRate(), 1.0, 0.05);
}

TEST(AudioReader, ClearErrorsAndCancellation) {
    EXPECT_THROW(AudioReader(silentClip(), {}), KestrovaError);
    // Samples it cannot deliver in the asked layout.
    for (const AudioReadOptions& asked :
         {AudioReadOptions{.sampleRate = 0}, AudioReadOptions{.channels = -1},
          AudioReadOptions{.channels = 100}}) {
        // The refusal must come from the constructor, before a read. If nothing is thrown, the
        // failure is recorded with the asked values and the loop goes on.
        try {
            AudioReader refused(toneWav(), asked);
            ADD_FAILURE() << asked.sampleRate.value_or(0) << " Hz, " << asked.channels.value_or(0);
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "Unsupported audio format.");
        }
    }
    std::stop_source stop;
    AudioReader reader(toneWav(), {}, RunContext{stop.get_token(), {}});
    // Stopping after the reader has been built means that read itself has to look at the token.
    stop.request_stop();
    std::vector<std::vector<float>> chunk;
    EXPECT_THROW(reader.read(chunk, 100000), Cancelled);
}

// Checks that seeking is exact to the sample. In the lossy formats a frame's output also depends
// on the packet before it, so a reader that starts decoding right at the cut would return
// different samples there.
TEST(AudioReader, ACutFromAStartLinesUpWithTheFullDecode) {
    // A chirp: every sample differs from its neighbours, so an offset of one shows.
    const std::vector<std::string> source = {
        "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(200+400*t)*t):s=44100:d=4", "-ac", "2"};
    const struct {
        std::string name;
        std::vector<std::string> codec;
    } cases[] = {
        {"cut.wav", {"-c:a", "pcm_s16le"}},
        {"cut.flac", {"-c:a", "flac"}},
        {"cut.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {"cut.m4a", {"-c:a", "aac", "-b:a", "192k"}},
        {"cut.ogg", {"-c:a", "libvorbis"}},
        {"cut.wma", {"-c:a", "wmav2", "-b:a", "192k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = source;
        args.insert(args.end(), c.codec.begin(), c.codec.end());
        const auto file = test::fixture(c.name, args);
        // Default options keep the file's own rate and channels, so no resampling blurs the
        // comparison.
        const auto whole = AudioReader(file, {}).readAll();
        for (const double start : {1.0, 2.5}) {
            SCOPED_TRACE(start);
            AudioReader reader(file, {.start = start});
            std::vector<std::vector<float>> cut;
            // A single call must fill the whole request when enough sound remains, even though it
            // spans several codec frames.
            ASSERT_EQ(reader.read(cut, 8192), 8192u);
            // At 44100 Hz a start of 2.5 s is sample 110250 of the full decode. Rounding rather
            // than truncating keeps a product just below a whole number from landing one sample
            // early.
            const size_t from = size_t(std::llround(start * 44100));
            ASSERT_GE(whole[0].size(), from + 8192);
            // The same packets decode to the same samples once the decoder has warmed up.
            size_t mismatches = 0;
            // Samples are compared for exact equality. Counting the differences gives one failure
            // per cut instead of thousands.
            for (size_t i = 0; i < 8192; ++i) {
                mismatches += cut[0][i] != whole[0][from + i] ? 1 : 0;
            }
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

// One format to write, with the codec name the probe should then report. The extension is separate
// because one format can go under several, as with m4a and m4r.
struct WriteCase {
    AudioFileFormat format;
    const char* ext;
    const char* codec;
    int bitDepth;
};

class AudioWriterFormats : public ::testing::TestWithParam<WriteCase> {};

TEST_P(AudioWriterFormats, WritesAFileItsReaderReadsBack) {
    const WriteCase c = GetParam();
    test::ScratchDir dir;
    const auto file = dir / (std::string("out.") + c.ext);
    AudioWriter writer(file, {.format = c.format,
                              .sampleRate = 44100,
                              .channels = 2,
                              .bitrate = 128000,
                              .bitDepth = c.bitDepth});
    const auto samples = sine(44100, 2, 0.5);
    // Writes in two uneven parts, 10000 and then 12050 samples. Neither is a multiple of the 1024
    // samples in an AAC frame, so the writer has to carry leftovers from one call to the next.
    writer.write(samples, 10000);
    writer.write({std::vector<float>(samples[0].begin() + 10000, samples[0].end()),
                  std::vector<float>(samples[1].begin() + 10000, samples[1].end())});
    // The file has to be finished before it is probed: encoders hold back their last samples, and
    // containers such as MP4 store their index at the end.
    writer.finish();
    const MediaFacts facts = probe(file);
    ASSERT_TRUE(facts.audio);
    EXPECT_EQ(facts.audio->codec, c.codec);
    EXPECT_EQ(facts.audio->channels, 2);
    EXPECT_EQ(facts.audio->sampleRate, 44100);
    AudioReader reader(file, {});
    const auto back = reader.readAll();
    // Lossy codecs add priming and padding; lossless ones are exact.
    EXPECT_NEAR(double(back[0].size()), 22050.0, 1200.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioWriterFormats,
    ::testing::Values(WriteCase{AudioFileFormat::M4A, "m4a", "aac", 16},
                      WriteCase{AudioFileFormat::M4A, "m4r", "aac", 16},
                      WriteCase{AudioFileFormat::MP4, "mp4", "aac", 16},
                      WriteCase{AudioFileFormat::ALAC, "m4a", "alac", 16},
                      WriteCase{AudioFileFormat::ALAC, "m4a", "alac", 24},
                      WriteCase{AudioFileFormat::MP3, "mp3", "mp3", 16},
                      WriteCase{AudioFileFormat::FLAC, "flac", "flac", 16},
                      WriteCase{AudioFileFormat::FLAC, "flac", "flac", 24},
                      WriteCase{AudioFileFormat::WAV, "wav", "pcm_s16le", 16},
                      WriteCase{AudioFileFormat::WAV, "wav", "pcm_s24le", 24},
                      WriteCase{AudioFileFormat::AIFF, "aiff", "pcm_s16be", 16},
                      WriteCase{AudioFileFormat::AIFF, "aiff", "pcm_s24be", 24}),
    [](const auto& param) {
        // GoogleTest needs unique names of letters, digits and underscores. The bit depth is part
        // of the name because ALAC and FLAC report the same codec at 16 and 24 bits, as in
        // "flac_flac_24".
        return std::string(param.param.ext) + "_" + param.param.codec + "_" +
               std::to_string(param.param.bitDepth);
    });

// Each refusal comes while the writer is being built, before a sample is handed over. A missing
// folder is an error too and is not created.
TEST(AudioWriter, RefusesImpossibleSettings) {
    test::ScratchDir dir;
    EXPECT_THROW(AudioWriter(dir / "a.flac", {.format = AudioFileFormat::FLAC, .bitDepth = 32}),
                 KestrovaError);
    EXPECT_THROW(AudioWriter(dir / "a.wav", {.format = AudioFileFormat::WAV, .channels = 0}),
                 KestrovaError);
    EXPECT_THROW(AudioWriter(dir / "no-such-folder" / "a.wav", {.format = AudioFileFormat::WAV}),
                 KestrovaError);
}

} // namespace
} // namespace kestrova::media
