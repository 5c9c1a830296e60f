#include "pipelines/MusicMixerJob.h"
#include "AudioFiles.h"
#include "CancelCheck.h"
#include "CleanupFixtures.h"
#include "media/audio/DSP.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using namespace test::cleanup;
using ToolJobs::MusicMixerRequest;
using ToolJobs::MusicMode;

std::string refusal(const MusicMixerRequest& request, TestRun& run) {
    try {
        ToolJobs::mixMusic(request, *run);
    } catch (const KestrovaError& error) {
        return error.message();
    }
    return "";
}

TEST(MusicMixerJob, EveryModeNamesItsResultAndKeepsTheLength) {
    const test::ScratchDir sources;
    const fs::path wav = song(sources.path());
    const fs::path track = tone("track-0.5.wav", 0.5, 0.5);
    const struct {
        MusicMode mode;
        std::string name;
    } cases[] = {
        {MusicMode::voiceOnly, "song voice only.wav"},
        {MusicMode::lower, "song less music.wav"},
        {MusicMode::duck, "song music ducked.wav"},
        {MusicMode::replace, "song new music.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run;
        MusicMixerRequest request{.file = wav, .mode = c.mode};
        request.track = track;
        const auto results = ToolJobs::mixMusic(request, *run);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], run.folder / c.name);
        EXPECT_EQ(streams(results[0]), std::vector<std::string>{"pcm_s16le,audio,2"});
        EXPECT_NEAR(duration(results[0]), duration(wav), 0.01);
        EXPECT_NEAR(peak(samples(results[0])), 0.95f, 0.001f);
    }
}

TEST(MusicMixerJob, VideoKeepsItsPictureAndStemsFollowTheResult) {
    TestRun run;
    const test::ScratchDir sources;
    const fs::path video = withPicture(song(sources.path()), sources / "clip.mp4");
    MusicMixerRequest request{.file = video, .mode = MusicMode::duck};
    request.saveStems = true;
    const auto results = ToolJobs::mixMusic(request, *run);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], run.folder / "clip music ducked.mp4");
    EXPECT_EQ(results[1], run.folder / "clip voice.mp3");
    EXPECT_EQ(results[2], run.folder / "clip music.mp3");
    EXPECT_EQ(streams(results[0]), (std::vector<std::string>{"h264,video", "aac,audio,2"}));
    EXPECT_EQ(streams(results[1]), std::vector<std::string>{"mp3,audio,2"});
    EXPECT_EQ(streams(results[2]), std::vector<std::string>{"mp3,audio,2"});
    EXPECT_NEAR(duration(results[0]), duration(video), 0.05);
    EXPECT_EQ(run.statuses, (std::vector<std::string>{"Reading audio…",
                                                      "Separating voice from music…", "Saving…"}));
}

TEST(MusicMixerJob, OwnTrackLoopsUnderTheVoiceAndFadesOut) {
    TestRun run;
    const test::ScratchDir sources;
    // Sound on the left only: nothing in the centre, the result is the track alone.
    const fs::path sides = sources / "left.wav";
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=44100:duration=4", "-af",
            "pan=stereo|c0=c0|c1=0*c0", "-c:a", "pcm_s16le", sides.string()});
    // A rising tone, so a sample half a second on only matches when the track starts again.
    const fs::path track = test::fixture(
        "chirp-0.5.wav", {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(200+800*t)*t):s=44100:d=0.5",
                          "-ac", "2", "-c:a", "pcm_s16le"});
    MusicMixerRequest request{.file = sides,
                              .mode = MusicMode::replace,
                              .level = 0.5f,
                              .track = track,
                              .duckTrack = false};
    const Channels mixed = samples(ToolJobs::mixMusic(request, *run)[0]);
    ASSERT_EQ(mixed[0].size(), 4u * 44100);
    // Half a second later the same sample: the track repeats.
    for (std::size_t i : {22050u, 44100u, 60000u}) {
        EXPECT_NEAR(mixed[0][i], mixed[0][i + 22050], 0.02f) << i;
    }
    EXPECT_NEAR(peak({std::vector<float>(mixed[0].begin() + 88200, mixed[0].begin() + 110250)}),
                0.95f, 0.02f);
    // Faded over the last 1.5 s: half way down 0.75 s before the end, silent at the end.
    const auto window = [&](double seconds) {
        const auto at = static_cast<std::size_t>(seconds * 44100);
        return peak({std::vector<float>(mixed[0].begin() + at, mixed[0].begin() + at + 441)});
    };
    EXPECT_NEAR(window(3.25), 0.95f / 2, 0.03f);
    EXPECT_LT(window(3.985), 0.02f);
}

TEST(MusicMixerJob, RefusesMonoAndAMissingTrackWithoutWriting) {
    TestRun run;
    const test::ScratchDir sources;
    const fs::path mono = monoAsStereo(sources.path());
    EXPECT_EQ(refusal({.file = mono}, run),
              "This audio is mono (left and right are identical), so voice and music can't be "
              "told apart. Try a stereo version.");
    EXPECT_EQ(run.statuses, std::vector<std::string>{"Reading audio…"});
    EXPECT_EQ(refusal({.file = song(sources.path()), .mode = MusicMode::replace}, run),
              "Choose the music track to put under the voice.");
    EXPECT_TRUE(contents(run.folder.path()).empty());
}

TEST(MusicMixerJob, CancelDuringSeparationLeavesNothing) {
    const test::ScratchDir sources;
    const fs::path video = withPicture(song(sources.path()), sources / "clip.mp4");
    MusicMixerRequest request{.file = video, .mode = MusicMode::lower};
    request.saveStems = true;
    expectCancelLeavesNothing("Separating voice from music…",
                              [&](Reporter& reporter) { ToolJobs::mixMusic(request, reporter); });
}

} // namespace
} // namespace kestrova
