/*
 * Covers the self-test at three depths: reading the command line, running steps in a Runner, and
 * starting the built program as a child process. The Runner reports through a callback, which lets
 * the middle test compare its output line by line. The last test sees only what a caller of the
 * program sees, its standard error and its exit status.
 */
#include "selftest/SelfTest.h"

#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrova::SelfTest {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

TEST(SelfTestArguments, TakeTwoPathsAndAnOptionalStepList) {
    const struct {
        std::vector<std::string> arguments;
        // The outer optional is empty when the arguments do not ask for a self-test. Inside
        // Arguments, a missing step list means every step, while an empty set means none, so the
        // two must not be mixed up.
        std::optional<Arguments> expected;
    } cases[] = {
        {{"kestrova"}, std::nullopt},
        {{"kestrova", "--selftest", "talk.mp4"}, std::nullopt},
        {{"kestrova", "--selftest", "/m/talk.mp4", "/m/song.mp3"},
         Arguments{"/m/talk.mp4", "/m/song.mp3", std::nullopt}},
        {{"kestrova", "-v", "--selftest", "a", "b", "styles,kb"},
         Arguments{"a", "b", Names{"styles", "kb"}}},
        // Another option after the paths is not a step list: every step runs.
        {{"kestrova", "--selftest", "a", "b", "--verbose"}, Arguments{"a", "b", std::nullopt}},
        // Only commas: no step at all; names are taken exactly.
        {{"kestrova", "--selftest", "a", "b", ",,"}, Arguments{"a", "b", Names{}}},
        {{"kestrova", "--selftest", "a", "b", "Trim,,gif,"},
         Arguments{"a", "b", Names{"Trim", "gif"}}},
        {{"kestrova", "--SelfTest", "a", "b"}, std::nullopt},
    };
    // For "Trim,,gif," the empty pieces between and after the commas are dropped, leaving Trim and
    // gif with their case kept.
    for (const auto& c : cases) {
        EXPECT_EQ(requested(c.arguments), c.expected) << c.arguments.size();
    }
}

TEST(SelfTestRunner, PrintsEachChosenStepAndRemembersFailures) {
    test::ScratchDir folder;
    test::writeFile(folder / "a.txt", std::string(1500, 'x'));
    std::vector<std::string> lines;
    // The set holds every step name used below except "skipped".
    Runner runner(Names{"made", "empty", "broken", "stopped"},
                  [&](std::string_view line) { lines.emplace_back(line); });

    // 1,500 bytes are shown as 2 KB, and a file that does not exist is listed with 0 bytes instead
    // of failing the step.
    runner.step("made", [&] { return Files{folder / "a.txt", folder / "missing.txt"}; });
    // If this action ran, its error would add lines and raise the failure count checked below.
    runner.step("skipped", [&]() -> Files { throw KestrovaError("never run"); });
    runner.step("empty", [] { return Files{}; });
    // Checked before the first failing step: returning no files still counts as a pass.
    EXPECT_TRUE(runner.allPassed());
    runner.step("broken", []() -> Files { throw KestrovaError("No video track."); });
    runner.step("stopped", []() -> Files { throw Cancelled(); });

    // Four lines for made (start, result, two files) and two each for empty, broken and stopped
    // make ten; skipped adds none. The assertion also guards the indexes that follow.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "▶ made");
    EXPECT_TRUE(lines[1].starts_with("✓ made in ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" s")) << lines[1];
    EXPECT_EQ(lines[2], "    → " + (folder / "a.txt").string() + " (2 KB)");
    EXPECT_EQ(lines[3], "    → " + (folder / "missing.txt").string() + " (0 bytes)");
    EXPECT_EQ(lines[4], "▶ empty");
    EXPECT_TRUE(lines[5].starts_with("✓ empty in ")) << lines[5];
    EXPECT_EQ(lines[6], "▶ broken");
    EXPECT_EQ(lines[7], "✗ broken: No video track.");
    EXPECT_EQ(lines[8], "▶ stopped");
    // A cancelled step is reported and counted as a failure like any other.
    EXPECT_EQ(lines[9], "✗ stopped: Stopped.");
    EXPECT_FALSE(runner.allPassed());
    EXPECT_EQ(runner.failed(), 2);
}

// The real program: offscreen, lines on standard error, and an exit status that tells.
TEST(SelfTestProgram, ExitsWithFailureWhenAChosenStepFails) {
    test::ScratchDir home;
    // Both media paths lie in a folder that does not exist, and the child gets its own small
    // environment with the scratch folder as HOME.
    const auto run = [&](const std::vector<std::string>& extra, std::string& errors) {
        std::vector<std::string> argv{KESTROVA_BINARY, "--selftest",
                                      (home / "none" / "talk.mp4").string(),
                                      (home / "none" / "song.mp3").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        Process::Options options;
        options.onStderr = [&](const std::string& line) { errors += line + "\n"; };
        std::vector<std::string> environment{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"};
        options.environment = environment;
        options.timeout = std::chrono::minutes(2);
        return Process::run(argv, options);
    };
    std::string errors;
    // A lone comma parses to an empty step set, so no step starts and the status is 0, yet the LLM
    // line is still printed.
    const Process::Result nothing = run({","}, errors);
    EXPECT_EQ(nothing.exitCode, 0) << errors;
    EXPECT_TRUE(errors.starts_with("LLM available: ")) << errors;
    EXPECT_EQ(errors.find("▶"), std::string::npos) << errors;

    errors.clear();
    // hinglish passes although the media files are missing, while mute fails; one failure among
    // the chosen steps is enough for status 1.
    const Process::Result failed = run({"hinglish,mute"}, errors);
    EXPECT_EQ(failed.exitCode, 1) << errors;
    EXPECT_NE(errors.find("✓ hinglish in "), std::string::npos) << errors;
    EXPECT_NE(errors.find("✗ mute: "), std::string::npos) << errors;
}

} // namespace
} // namespace kestrova::SelfTest
