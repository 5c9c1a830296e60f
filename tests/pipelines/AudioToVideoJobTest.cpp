/*
 * Checks how a recording becomes a video: first the splitting of a transcript into caption lines,
 * then whole jobs that draw the waveform, add captions and sound, and write one file into the
 * run's folder. The jobs work on short sounds made or copied into a scratch folder, and the
 * finished file is probed for its streams, frame size and length. Statuses and fractions reported
 * on the way show which stages ran. Refused and cancelled jobs must leave the results folder
 * empty, and temporary leftovers must not grow.
 */
#include "pipelines/AudioToVideoJob.h"

#include "AudioFiles.h"
#include "CleanupFixtures.h"
#include "PhotoTestSupport.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Strings.h"

#include <gtest/gtest.h>

namespace kestrova::pipelines {
namespace {

namespace fs = std::filesystem;
using namespace kestrova::test::cleanup;
using kestrova::test::audio::tempLeftovers;
using kestrova::test::audio::TestRun;

TEST(RecordingCaptions, LinesAreCutByShape) {
    Transcript transcript;
    const std::string text = "Podcasts often run long so every caption line must stay short "
                             "enough to read at a glance on a phone";
    // Each word lasts 0.3 s and the next starts 0.05 s after it ends. Eight words therefore span 7
    // × 0.35 + 0.3 = 2.75 s, while nine would span 3.1 s and break the three-second cap checked
    // below.
    double t = 0;
    for (const std::string& word : Strings::split(text, " ")) {
        transcript.words.emplace_back(word, t, t + 0.3);
        t += 0.35;
    }
    transcript.duration = t;
    for (const auto& [aspect, chars] : {std::pair{captions::VideoAspect::Wide, 42},
                                        std::pair{captions::VideoAspect::Vertical, 24},
                                        std::pair{captions::VideoAspect::Square, 24}}) {
        SCOPED_TRACE(chars);
        const std::vector<Cue> cues = captionCues(transcript, aspect);
        ASSERT_FALSE(cues.empty());
        size_t longest = 0;
        size_t words = 0;
        for (const Cue& cue : cues) {
            // The text is plain ASCII, so the size in bytes is also the number of characters.
            // "Podcasts often run long" takes 23 and fits a limit of 24; adding "so" would make it
            // 26.
            longest = std::max(longest, cue.text.size());
            words += cue.words.size();
            EXPECT_LE(cue.end - cue.start, 3.0 + 1e-9);
        }
        EXPECT_LE(longest, size_t(chars));
        // The longest line must come within ten characters of its limit: over 32 for the wide
        // shape, over 14 for the other two.
        EXPECT_GT(longest, size_t(chars) - 10); // lines are filled, not cut at random
        // No word may be lost or doubled where one cue ends and the next begins.
        EXPECT_EQ(words, transcript.words.size());
    }
}

TEST(AudioToVideo, PutsTheRecordingOnTheWaveformWithCaptions) {
    TestRun run;
    const auto before = tempLeftovers();
    const test::ScratchDir inputs;
    const fs::path interview = inputs / "interview.wav";
    // The copy gives the input a known name, from which the expected "interview video.mp4" is
    // built.
    fs::copy_file(monoAsStereo(inputs.path()), interview);
    const fs::path cover = inputs / "cover.png";
    ASSERT_TRUE(test::pattern(300, 300).save(QString::fromStdString(cover.string())));

    AudioToVideoRequest request;
    request.file = interview;
    request.cover = cover;
    request.title = "Episode one";
    request.captionLanguage = SpeechLanguage("en-US");
    const auto files = audioToVideo(request, *run);

    ASSERT_EQ(files, std::vector<fs::path>{run.folder / "interview video.mp4"});
    EXPECT_EQ(streams(files[0]), (std::vector<std::string>{"h264,video", "aac,audio,2"}));
    EXPECT_EQ(frameSize(files[0]), "1080,1080");
    EXPECT_NEAR(duration(files[0]), duration(interview), 0.05);
    // The check two lines down counts back from the end of the list, so a list that is too short
    // has to stop the test here.
    ASSERT_GE(run.statuses.size(), 3u);
    EXPECT_EQ(run.statuses.front(), "Reading audio…");
    EXPECT_EQ(run.statuses[run.statuses.size() - 2], "Rendering video…");
    EXPECT_NE(std::find(run.statuses.begin(), run.statuses.end(), "Listening in English (US)…"),
              run.statuses.end());
    // The bar may never go back. That also lets the search below take the first value past 0.346
    // as the end of listening: a jump from 0.2 straight to 0.5 would find 0.5 and fail.
    EXPECT_TRUE(std::is_sorted(run.fractions.begin(), run.fractions.end()));
    // Listening fills the bar up to 0.35 (within the reporter's smallest move, 0.004).
    EXPECT_NEAR(*std::find_if(run.fractions.begin(), run.fractions.end(),
                              [](double f) { return f > 0.346 - 1e-9; }),
                0.35, 0.004);
    EXPECT_EQ(tempLeftovers(), before);

    // Taken names are numbered; silence without captions makes a video as long as it is.
    const fs::path silence = inputs / "interview.m4a";
    // The input differs from the first one only in its extension, so both want the same output
    // name and the second has to take a number.
    ffmpeg({"-f", "lavfi", "-i", "anullsrc=sample_rate=44100:channel_layout=mono", "-t", "1.5",
            "-c:a", "aac", silence.string()});
    request.file = silence;
    request.captionLanguage.reset();
    // A cover that does not exist must not stop the job.
    request.cover = inputs / "absent.png";
    request.aspect = captions::VideoAspect::Wide;
    // The run is shared with the first job, and the full list of statuses is compared below. With
    // no caption language it must hold no listening step.
    run.statuses.clear();
    const auto second = audioToVideo(request, *run);
    ASSERT_EQ(second, std::vector<fs::path>{run.folder / "interview video 2.mp4"});
    EXPECT_EQ(frameSize(second[0]), "1920,1080");
    EXPECT_NEAR(duration(second[0]), 1.5, 0.05);
    EXPECT_EQ(run.statuses,
              (std::vector<std::string>{"Reading audio…", "Rendering video…", "Adding sound…"}));
    EXPECT_EQ(tempLeftovers(), before);
}

TEST(AudioToVideo, RefusalsAndCancelLeaveNothing) {
    const auto before = tempLeftovers();
    const test::ScratchDir inputs;
    const fs::path blip = inputs / "blip.wav";
    // The tone lasts 0.02 s, and the expected refusal means that one frame of the video lasts
    // longer than that.
    ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.02", blip.string()});
    const fs::path picture = inputs / "picture.png";
    ASSERT_TRUE(test::pattern(64, 64).save(QString::fromStdString(picture.string())));
    for (const auto& [file, message] :
         {std::pair{blip, std::string("The sound is shorter than one video frame.")},
          std::pair{picture, std::string("“picture.png” has no sound Kestrova can read.")}}) {
        TestRun run;
        AudioToVideoRequest request;
        request.file = file;
        try {
            audioToVideo(request, *run);
            ADD_FAILURE() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), message);
        }
        EXPECT_TRUE(contents(run.folder.path()).empty());
    }
    // Cancelled while listening and while rendering.
    const fs::path speech = kestrova::test::cleanup::speech(inputs.path());
    for (const std::string stopAt : {"Listening in English (US)…", "Rendering video…"}) {
        SCOPED_TRACE(stopAt);
        TestRun run;
        auto reporter = Reporter::make(
            [&](auto, std::optional<std::string> text) {
                // An update without text is an empty optional, which never equals the string, so
                // only the named stage triggers the stop.
                if (text == stopAt) {
                    run.stop.request_stop();
                }
            },
            run.reporter->context());
        AudioToVideoRequest request;
        request.file = speech;
        request.captionLanguage = SpeechLanguage("en-US");
        EXPECT_THROW(audioToVideo(request, *reporter), Cancelled);
        EXPECT_TRUE(contents(run.folder.path()).empty());
    }
    // One comparison at the end covers both refusals and both cancels, since `before` was taken
    // ahead of them all.
    EXPECT_EQ(tempLeftovers(), before);
}

} // namespace
} // namespace kestrova::pipelines
