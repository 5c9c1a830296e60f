/*
 * Drives the add_subtitles tool from its arguments to the files it leaves on disk, using a short
 * clip made of spoken test audio and a generated picture. Refused calls are compared by their
 * exact message or a part of it; accepted ones by file names, summary text and file contents.
 * Captions come by two routes, speech recognition and a subtitle file passed in, and both are run.
 * Every test writes into a scratch folder of its own.
 */
#include "ToolCalls.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::refusal;

// "go forward ten meters" from pocketsphinx's test data under a moving test picture.
fs::path speechVideo() {
    const fs::path wav = test::goForward();
    // The test picture has no end of its own, so -shortest stops the clip where the speech ends.
    return kestrova::test::fixture("goforward.mp4",
                                   {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-i",
                                    wav.string(), "-shortest", "-c:v", "libx264", "-preset",
                                    "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

std::vector<std::string> subtitledNames(const std::vector<fs::path>& files) {
    std::vector<std::string> result;
    for (const fs::path& file : files) {
        result.push_back(file.filename().string());
    }
    return result;
}

TEST(AddSubtitlesTool, RefusesBadChoicesBeforeListening) {
    kestrova::test::ScratchDir folder;
    const std::string file = speechVideo().string();
    // With burn off and an empty files list, neither a video nor a subtitle file is left to write.
    EXPECT_EQ(refusal("add_subtitles",
                      {{"file", file}, {"burn", false}, {"files", nlohmann::json::array()}},
                      folder.path()),
              "Nothing to make: set burn to true or ask for files.");
    EXPECT_EQ(refusal("add_subtitles", {{"file", file}, {"files", {"srt", "pdf"}}}, folder.path()),
              "files can be: srt, vtt, txt.");
    EXPECT_NE(refusal("add_subtitles", {{"file", file}, {"style", "fancy"}}, folder.path())
                  .find("“style” must be one of: classic, highlight"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(AddSubtitlesTool, TranscribesBurnsAndSavesSubtitleFiles) {
    kestrova::test::ScratchDir folder;
    test::Untouched input(speechVideo());
    const auto done = call("add_subtitles", {{"file", speechVideo().string()}}, folder.path());
    // Neither burn nor files is given here, so these three are the defaults; a txt transcript has
    // to be asked for.
    EXPECT_EQ(
        subtitledNames(done.files),
        (std::vector<std::string>{"goforward captioned.mp4", "goforward.srt", "goforward.vtt"}));
    // The search starts at the space after the count, because how many lines recognition yields
    // isn't fixed here.
    EXPECT_NE(done.result.text.find(" caption lines, style highlight."), std::string::npos)
        << done.result.text;
    EXPECT_NE(kestrova::test::readFile(done.files[1]).find("forward"), std::string::npos);
    EXPECT_GT(fs::file_size(done.files[0]), 1000u);
}

TEST(AddSubtitlesTool, BurnsThePersonsOwnSubtitlesWithoutReadingTheLanguage) {
    kestrova::test::ScratchDir folder;
    const fs::path srt = folder / "mine.srt";
    kestrova::test::writeFile(srt, "1\n00:00:00,200 --> 00:00:01,000\nGo forward\n\n2\n"
                                   "00:00:01,100 --> 00:00:02,000\nten meters\n");
    // The nonsense language must not get the call refused, since nothing has to be recognised. TXT
    // and KARAOKE show that case is ignored, and a hook_title of spaces is accepted too.
    const auto done = call("add_subtitles",
                           {{"file", speechVideo().string()},
                            {"subtitle_file", srt.string()},
                            {"language", "not a language!"},
                            {"files", {"TXT"}},
                            {"style", "KARAOKE"},
                            {"hook_title", "   "}},
                           folder.path());
    EXPECT_EQ(subtitledNames(done.files),
              (std::vector<std::string>{"goforward captioned.mp4", "goforward transcript.txt"}));
    // rfind with position 0 matches only at the start, so the text must open with the count of the
    // two cues written above.
    EXPECT_EQ(done.result.text.rfind("2 caption lines, style karaoke.", 0), 0u) << done.result.text;
    // Cue numbers and times are gone, and the lines are joined by one line break with none at the
    // end.
    EXPECT_EQ(kestrova::test::readFile(done.files[1]), "Go forward\nten meters");
}

// A FIFO or a device as the subtitle file is refused at once: it would keep the call (and
// its slot) waiting for ever, or fill the memory.
TEST(AddSubtitlesTool, ReadsOnlyARegularSubtitleFile) {
    kestrova::test::ScratchDir folder;
    const kestrova::test::FifoTrap pipe(folder / "pipe.srt");
    for (const auto& [file, message] :
         {std::pair{(folder / "pipe.srt").string(), "pipe.srt isn't a UTF-8 text file."},
          std::pair{std::string("/dev/zero"), "zero isn't a UTF-8 text file."}}) {
        EXPECT_EQ(refusal("add_subtitles",
                          {{"file", speechVideo().string()}, {"subtitle_file", file}},
                          folder.path()),
                  message);
    }
    // Opening a FIFO for reading normally blocks until a writer comes, so the refusal must not
    // depend on opening it.
    EXPECT_FALSE(pipe.hasBeenOpened());
}

} // namespace
} // namespace kestrova::agent
