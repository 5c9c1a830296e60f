/*
 * Tests the cutting of a part from a sound, from the plan to the written file. cutPart turns a
 * request into start, end, fades and an optional note, or throws; the table tests give it the
 * sound's length in the request, so no audio is needed. cutAudio writes the part, and its results
 * are probed for codec and length.
 */
#include "pipelines/CutAudioJob.h"
#include "AudioFiles.h"
#include "MediaFixtures.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using pipelines::CutAudioRequest;

TEST(CutAudioJob, PartsFadesAndTheRingtoneLimit) {
    const struct {
        const char* name;
        double start;
        std::optional<double> end;
        std::optional<double> duration;
        bool fades;
        std::optional<AudioFormat> format;
        double cutStart, cutEnd, fadeIn, fadeOut;
        std::optional<std::string> note;
    } cases[] = {
        {"short part: quarter fades", 0, 6, 100, true, AudioFormat::m4a, 0, 6, 1.5, 1.5, {}},
        {"long part: capped fades", 0, 30, 100, true, AudioFormat::m4a, 0, 30, 2, 3, {}},
        {"no fades", 1, 3, 100, false, AudioFormat::m4a, 1, 3, 0, 0, {}},
        {"no end: 30 s", 5, {}, 100, false, {}, 5, 35, 0, 0, {}},
        {"ends with the sound", 40, {}, 45, false, {}, 40, 45, 0, 0, {}},
        {"length unknown", 40, 90, {}, false, {}, 40, 90, 0, 0, {}},
        {"ringtone of 40 s", 24.4, 64.4, 100, false, AudioFormat::m4r, 24.4, 64.4, 0, 0, {}},
        {"ringtone shortened", 2, 70, 100, true, AudioFormat::m4r, 2, 42, 2, 3,
         "Ringtones can be 40 s at most, so it ends at 42.0 s."},
        {"longer as M4A", 2, 70, 100, false, AudioFormat::m4a, 2, 70, 0, 0, {}},
    };
    // Fades take a quarter of the part, at most 2 s in and 3 s out: 6 s gives 1.5 and 1.5, while
    // 30 s would give 7.5 and is capped. Without an end the part runs 30 s, stopped by the sound's
    // length: 40 + 30 = 70 becomes 45. A ringtone from 2 to 70 ends at 42 with a note.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CutAudioRequest request;
        request.file = "/music/song.mp3";
        request.start = c.start;
        request.end = c.end;
        request.duration = c.duration;
        request.fadeIn = request.fadeOut = c.fades;
        request.format = c.format;
        // 64.4 − 24.4 comes out a hair above 40 in doubles, so the 40 s ringtone case also checks
        // that such rounding neither shortens the part nor adds a note.
        const pipelines::CutAudioPart part = pipelines::cutPart(request);
        EXPECT_DOUBLE_EQ(part.edit.start, c.cutStart);
        ASSERT_TRUE(part.edit.end);
        EXPECT_DOUBLE_EQ(*part.edit.end, c.cutEnd);
        EXPECT_DOUBLE_EQ(part.edit.fadeIn, c.fadeIn);
        EXPECT_DOUBLE_EQ(part.edit.fadeOut, c.fadeOut);
        EXPECT_EQ(part.edit.gainDB, 0);
        EXPECT_FALSE(part.edit.normalize);
        EXPECT_EQ(part.edit.loudness, std::nullopt);
        EXPECT_EQ(part.note, c.note);
    }
}

TEST(CutAudioJob, RefusesAPartOutsideTheSound) {
    const struct {
        double start;
        std::optional<double> end;
        std::optional<double> duration;
        const char* message;
    } cases[] = {
        {60, {}, 45, "The start is past the end of the audio (45.0 s long)."},
        {45, 50, 45, "The start is past the end of the audio (45.0 s long)."},
        {-2, 3, 45, "“start” can't be before 0."},
        {5, 5, 45, "The end must be after the start."},
        {5, 4, std::nullopt, "The end must be after the start."},
    };
    // A start equal to the length counts as past the end, and an end equal to the start is
    // refused, so an empty part can't be made. The last case has no length, which shows that the
    // order of start and end is checked without it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CutAudioRequest request;
        request.start = c.start;
        request.end = c.end;
        request.duration = c.duration;
        // Caught by hand because the message is compared too; ADD_FAILURE marks the case as failed
        // when nothing is thrown.
        try {
            pipelines::cutPart(request);
            ADD_FAILURE();
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(CutAudioJob, FormatNamesAndResultWords) {
    // The agent's names, in its order: "same" first and the M4R format as "ringtone".
    std::vector<std::string_view> names;
    for (const auto& choice : pipelines::CutAudioOptions::format.choices) {
        names.push_back(choice.name);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"same", "m4a", "mp3", "wav", "aiff", "flac",
                                                    "ringtone"}));
    EXPECT_EQ(pipelines::CutAudioOptions::format.find(AudioFormat::m4r)->label,
              "iPhone ringtone (M4R)");

    // The capital letters in the extension must not matter when the format is taken from the
    // file's name.
    CutAudioRequest request{.file = "/music/Mix.WAV"};
    EXPECT_EQ(request.outputFormat(), AudioFormat::wav); // "same" keeps the kind
    EXPECT_EQ(request.suffix(), "cut");
    request.format = AudioFormat::mp3;
    EXPECT_EQ(request.outputFormat(), AudioFormat::mp3);
    request.format = AudioFormat::m4r;
    EXPECT_TRUE(request.isRingtone());
    EXPECT_EQ(request.suffix(), "ringtone");
}

TEST(CutAudioJob, WritesThePartWithoutTouchingTheFile) {
    const fs::path song =
        test::fixture("song-3s.m4a", test::media::join({test::media::sound(3), test::media::kAac}));
    const std::string bytes = test::readFile(song);
    {
        TestRun run;
        // From 0.5 to 2 is 1.5 s; the fade out changes the loudness, not the length. The format is
        // M4R, yet the codec inside is AAC.
        CutAudioRequest request{.file = song, .duration = 3, .start = 0.5, .end = 2};
        request.fadeOut = true;
        request.format = AudioFormat::m4r;
        const auto result = pipelines::cutAudio(request, *run);
        EXPECT_EQ(result.file, run.folder / "song-3s ringtone.m4r");
        EXPECT_EQ(result.note, std::nullopt);
        const auto facts = media::probe(result.file);
        EXPECT_EQ(facts.audio->codec, "aac");
        EXPECT_NEAR(facts.duration, 1.5, 0.1);
    }
    // Without an end or a format: 30 s asked, cut at the sound's end, its kind kept.
    TestRun run;
    const fs::path wav = tone("tone-2s.wav", 2, 0.3);
    // 1 + 30 = 31 is past the 2 s sound, so 1 s remains. The tolerance is tighter than for the
    // ringtone because WAV holds plain samples, while AAC is stored in frames of fixed length.
    const auto result =
        pipelines::cutAudio(CutAudioRequest{.file = wav, .duration = 2, .start = 1}, *run);
    EXPECT_EQ(result.file, run.folder / "tone-2s cut.wav");
    EXPECT_NEAR(media::probe(result.file).duration, 1, 0.02);
    EXPECT_EQ(test::readFile(song), bytes);
    EXPECT_TRUE(tempLeftovers().empty());
}

} // namespace
} // namespace kestrova
