#include "pipelines/DubJob.h"

#include "AudioFiles.h"
#include "CleanupFixtures.h"
#include "core/KestrovaError.h"
#include "language/TranslationBroker.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using namespace test::cleanup;

const std::string kNoSpanishVoice =
    "There's no Spanish voice on this computer yet. Add one by installing espeak-ng (sudo apt "
    "install espeak-ng), then try again.";

TEST(DubJob, ALineTooLongForItsSlotIsSpokenFasterUpToTheLimit) {
    const struct {
        double spoken;
        double slot;
        std::optional<float> speed;
    } cases[] = {
        {4.0, 3.0, 1.4f},         // 1.05 × 4 ÷ 3
        {4.0, 2.0, 1.7f},         // 2.1 would be asked for
        {3.2, 3.0, std::nullopt}, // 1.0667 times the slot: runs on instead
        {3.25, 3.0, 1.1375f},     // just over 1.08 times the slot
        {5.0, 0.3, std::nullopt}, // a slot this short is never sped up
        {0.31, 0.301, std::nullopt},
        {2.0, 0.31, 1.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spoken) + " in " + std::to_string(c.slot));
        const auto speed = pipelines::dubSpeed(c.spoken, c.slot);
        ASSERT_EQ(speed.has_value(), c.speed.has_value());
        if (speed) {
            EXPECT_NEAR(*speed, *c.speed, 1e-5);
        }
    }
}

TEST(DubJob, LinesSplitAtEverySentenceEndAndPause) {
    // Words of 0.3 s; `gap` seconds of silence before each.
    const auto talk = [](const std::vector<std::pair<std::string, double>>& spoken) {
        Transcript transcript;
        double at = 0;
        for (const auto& [text, gap] : spoken) {
            at += gap;
            transcript.words.emplace_back(text, at, at + 0.3);
            at += 0.3;
        }
        transcript.duration = at;
        return transcript;
    };
    const Transcript transcript = talk({{"Short", 0},
                                        {"one.", 0.05},
                                        {"Another", 0.45}, // a sentence end at a usual pause
                                        {"short", 0.05},
                                        {"one.", 0.05},
                                        {"Now", 0.1}, // a sentence end without a pause
                                        {"a", 0.05},
                                        {"run", 0.05},
                                        {"on,", 0.05},
                                        {"with", 0.3}, // a comma's pause: the line goes on
                                        {"no", 0.05},
                                        {"stop", 0.05},
                                        {"then", 0.5}, // a pause without a full stop
                                        {"more", 0.05}});
    std::vector<std::string> texts;
    std::vector<double> starts;
    for (const Cue& line : pipelines::dubLines(transcript)) {
        texts.push_back(line.text);
        starts.push_back(line.start);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Short one.", "Another short one.",
                                               "Now a run on, with no stop", "then more"}));
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_DOUBLE_EQ(starts[1], transcript.words[2].start);
    EXPECT_DOUBLE_EQ(starts[3], transcript.words[12].start);

    // A run past 160 characters is still cut.
    std::vector<std::pair<std::string, double>> long_;
    for (int i = 0; i < 40; ++i) {
        long_.emplace_back("word" + std::to_string(i), 0.05);
    }
    for (const Cue& line : pipelines::dubLines(talk(long_))) {
        EXPECT_LE(line.text.size(), 200u);
    }
}

TEST(DubJob, LinesStartAtTheirStartUnlessTheVoiceBeforeRunsOn) {
    // A fake voice at 1,000 Hz: line k sounds as k for `seconds` ÷ speed; a blank text gives
    // no samples at another rate, as the engines do.
    const std::map<std::string, double> seconds{
        {"a", 4.0}, {"b", 3.2}, {"c", 1.0}, {"d", 2.0}, {"e", 2.0}};
    std::vector<std::pair<std::string, float>> asked;
    const auto speak = [&](const std::string& text, float speed) {
        asked.emplace_back(text, speed);
        Speech speech;
        if (text.find_first_not_of(" \t") == std::string::npos) {
            speech.rate = 22050;
            return speech;
        }
        speech.rate = 1000;
        const auto count = static_cast<size_t>(std::lround(seconds.at(text) / speed * 1000));
        speech.samples.assign(count, float(text[0] - 'a' + 1));
        return speech;
    };
    const std::vector<Cue> lines{
        Cue(0, 0, {}, " \t"),  // blank: never spoken
        Cue(0.5, 1, {}, "a"),  // 4 s in a slot of 3 s (the blank's time is its own): at 1.4
        Cue(2, 3, {}, ""),     //
        Cue(3.5, 4, {}, "b"),  // 3.2 s in 3 s: kept, runs on to 6.7
        Cue(6.5, 7, {}, "c"),  // pushed back to 6.7; its slot of 0.25 s is not sped up
        Cue(6.75, 7, {}, "d"), // pushed back to 7.7
        Cue(10, 11, {}, "e"),  // the last slot ends at `end`: 2 s in 1.5 s, spoken at 1.4
    };
    TestRun run;
    const Speech track = pipelines::voiceTrack(lines, 11.5, speak, *run);
    EXPECT_EQ(asked,
              (std::vector<std::pair<std::string, float>>{
                  {"a", 1}, {"a", 1.4f}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"e", 1.4f}}));
    EXPECT_EQ(track.rate, 1000);
    // Where each line's samples begin and end, in samples.
    const auto span = [&](float mark) {
        const auto first = std::find(track.samples.begin(), track.samples.end(), mark);
        const auto last = std::find(track.samples.rbegin(), track.samples.rend(), mark);
        return std::pair<long, long>(first - track.samples.begin(), track.samples.rend() - last);
    };
    EXPECT_EQ(span(1), (std::pair<long, long>(500, 500 + 2857)));
    EXPECT_EQ(span(2), (std::pair<long, long>(3500, 6700)));
    EXPECT_EQ(span(3), (std::pair<long, long>(6700, 7700)));
    EXPECT_EQ(span(4), (std::pair<long, long>(7700, 9700)));
    EXPECT_EQ(span(5), (std::pair<long, long>(10000, 10000 + 1429)));
    EXPECT_EQ(track.samples.size(), 11429u);
    EXPECT_EQ(std::count(track.samples.begin(), track.samples.begin() + 500, 0.0f), 500);
    ASSERT_EQ(run.fractions.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(run.fractions[i], 0.25 + 0.08 * double(i + 1), 1e-9);
    }
}

