/*
 * Checks how a talk video becomes captioned vertical shorts with a titles file, and what is left
 * on disk when the run succeeds, fails or is cancelled. The tests that make shorts first choose
 * the writer with useWriter, since that choice is a setting shared by the whole process.
 * RecordedShorts then points the results at a scratch folder and collects the progress reports
 * while makeShorts runs. Afterwards the tests compare file names, streams, progress and folder
 * listings taken before and after.
 */
#include "pipelines/ShortsJob.h"

#include "CleanupFixtures.h"
#include "FakeClaude.h"
#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Three sentences, two seconds apart.
const std::string kTalk =
    "<speak>Why do your videos never get views?<break time=\"2s\"/>The secret is a strong "
    "opening line.<break time=\"2s\"/>Stop making long introductions today.</speak>";

// The small shortsTalk (its shorts are 720 × 1280), made and heard once per build: these tests are
// about what comes after listening (MakesVertical… listens for itself).
const fs::path& shortsTalk() {
    // The static is filled on the first call, so later tests in the same process get the same path
    // back without asking for the video again.
    static const fs::path video =
        test::sharedSpeechVideo("shorts-talk", kTalk, "320x240", SpeechLanguage{"en-US"});
    return video;
}

// Collects what a run reports. The reporter's callback holds a pointer to this object, so it must
// stay in place and outlive the run; the mutex member already rules out copying and moving. The
// reporter is declared last, so the lock and both lists exist before it is made.
struct RecordedShorts {
    std::mutex lock;
    std::vector<std::string> statuses;
    std::vector<double> fractions;
    std::shared_ptr<Reporter> reporter;

    RecordedShorts(const RunContext& context, std::function<void(const std::string&)> onStatus = {})
        : reporter(Reporter::make(
              [this, onStatus](std::optional<double> fraction, std::optional<std::string> text) {
                  // Shorts are made at the same time, so reports can come from several threads,
                  // and the lock keeps the two lists intact.
                  const std::lock_guard guard(lock);
                  if (fraction) {
                      fractions.push_back(*fraction);
                  }
                  if (text) {
                      statuses.push_back(*text);
                      // This runs with the lock still held. An onStatus that reported progress
                      // again on the same thread would deadlock, because std::mutex is not
                      // recursive.
                      if (onStatus) {
                          onStatus(*text);
                      }
                  }
              },
              context)) {}
};

// Keeps the order of the list, so comparing the names also checks the order in which makeShorts
// returns its files.
std::vector<std::string> shortNames(const std::vector<fs::path>& files) {
    std::vector<std::string> list;
    for (const fs::path& file : files) {
        list.push_back(file.filename().string());
    }
    return list;
}

// Every file under `folder`, hidden ones included, by path relative to it.
std::set<std::string> everything(const fs::path& folder) {
    // A set makes two listings comparable whatever order the directory is walked in. Only regular
    // files are recorded, so an empty folder left behind doesn't show up.
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found.insert(fs::relative(entry.path(), folder).string());
        }
    }
    return found;
}

// ffprobe's "width,height" of the first video stream.
std::string pictureSize(const fs::path& file) {
    std::string text;
    Process::Options options;
    // Lines are joined without a separator, so the single line of output comes back as plain
    // "1080,1920" to compare with.
    options.onStdout = [&](const std::string& line) { text += line; };
    Process::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=width,height", "-of", "csv=p=0", file.string()},
                 options);
    return text;
}

// Selects the fake as the writer, or "apple" when given null. The choice lasts beyond the calling
// test, so a test that depends on it has to set it again. Null leaves any stored tool path as it
// was.
void useWriter(const test::FakeClaude* fake) {
    if (fake) {
        Settings::setString(Settings::kClaudePath, fake->tool().string());
    }
    Settings::setString(Settings::kAiWriter, fake ? "claude" : "apple");
}

// A word counts only if it lies wholly inside the range 1 to 5: "straddles" starts at 0.9 and
// "straddle" ends at 5.3, so both are dropped. The rest are moved back by the range's start, so
// "Hello" goes from 1.2 to 0.2 and the end of "Next" from 3.3 to 2.3. The 0.1 s gap after "Hello"
// keeps the line together; the 1 s gap before "Next" breaks it.
TEST(ShortsJob, CaptionCutsKeepTheWordsInsideTheirRangeTimedFromItsStart) {
    const std::vector<Word> words{{"straddles", 0.9, 1.2},
                                  {"Hello", 1.2, 1.5},
                                  {"there.", 1.6, 2.0},
                                  {"Next", 3.0, 3.3},
                                  {"straddle", 4.8, 5.3}};
    const auto lines = pipelines::shortCaptions(words, {1, 5});
    ASSERT_EQ(lines.size(), 2u) << "a gap over 0.5 s starts a new line";
    EXPECT_EQ(lines[0].text, "Hello there.");
    EXPECT_NEAR(lines[0].start, 0.2, 1e-9);
    EXPECT_EQ(lines[1].text, "Next");
    EXPECT_NEAR(lines[1].words[0].end, 2.3, 1e-9);
}

