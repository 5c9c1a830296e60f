/*
 * Checks the splitting of a song into vocals and accompaniment, from the stereo test that guards
 * the job to the files it writes. Sound is read, tested for a real difference between left and
 * right, separated, and then saved as one group of stems. The fixtures place the voice in the
 * centre and the tones at the sides, so stereo width tells whether each stem holds the right part.
 * Failed and cancelled runs must leave the output folder empty.
 */
#include "pipelines/VocalRemoverJob.h"
#include "AudioFiles.h"
#include "CancelCheck.h"
#include "CleanupFixtures.h"
#include "media/audio/DSP.h"
#include "pipelines/Stems.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using namespace test::cleanup;
using pipelines::VocalRemoverRequest;

// Shared by the direct check and the full job, which must refuse with the same words.
const std::string kMono = "This audio is mono (left and right are identical), so voice and "
                          "music can't be told apart. Try a stereo version.";

// Turns acceptance into an empty string, so accepted and refused layouts fit in one table.
std::string refusal(const Channels& channels) {
    try {
        pipelines::checkStereo(channels);
    } catch (const KestrovaError& error) {
        return error.message();
    }
    return "";
}

TEST(VocalRemoverJob, StereoCheckRefusesMonoAndOtherLayouts) {
    const std::vector<float> left{0.5f, -0.25f, 0.125f, 0.5f};
    // Makes a right channel that differs from the left in level only. Half the difference is what
    // the case names count: a factor of 0.984 gives (1 - 0.984) / 2 = 0.8 %, and 0.976 gives 1.2
    // %. The limit for mono lies between them.
    const auto scaled = [&](float factor) {
        std::vector<float> right = left;
        for (float& x : right) {
            x *= factor;
        }
        return right;
    };
    const struct {
        const char* name;
        Channels channels;
        std::string message;
    } cases[] = {
        {"one channel", {left}, "This needs stereo audio."},
        {"three channels", {left, left, left}, "This needs stereo audio."},
        {"identical", {left, left}, kMono},
        {"0.8 % apart", {left, scaled(0.984f)}, kMono},
        {"1.2 % apart", {left, scaled(0.976f)}, ""},
        // Unlike the mixer's test, silence and no sound at all pass here.
        {"silent", {std::vector<float>(8), std::vector<float>(8)}, ""},
        {"empty", {{}, {}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.channels), c.message);
    }
}

TEST(VocalRemoverJob, WritesTheChosenStemsInTheChosenFormat) {
    TestRun run;
    const test::ScratchDir sources;
    const fs::path wav = song(sources.path());
    const fs::path video = withPicture(wav, sources / "clip.mp4");

    // The instrumental comes first in the result and the vocals second, which the indexes below
    // rely on.
    const auto both = pipelines::removeVocals(
        {.file = wav, .instrumental = true, .vocals = true, .format = AudioFormat::flac}, *run);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], run.folder / "song instrumental.flac");
    EXPECT_EQ(both[1], run.folder / "song vocals.flac");
    for (const fs::path& file : both) {
        EXPECT_EQ(streams(file), std::vector<std::string>{"flac,audio,2"}) << file;
        EXPECT_NEAR(duration(file), duration(wav), 0.01);
    }
    EXPECT_NEAR(peak(samples(both[1])), 0.95f, 0.001f);
    // The voice sits in the centre, the tones on the sides: the vocals are nearly mono and
    // the instrumental keeps its two different sides.
    EXPECT_TRUE(DSP::isStereo(samples(both[0])));
    // Had the stems been swapped, both width checks would fail.
    EXPECT_FALSE(DSP::isStereo(samples(both[1])));
    // The recorder goes on collecting through the later calls, so this exact list has to be
    // compared before they start.
    EXPECT_EQ(run.statuses, (std::vector<std::string>{"Reading audio…", "Separating vocals…"}));
    EXPECT_GE(run.fractions.back(), 0.84);

    // A video gives audio only; one stem when one is chosen; with none, nothing.
    const auto vocals =
        pipelines::removeVocals({.file = video, .instrumental = false, .vocals = true}, *run);
    ASSERT_EQ(vocals.size(), 1u);
    EXPECT_EQ(vocals[0], run.folder / "clip vocals.m4a");
    EXPECT_EQ(streams(vocals[0]), std::vector<std::string>{"aac,audio,2"});
    EXPECT_TRUE(pipelines::removeVocals({.file = wav, .instrumental = false, .vocals = false}, *run)
                    .empty());
}

TEST(VocalRemoverJob, MonoIsRefusedBeforeSeparatingAndNothingIsWritten) {
    TestRun run;
    const test::ScratchDir sources;
    try {
        // The file has two channels, so it passes the channel count and is refused for their being
        // identical.
        pipelines::removeVocals({.file = monoAsStereo(sources.path())}, *run);
        ADD_FAILURE();
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), kMono);
    }
    // Reading is the one stage announced: the refusal comes before the costly separation.
    EXPECT_EQ(run.statuses, std::vector<std::string>{"Reading audio…"});
    EXPECT_TRUE(contents(run.folder.path()).empty());
}

TEST(VocalRemoverJob, StemsAppearTogetherOrNotAtAll) {
    const test::ScratchDir folder;
    // The good stem is listed first. If stems were put in place one at a time, it would already be
    // in the folder when the second one fails.
    const Channels good{{0.1f, 0.2f}, {0.2f, 0.1f}};
    const Channels unwritable; // no channels: the writer refuses it
    RunContext context;
    // The override comes back as a context of its own, so the result has to be assigned.
    context = context.withFolderOverride(folder.path());
    EXPECT_THROW(pipelines::writeStems({{good, "instrumental"}, {unwritable, "vocals"}}, 44100,
                                       "/in/song.wav", AudioFormat::wav, 256000, context),
                 KestrovaError);
    EXPECT_TRUE(contents(folder.path()).empty());
}

TEST(VocalRemoverJob, CancelDuringSeparationLeavesNothing) {
    const test::ScratchDir sources;
    const fs::path wav = song(sources.path());
    // This status follows the reading of the file, so the cancel meets a job that has already
    // accepted its input.
    expectCancelLeavesNothing("Separating vocals…", [&](Reporter& reporter) {
        pipelines::removeVocals({.file = wav}, reporter);
    });
}

} // namespace
} // namespace kestrova