// Two English sentences with a pause between them over stereo music (a tone on each side),
// under a test picture in an MP4; made once per test process.
const fs::path& stereoTalk() {
    static const test::ScratchDir folder;
    static const fs::path video = [] {
        const fs::path speech = folder / "speech.wav";
        test::run({"espeak-ng", "-m", "-w", speech.string(),
                   "<speak>The house is very big.<break time=\"2s\"/>I like the red "
                   "car.</speak>"});
        const fs::path song = folder / "song.wav";
        ffmpeg({"-i", speech.string(), "-f", "lavfi", "-i", "sine=frequency=220:duration=10", "-f",
                "lavfi", "-i", "sine=frequency=330:duration=10", "-filter_complex",
                "[0]aresample=48000,pan=stereo|c0=c0|c1=c0[v];[1]aresample=48000,pan=stereo|"
                "c0=0.3*c0|c1=0*c0[a];[2]aresample=48000,pan=stereo|c0=0*c0|c1=0.3*c0[b];"
                "[v][a][b]amix=inputs=3:duration=first:normalize=0",
                "-c:a", "pcm_s16le", song.string()});
        return withPicture(song, folder / "talk.mp4");
    }();
    return video;
}

// ffprobe's "codec,bit rate,packets" of the picture and ffmpeg's hash of its packets.
std::string picture(const fs::path& file) {
    std::string facts;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { facts += line + "\n"; };
    Process::run({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
                  "-show_entries", "stream=codec_name,bit_rate,nb_read_packets", "-of", "csv=p=0",
                  file.string()},
                 options);
    Process::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", file.string(), "-map", "0:v",
                  "-c", "copy", "-f", "streamhash", "-hash", "md5", "-"},
                 options);
    return facts;
}

bool hasSpanishPair() {
    return TranslationBroker::modeFor(TranslationBroker::installedPairs(), "en", "es").has_value();
}

TEST(DubJob, DubsThroughTheInstalledPairKeepingTheMusicAndCopyingThePicture) {
    if (!hasSpanishPair()) {
        GTEST_SKIP() << "no installed English to Spanish pair";
    }
    TestRun run;
    const auto before = tempLeftovers();
    pipelines::DubRequest request;
    request.file = stereoTalk();
    request.alsoTrack = true;
    const auto files = pipelines::dubVideo(request, *run);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "talk Spanish dub.mp4");
    EXPECT_EQ(files[1].filename(), "talk Spanish dub audio track.mp3");
    EXPECT_EQ(picture(files[0]), picture(stereoTalk()));
    EXPECT_EQ(streams(files[0]), (std::vector<std::string>{"h264,video", "aac,audio,2"}));
    EXPECT_NEAR(duration(files[0]), duration(stereoTalk()), 0.1);
    // The track is the whole mix: at least as long as the video's sound, and not silent.
    EXPECT_EQ(streams(files[1]), (std::vector<std::string>{"mp3,audio,2"}));
    EXPECT_GT(duration(files[1]), duration(stereoTalk()) - 0.3);
    EXPECT_GT(ebur128(files[1]).integrated, -30);
    for (const char* status : {"Translating…", "Recording the new voice…",
                               "Keeping the music, removing the old voice…"}) {
        EXPECT_NE(std::find(run.statuses.begin(), run.statuses.end(), status), run.statuses.end())
            << status;
    }
    // Each step fills the bar up to its end (within the reporter's smallest move, 0.004).
    for (const double reached : {0.25, 0.65, 0.85, 0.88}) {
        EXPECT_NE(std::find_if(run.fractions.begin(), run.fractions.end(),
                               [&](double f) { return f > reached - 0.004 && f < reached + 1e-9; }),
                  run.fractions.end())
            << reached;
    }
    EXPECT_DOUBLE_EQ(run.fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(run.fractions.begin(), run.fractions.end()));
    EXPECT_EQ(tempLeftovers(), before);
}

