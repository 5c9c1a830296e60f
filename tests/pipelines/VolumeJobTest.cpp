/*
 * Checks volume changes from the request's settings to the finished files. A request is turned
 * into an audio edit and a word for the file name, then applied to its files in turn. Sound files
 * are edited directly; for a video the sound is edited and put back beside the copied picture.
 * Results are read again with the probe, the sample reader and ffmpeg, and temporary folders are
 * looked for after both successes and failures.
 */
#include "pipelines/VolumeJob.h"
#include "AudioFiles.h"
#include "core/Process.h"
#include "media/AudioReader.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using pipelines::VolumeMode;
using pipelines::VolumeRequest;

// Only boost uses the gain, and its sign picks the word, with 0 counting as louder. Peak is given
// -4 and podcast 6, yet both must leave the edit's gain at 0: one asks for normalizing, the other
// for a loudness of -16.
TEST(VolumeJob, ModesShapeTheEditAndTheResultWord) {
    const struct {
        VolumeMode mode;
        double gain;
        std::string suffix;
        double gainDB;
        bool normalize;
        std::optional<double> loudness;
    } cases[] = {
        {VolumeMode::boost, 6, "louder", 6, false, std::nullopt},
        {VolumeMode::boost, 0, "louder", 0, false, std::nullopt},
        {VolumeMode::boost, -4, "quieter", -4, false, std::nullopt},
        {VolumeMode::peak, -4, "normalized", 0, true, std::nullopt},
        {VolumeMode::podcast, 6, "normalized", 0, false, -16.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.mode)) + " " + std::to_string(c.gain));
        const VolumeRequest request{
            .files = {}, .mode = c.mode, .gainDB = c.gain, .limiter = false};
        EXPECT_EQ(request.suffix(), c.suffix);
        const AudioEdit edit = request.edit();
        EXPECT_EQ(edit.gainDB, c.gainDB);
        EXPECT_EQ(edit.normalize, c.normalize);
        EXPECT_EQ(edit.loudness, c.loudness);
        EXPECT_FALSE(edit.limiter); // the switch travels even where the page hides it
        EXPECT_EQ(edit.end, std::nullopt);
    }
    const VolumeRequest initial;
    EXPECT_EQ(initial.mode, VolumeMode::boost);
    EXPECT_EQ(initial.gainDB, 6);
    EXPECT_TRUE(initial.limiter);
}

TEST(VolumeJob, ChangesEveryFileAndStopsAtTheFirstFailure) {
    TestRun run;
    const fs::path wav = tone("tone-0.2.wav", 1, 0.2);
    const fs::path mute = test::fixture(
        "no-sound.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // The good file comes first, so the failure strikes when one result is already saved.
    VolumeRequest request{.files = {wav, mute}};
    request.gainDB = -6;
    try {
        pipelines::changeVolume(request, *run);
        ADD_FAILURE();
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "This video has no sound.");
    }
    // Files finished before the failure stay; the batch is not undone as a whole.
    EXPECT_TRUE(fs::exists(run.folder / "tone-0.2 quieter.wav"));
    // The same file twice gives the same wanted name twice, and the second result must not replace
    // the first. The gain is left at its default of 6, hence "louder".
    const auto outputs = pipelines::changeVolume(VolumeRequest{.files = {wav, wav}}, *run);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].filename(), "tone-0.2 louder.wav");
    EXPECT_NE(outputs[0], outputs[1]);
}

// A hash of the first video stream's compressed packets: equal only when the picture was
// copied, not re-encoded.
std::string picturePacketsHash(const fs::path& video) {
    std::string hash;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { hash += line; };
    // The map option picks the first video stream alone, because the sound is meant to differ
    // between the two files. Copying passes the packets on without decoding them.
    const auto result =
        Process::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", video.string(), "-map",
                      "0:v:0", "-c", "copy", "-f", "md5", "-"},
                     options);
    // Without these two checks, a pair of failed runs would give two empty hashes that compare as
    // equal.
    EXPECT_TRUE(result.succeeded());
    EXPECT_FALSE(hash.empty());
    return hash;
}

