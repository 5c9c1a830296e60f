/*
 * Compresses the sound of a WAV tone and of a video clip, then probes the written files for codec,
 * a missing picture and size. The paths returned by compressAudio lead to those files. Both calls
 * share one run, so their results land in the same folder.
 */
#include "pipelines/CompressAudioJob.h"
#include "AudioFiles.h"
#include "MediaFixtures.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using pipelines::CompressAudioRequest;

TEST(CompressAudioJob, WritesSmallerFilesInOrder) {
    const fs::path wav = test::media::toneWav();
    const fs::path video = test::media::clip();
    TestRun run;
    const auto outputs = pipelines::compressAudio(
        CompressAudioRequest{.files = {wav, video}, .format = AudioFormat::m4a, .kbps = 32}, *run);
    ASSERT_EQ(outputs, (std::vector<fs::path>{run.folder / "tone compressed.m4a",
                                              run.folder / "clip compressed.m4a"}));
    for (const auto& output : outputs) {
        const auto facts = media::probe(output);
        ASSERT_TRUE(facts.audio);
        EXPECT_EQ(facts.audio->codec, "aac");
        EXPECT_FALSE(facts.video); // the sound only
    }
    // outputs[0] is the tone's result only because results keep the order of the request's files;
    // the check above pins that order.
    EXPECT_LT(fs::file_size(outputs[0]), fs::file_size(wav));

    const auto mp3 = pipelines::compressAudio(
        CompressAudioRequest{.files = {wav}, .format = AudioFormat::mp3, .kbps = 64}, *run);
    ASSERT_EQ(mp3, std::vector<fs::path>{run.folder / "tone compressed.mp3"});
    EXPECT_EQ(media::probe(mp3[0]).audio->codec, "mp3");
    EXPECT_TRUE(tempLeftovers().empty());
}

} // namespace
} // namespace kestrova
