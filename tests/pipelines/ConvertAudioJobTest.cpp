/*
 * Converts a song and a video's sound to M4A, then the song to FLAC, and probes the results. The
 * song is copied into the results folder first, which makes source and result compete for one
 * name. All conversions share that folder, so the names depend on the order of the calls.
 */
#include "pipelines/ConvertAudioJob.h"
#include "AudioFiles.h"
#include "MediaFixtures.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using pipelines::ConvertAudioRequest;

TEST(ConvertAudioJob, WritesEachFilesSoundInTheChosenFormat) {
    TestRun run;
    // The song sits where the results go: its own name is taken.
    const fs::path song = run.folder / "song.m4a";
    fs::copy_file(
        test::fixture("song-3s.m4a", test::media::join({test::media::sound(3), test::media::kAac})),
        song);
    const fs::path video = test::media::clip();
    // Read before the first conversion, so the later comparison shows that a source with the
    // wanted name and format is neither overwritten nor changed.
    const std::string songBytes = test::readFile(song);
    const auto outputs = pipelines::convertAudio(
        ConvertAudioRequest{.files = {song, video}, .format = AudioFormat::m4a, .kbps = 128}, *run);
    ASSERT_EQ(outputs, (std::vector<fs::path>{run.folder / "song 2.m4a", run.folder / "clip.m4a"}));
    for (const auto& output : outputs) {
        const auto facts = media::probe(output);
        ASSERT_TRUE(facts.audio);
        EXPECT_EQ(facts.audio->codec, "aac");
        EXPECT_FALSE(facts.video);
    }
    EXPECT_NEAR(media::probe(outputs[0]).duration, 3, 0.1);
    EXPECT_EQ(test::readFile(song), songBytes);

    // Lossless: the quality plays no part; a name already taken gets a number.
    const auto flac = pipelines::convertAudio(
        ConvertAudioRequest{.files = {song, song}, .format = AudioFormat::flac}, *run);
    ASSERT_EQ(flac, (std::vector<fs::path>{run.folder / "song.flac", run.folder / "song 2.flac"}));
    const auto facts = media::probe(flac[0]);
    EXPECT_EQ(facts.audio->codec, "flac");
    EXPECT_NEAR(facts.duration, 3, 0.05);
    EXPECT_TRUE(tempLeftovers().empty());
}

} // namespace
} // namespace kestrova