TEST(VolumeJob, AudioStaysItsKindAndVideoKeepsItsPicture) {
    AudioEdit boost;
    boost.gainDB = 6;
    {
        TestRun run;
        const fs::path in = tone("tone-0.1.wav", 2, 0.1);
        const fs::path out = pipelines::changeVolume(in, boost, "louder", *run);
        EXPECT_EQ(out.filename().string(), "tone-0.1 louder.wav");
        // 6 dB is a factor of 10^(6/20) = 1.9953, so a peak of 0.1 should become about 0.2, well
        // below full scale.
        EXPECT_NEAR(peak(samples(out)), peak(samples(in)) * 1.9953f, 0.001);
    }
    const fs::path clip = clipWithSound();
    // Kept to show afterwards that the job left its input untouched.
    const std::string clipBytes = test::readFile(clip);
    TestRun run;
    const fs::path out = pipelines::changeVolume(clip, boost, "louder", *run);
    EXPECT_EQ(out.filename().string(), "clip-51 louder.mp4");
    EXPECT_EQ(test::readFile(clip), clipBytes);
    const auto facts = media::probe(out);
    // The lines below read both streams, so a missing one ends the test here.
    ASSERT_TRUE(facts.video && facts.audio);
    EXPECT_EQ(facts.audio->codec, "aac");
    EXPECT_EQ(facts.video->codec, "h264");
    EXPECT_EQ(facts.video->frameCount, media::probe(clip).video->frameCount);
    EXPECT_EQ(picturePacketsHash(out), picturePacketsHash(clip));
    EXPECT_NEAR(facts.duration, media::probe(clip).duration, 0.05);
    // Louder by the asked 6 dB (× 1.9953), measured away from the encoder's edges.
    const auto middleRMS = [](const fs::path& file) {
        media::AudioReader reader(file, {.sampleRate = 48000, .channels = 2});
        const auto sound = reader.readAll();
        double sum = 0;
        // At 48000 samples a second this covers 0.2 s to 0.8 s, which is 28800 samples, the number
        // divided by below. The first channel is enough, and the sound has to last at least 0.8 s.
        for (size_t i = 9600; i < 38400; ++i) {
            sum += double(sound[0][i]) * sound[0][i];
        }
        return std::sqrt(sum / 28800);
    };
    EXPECT_NEAR(middleRMS(out) / middleRMS(clip), 1.9953, 0.03);
    EXPECT_EQ(run.statuses.back(), "Putting the sound back into the video…");
    EXPECT_EQ(run.fractions.back(), 1);
    // One report has to land on 0.6, so progress shows a step on the way and does not just jump to
    // the end.
    EXPECT_TRUE(std::any_of(run.fractions.begin(), run.fractions.end(),
                            [](double f) { return std::abs(f - 0.6) < 1e-9; }));
    EXPECT_TRUE(tempLeftovers().empty()); // no kestrova-volume-… folder left

    const fs::path mute = test::fixture(
        "no-sound.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // Both failures share this run, so one look at its folder at the end covers the two of them.
    TestRun failing;
    try {
        pipelines::changeVolume(mute, boost, "louder", *failing);
        ADD_FAILURE();
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "This video has no sound.");
    }
    AudioEdit loud;
    loud.loudness = -16;
    // This video does have a sound track, but it is pure silence. No gain can bring silence to a
    // loudness of -16, so the job has to fail later than it does for a missing track.
    const fs::path silentVideo =
        test::fixture("silent-sound.mp4",
                      {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f",
                       "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-c:v", "libx264", "-preset",
                       "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    EXPECT_THROW(pipelines::changeVolume(silentVideo, loud, "louder", *failing), KestrovaError);
    EXPECT_TRUE(fs::is_empty(failing.folder.path()));
    EXPECT_TRUE(tempLeftovers().empty());
}

// The streams decide the path, not the file extension: without a picture the result is a sound
// file. Opus from a WebM file becomes AAC, so both cases end as .m4a.
TEST(VolumeJob, AVideoContainerWithOnlySoundTakesTheAudioPath) {
    AudioEdit boost;
    boost.gainDB = 6;
    const struct {
        std::string name;
        std::string codec;
        std::string outCodec;
    } cases[] = {{"sound-only.mp4", "aac", "aac"}, {"sound-only.webm", "libopus", "aac"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = test::fixture(
            c.name, {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", c.codec});
        TestRun run;
        const fs::path out = pipelines::changeVolume(in, boost, "louder", *run);
        // The result has to land in the run's folder, not beside the input.
        EXPECT_EQ(out.parent_path(), run.folder.path());
        EXPECT_EQ(out.extension(), ".m4a");
        const auto facts = media::probe(out);
        EXPECT_FALSE(facts.video);
        ASSERT_TRUE(facts.audio);
        EXPECT_EQ(facts.audio->codec, c.outCodec);
        EXPECT_TRUE(tempLeftovers().empty());
    }
}

} // namespace
} // namespace kestrova