TEST(ShortsJob, MakesVerticalCaptionedShortsAndATitlesFileWithoutAWriter) {
    useWriter(nullptr);
    const test::ScratchDir sources;
    const fs::path hd = test::speechVideo(sources.path(), kTalk, "1920x1080");
    const test::ScratchDir folder;
    const fs::path temp = Output::tempFolder();
    // The temp folder may already hold other files, so its listing is remembered and compared at
    // the end instead of expecting it to be empty.
    const auto before = everything(temp);
    RecordedShorts run(RunContext{}.withFolderOverride(folder.path()));
    pipelines::ShortsRequest request;
    request.file = hd;
    request.count = 2;
    request.length = 3;

    const auto files = pipelines::makeShorts(request, *run.reporter);
    ASSERT_EQ(shortNames(files), (std::vector<std::string>{"talk short 1.mp4", "talk short 2.mp4",
                                                           "talk shorts titles.md"}));
    // Only the first two results are videos; the third is the titles file, read separately below.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pictureSize(files[i]), "1080,1920");
        const auto streams = test::cleanup::streams(files[i]);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0], "h264,video");
        EXPECT_TRUE(streams[1].starts_with("aac,audio")) << streams[1];
        const double length = test::cleanup::duration(files[i]);
        // The cuts are chosen from the speech and need not last exactly the 3 s asked for, so 1.5
        // s either way is accepted.
        EXPECT_GT(length, 1.5);
        EXPECT_LT(length, 4.5);
    }
    const std::string document = test::readFile(files[2]);
    // The times depend on which moments get picked, so the heading is matched only up to the part
    // that is certain.
    EXPECT_TRUE(document.starts_with("# Shorts from talk.mov\n\n## Short 1 (0:0")) << document;
    EXPECT_NE(document.find("\n\n## Short 2 (0:"), std::string::npos) << document;
    EXPECT_NE(document.find(" #shorts #reels\n\n"), std::string::npos) << document;
    EXPECT_EQ(document.find("Hook:"), std::string::npos) << "no writer, no hooks";
    EXPECT_NE(std::find(run.statuses.begin(), run.statuses.end(), "Choosing the best moments…"),
              run.statuses.end());
    EXPECT_NE(std::find(run.statuses.begin(), run.statuses.end(), "Making short 2 of 2…"),
              run.statuses.end());
    // The transcription fills the bar up to 0.3 and the shorts, made at once, on to 0.95
    // (within the reporter's smallest move, 0.004), never moving it back.
    for (const double reached : {0.3, 0.95}) {
        // Looks for a value that stopped just short of the mark or on it, such as 0.947 for 0.95,
        // because a smaller last step may go unreported. The 1e-9 allows for floating-point
        // rounding.
        EXPECT_NE(std::find_if(run.fractions.begin(), run.fractions.end(),
                               [&](double f) { return f > reached - 0.004 && f < reached + 1e-9; }),
                  run.fractions.end())
            << reached;
    }
    // The order check starts at the first value above 0.296, where the transcription's share ends.
    // From there on, shorts being made side by side must still report a rising total.
    const auto shorts = std::find_if(run.fractions.begin(), run.fractions.end(),
                                     [](double f) { return f > 0.3 - 0.004; });
    EXPECT_TRUE(std::is_sorted(shorts, run.fractions.end()));
    EXPECT_LE(*std::max_element(run.fractions.begin(), run.fractions.end()), 0.95 + 1e-9);
    EXPECT_EQ(everything(folder.path()).size(), 3u) << "nothing but the results";
    EXPECT_EQ(everything(temp), before);
}

