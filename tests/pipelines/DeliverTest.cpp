/*
 * Tests how processed sound is handed back: as an audio file, or put into the video it came from.
 * Generated samples go into deliver with the input's path, a word for the name and an optional
 * format, and the result lands in a scratch folder. The checks cover the kind of file chosen and
 * what remains afterwards, including after a failure.
 */
#include "pipelines/Deliver.h"

#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova {
namespace {

using test::ScratchDir;
namespace fs = std::filesystem;

// Two identical channels of a 440 Hz sine at 0.3 of full scale. The sample count is rate ×
// seconds, so 48000 Hz for 0.5 s gives 24000 samples per channel.
Channels toneChannels(double rate, double seconds) {
    std::vector<float> samples(size_t(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / rate));
    }
    return {samples, samples};
}

// Looks in the temp folder the app shares, which may already hold such files. Compare counts from
// before and after a call instead of expecting zero.
size_t m4aScratchFiles() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(Output::tempFolder())) {
        count += entry.path().extension() == ".m4a" ? 1 : 0;
    }
    return count;
}

// Progress is ignored, and the folder override sends results to the test's folder.
std::shared_ptr<Reporter> deliverReporter(const fs::path& folder) {
    return Reporter::make([](auto, auto) {}, RunContext{}.withFolderOverride(folder));
}

TEST(Deliver, AudioKeepsTheKindOfTheInputUnlessAFormatIsGiven) {
    ScratchDir dir;
    const auto reporter = deliverReporter(dir.path());
    struct Case {
        const char* input;
        std::optional<AudioFormat> format;
        const char* expected;
    };
    // The inputs of these cases are not written to disk, so the kind has to come from the
    // extension alone; .wave is accepted and comes out as .wav.
    const std::vector<Case> cases = {
        {"voice.wave", std::nullopt, "voice clean.wav"},
        {"song.mp3", std::nullopt, "song clean.mp3"},
        {"voice.wav", AudioFormat::flac, "voice clean.flac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const fs::path result = pipelines::deliver(toneChannels(48000, 0.5), 48000, dir / c.input,
                                                   "clean", 0, c.format, *reporter);
        EXPECT_EQ(result, dir / c.expected);
        EXPECT_GT(fs::file_size(result), 1000u);
    }
}

// The sound has no channels. The folder must be empty afterwards, so a name reserved for the
// result has to be released when writing fails.
TEST(Deliver, RefusedSoundLeavesNoReservation) {
    ScratchDir dir;
    const auto reporter = deliverReporter(dir.path());
    EXPECT_THROW(
        pipelines::deliver({}, 48000, dir / "voice.wav", "clean", 0, std::nullopt, *reporter),
        KestrovaError);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// An .mp4 of a voice memo is sound, whatever its extension: sound comes back.
TEST(Deliver, ASoundOnlyMovieFileGetsSoundBack) {
    const fs::path memo = test::fixture(
        "memo.mp4", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"});
    ScratchDir dir;
    const auto reporter = deliverReporter(dir.path());
    const fs::path result = pipelines::deliver(toneChannels(44100, 1), 44100, memo, "clean", 0,
                                               std::nullopt, *reporter);
    // The file holds an AAC stream and no picture, so the result is M4A although .mp4 usually
    // means video.
    EXPECT_EQ(result, dir / "memo clean.m4a");
    EXPECT_GT(fs::file_size(result), 1000u);
}

TEST(Deliver, VideoGetsTheSoundBackAndNoScratchFileStays) {
    const fs::path video = test::fixture(
        "deliver.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1", "-c:v",
                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    ScratchDir dir;
    const auto reporter = deliverReporter(dir.path());
    const size_t before = m4aScratchFiles();
    // The WAV format asked for here doesn't change the kind of result: an input with a picture
    // keeps its .mov container.
    const fs::path result = pipelines::deliver(toneChannels(44100, 1), 44100, video, "music", 0,
                                               AudioFormat::wav, *reporter);
    EXPECT_EQ(result.parent_path(), dir.path());
    EXPECT_EQ(result.extension(), ".mov");
    EXPECT_EQ(m4aScratchFiles(), before);

    // Not a video at all: the failure still takes the scratch sound away.
    test::writeFile(dir / "broken.mov", "not a movie");
    EXPECT_THROW(pipelines::deliver(toneChannels(44100, 1), 44100, dir / "broken.mov", "music", 0,
                                    std::nullopt, *reporter),
                 KestrovaError);
    // Compared with the count taken before the first call, so this covers the successful and the
    // failed delivery together.
    EXPECT_EQ(m4aScratchFiles(), before);
}

} // namespace
} // namespace kestrova