TEST(DubJob, RefusesAVoiceOfAnotherLanguageBeforeAnyWork) {
    ASSERT_TRUE(TTSEngine::defaultVoice("es")) << "espeak-ng speaks Spanish";
    const auto english = TTSEngine::defaultVoice("en-US");
    ASSERT_TRUE(english);
    TestRun run;
    // The file is not even there: the voice is looked at first.
    const auto refusal = [&](const std::optional<std::string>& voice, const fs::path& file,
                             std::optional<std::vector<Cue>> lines = std::nullopt) {
        pipelines::DubRequest request;
        request.file = file;
        request.voice = voice;
        request.lines = std::move(lines);
        try {
            pipelines::dubVideo(request, *run);
        } catch (const KestrovaError& error) {
            return error.message();
        }
        return std::string();
    };
    EXPECT_EQ(refusal(english->identifier, run.folder / "absent.mp4"), kNoSpanishVoice);
    // An unknown identifier falls back to the target's own voice; then the file is refused.
    EXPECT_NE(refusal("espeak-ng:none", run.folder / "absent.mp4"), kNoSpanishVoice);
    // Reviewed lines that are all blank: nothing to speak, after the voice check.
    EXPECT_EQ(refusal(english->identifier, stereoTalk(), std::vector<Cue>{Cue(0, 1, {}, " ")}),
              kNoSpanishVoice);
    EXPECT_EQ(refusal(std::nullopt, stereoTalk(), std::vector<Cue>{Cue(0, 1, {}, " \t")}),
              "Nothing to dub.");
    EXPECT_TRUE(run.statuses.empty() || run.statuses.back() == "Recording the new voice…");
    EXPECT_TRUE(contents(run.folder.path()).empty());
}

TEST(DubJob, ReviewedLinesAreSpokenWithoutListeningAndMonoSoundIsTurnedDown) {
    TestRun run;
    const fs::path mono = withPicture(monoAsStereo(run.folder.path()), run.folder / "mono.mp4");
    TestRun results;
    pipelines::DubRequest request;
    request.file = mono;
    request.lines = {{Cue(0.2, 1, {}, "Hola a todos."), Cue(1.5, 2, {}, ""),
                      Cue(2.5, 3, {}, "La casa es muy grande.")}};
    const auto files = pipelines::dubVideo(request, *results);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(picture(files[0]), picture(mono));
    // Neither listened to nor translated.
    EXPECT_EQ(results.statuses.front(), "Recording the new voice…");
    // Identical channels cannot be separated: the sound goes under the voice turned down.
    EXPECT_TRUE(std::none_of(results.fractions.begin(), results.fractions.end(),
                             [](double f) { return f > 0.66 && f < 0.87; }));
    EXPECT_NEAR(duration(files[0]), duration(mono), 0.1);
}

TEST(DubJob, ACancelAnywhereLeavesNothing) {
    for (const double at : {0.3, 0.7, 0.9}) {
        SCOPED_TRACE(at);
        TestRun run;
        const auto before = tempLeftovers();
        auto reporter = Reporter::make(
            [&](std::optional<double> fraction, std::optional<std::string>) {
                if (fraction && *fraction >= at) {
                    run.stop.request_stop();
                }
            },
            run.reporter->context());
        pipelines::DubRequest request;
        request.file = stereoTalk();
        request.alsoTrack = true;
        request.lines = {{Cue(0.2, 1, {}, "La casa es muy grande."),
                          Cue(2.5, 3, {}, "Me gusta el coche rojo.")}};
        EXPECT_THROW(pipelines::dubVideo(request, *reporter), Cancelled);
        EXPECT_TRUE(contents(run.folder.path()).empty());
        EXPECT_EQ(tempLeftovers(), before);
    }
}

TEST(DubJob, AFailureAfterTheMixLeavesNoTemporaryFile) {
    const test::ScratchDir sources;
    const fs::path video = sources / "talk.mp4";
    fs::copy_file(stereoTalk(), video);
    TestRun run;
    const auto before = tempLeftovers();
    // The video goes away once the mix is made, before its sound is replaced.
    auto reporter = Reporter::make(
        [&](std::optional<double> fraction, std::optional<std::string>) {
            if (fraction && *fraction >= 0.85) {
                fs::remove(video);
            }
        },
        run.reporter->context());
    pipelines::DubRequest request;
    request.file = video;
    request.lines = {{Cue(0.2, 1, {}, "La casa es muy grande.")}};
    EXPECT_THROW(pipelines::dubVideo(request, *reporter), KestrovaError);
    EXPECT_TRUE(contents(run.folder.path()).empty());
    EXPECT_EQ(tempLeftovers(), before);
}

} // namespace
} // namespace kestrova