// Shorts are numbered by their place in the video, not in the request: the moment at 0 to 3
// becomes short 1 and the one at 4 to 7 short 2, taking its hook along. With the moments given,
// the writer is asked only for titles, and the single prepared answer serves both requests.
TEST(ShortsJob, GivenMomentsKeepTheirHooksAndTheWriterWritesTheTitles) {
    test::FakeClaude fake;
    useWriter(&fake);
    fake.answer(
        nlohmann::json{{"result", "Title: Views\nCaption: Get seen.\nHashtags: #views"}}.dump());
    const test::ScratchDir folder;
    RecordedShorts run(RunContext{}.withFolderOverride(folder.path()));
    pipelines::ShortsRequest request;
    request.file = shortsTalk();
    request.look.emphasis = false;
    request.follow = false;
    // Out of order; only the later one has a hook.
    request.moments =
        std::vector<pipelines::ShortMoment>{{{4, 7}, "Stop scrolling"}, {{0, 3}, std::nullopt}};

    const auto files = pipelines::makeShorts(request, *run.reporter);
    // Switched back before the first ASSERT, which can leave the test early, so that "claude"
    // doesn't stay selected once the fake is gone.
    useWriter(nullptr);
    ASSERT_EQ(shortNames(files), (std::vector<std::string>{"talk short 1.mp4", "talk short 2.mp4",
                                                           "talk shorts titles.md"}));
    EXPECT_EQ(fake.runs(), 2) << "one metadata request per short, no picks";
    EXPECT_NE(fake.input(1).find("Transcript of a short vertical video:\n"), std::string::npos);
    EXPECT_EQ(test::readFile(files[2]),
              "# Shorts from talk.mov\n\n"
              "## Short 1 (0:00 – 0:03)\n\nTitle: Views\nCaption: Get seen.\nHashtags: #views\n\n"
              "## Short 2 (0:04 – 0:07)\n\nTitle: Views\nCaption: Get seen.\nHashtags: #views\n\n"
              "Hook: Stop scrolling\n\n");
    // The second file is the 4 to 7 moment, so it should last 3 s; 0.2 s is allowed for frame and
    // audio packet boundaries.
    EXPECT_NEAR(test::cleanup::duration(files[1]), 3, 0.2);
}

// The first moment is valid and the second lies far beyond the end of the video. The error must
// give the reason and then name the short that was kept, so the user knows what is already there.
TEST(ShortsJob, AFailurePartWayKeepsTheShortsMadeAndNamesThem) {
    useWriter(nullptr);
    const test::ScratchDir folder;
    const auto before = everything(Output::tempFolder());
    RecordedShorts run(RunContext{}.withFolderOverride(folder.path()));
    pipelines::ShortsRequest request;
    request.file = shortsTalk();
    request.moments =
        std::vector<pipelines::ShortMoment>{{{0, 3}, std::nullopt}, {{100, 110}, std::nullopt}};
    try {
        pipelines::makeShorts(request, *run.reporter);
        // FAIL returns from the test instead of throwing, so the handler below sees only errors
        // from makeShorts.
        FAIL() << "a moment outside the video must fail";
    } catch (const KestrovaError& error) {
        EXPECT_TRUE(error.message().starts_with("The short's time range lies outside the video"))
            << error.message();
        EXPECT_TRUE(error.message().ends_with(". The short made before it was kept: " +
                                              shortsTalk().stem().string() + " short 1.mp4."))
            << error.message();
    }
    // The finished short is the only file left: no titles file is written for an incomplete set.
    EXPECT_EQ(everything(folder.path()),
              (std::set<std::string>{shortsTalk().stem().string() + " short 1.mp4"}));
    EXPECT_EQ(everything(Output::tempFolder()), before);
}

// Only shorts that come before the failing one are kept. Here the first fails, so the valid second
// one must be removed even if it was finished, and the message must end without naming any kept
// file.
TEST(ShortsJob, AFailingFirstShortLeavesNoneOfTheLaterOnes) {
    useWriter(nullptr);
    const test::ScratchDir folder;
    const auto before = everything(Output::tempFolder());
    RecordedShorts run(RunContext{}.withFolderOverride(folder.path()));
    pipelines::ShortsRequest request;
    request.file = shortsTalk();
    // The first one ends before the video starts; the second is made beside it.
    request.moments =
        std::vector<pipelines::ShortMoment>{{{-5, -1}, std::nullopt}, {{0, 3}, std::nullopt}};
    try {
        pipelines::makeShorts(request, *run.reporter);
        FAIL() << "a moment before the video must fail";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(),
                  "The short's time range is not valid: its end must come after its start.");
    }
    EXPECT_TRUE(everything(folder.path()).empty());
    EXPECT_EQ(everything(Output::tempFolder()), before);
}

// Unlike a failure, a cancel keeps nothing, not even a finished first short. The stop is requested
// from inside the status callback, so it arrives at a known point: when the second short is
// announced.
TEST(ShortsJob, ACancelWhileMakingTheSecondShortLeavesNothing) {
    useWriter(nullptr);
    const test::ScratchDir folder;
    const auto before = everything(Output::tempFolder());
    std::stop_source stop;
    RecordedShorts run(RunContext{stop.get_token(), {}}.withFolderOverride(folder.path()),
                       [&](const std::string& status) {
                           if (status == "Making short 2 of 2…") {
                               stop.request_stop();
                           }
                       });
    pipelines::ShortsRequest request;
    request.file = shortsTalk();
    request.moments =
        std::vector<pipelines::ShortMoment>{{{0, 3}, std::nullopt}, {{4, 7}, std::nullopt}};
    EXPECT_THROW(pipelines::makeShorts(request, *run.reporter), Cancelled);
    EXPECT_TRUE(everything(folder.path()).empty());
    EXPECT_EQ(everything(Output::tempFolder()), before);
}

} // namespace
} // namespace kestrova
