/*
 * Runs two writing tools on recorded speech and checks the Markdown file each one leaves and the
 * text it answers with. Both tests set the writer setting first, then make the call into a scratch
 * folder and compare file names, headings and reported progress. The file names and the top
 * heading are built from the input's name without its extension.
 */
#include "ToolCalls.h"

#include "SpeechVideo.h"
#include "core/Settings.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::call;

TEST(WritingTools, LectureNotesWithoutAWriterAnswersTheTranscriptInline) {
    Settings::setString(Settings::kAiWriter, "apple");
    const kestrova::test::ScratchDir folder;
    test::Untouched input(test::goForward());
    const auto done = call("lecture_notes", {{"file", test::goForward().string()}}, folder.path());
    ASSERT_EQ(done.files.size(), 1u);
    EXPECT_EQ(done.files[0].filename(), "goforward notes.md");
    // The answer carries the file's content under a line with its name, so the two are matched as
    // one piece.
    EXPECT_NE(done.result.text.find("\n--- goforward notes.md ---\n# goforward\n\n> "),
              std::string::npos)
        << done.result.text;
    EXPECT_NE(done.result.text.find("## Transcript\n\n[0:00] "), std::string::npos);
    EXPECT_FALSE(done.fractions.empty());
    // A language that can't be used has to end in a refusal with a message.
    EXPECT_FALSE(test::refusal("lecture_notes",
                               {{"file", test::goForward().string()}, {"language", "xx-YY"}},
                               folder.path())
                     .empty());
}

TEST(WritingTools, TitlesAndChaptersOfAnMkvAreNamedAfterIt) {
    Settings::setString(Settings::kAiWriter, "apple");
    const kestrova::test::ScratchDir folder;
    const fs::path mkv = folder.path() / "talk.mkv";
    // testsrc has no end of its own: -shortest stops the file with the speech, and without it
    // ffmpeg would keep encoding.
    kestrova::test::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                         "testsrc=size=160x120:rate=25", "-i", test::goForward().string(),
                         "-shortest", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libopus",
                         mkv.string()});
    // The output gets its own folder, so the input is not among the files written there.
    const kestrova::test::ScratchDir out;
    const auto done = call("titles_and_chapters", {{"file", mkv.string()}}, out.path());
    ASSERT_EQ(done.files.size(), 1u);
    EXPECT_EQ(done.files[0].filename(), "talk titles and chapters.md");
    EXPECT_NE(done.result.text.find("\n--- talk titles and chapters.md ---\n# talk\n\n> "),
              std::string::npos)
        << done.result.text;
    EXPECT_NE(done.result.text.find("## Chapters\n\n0:00 "), std::string::npos);
    EXPECT_NE(std::find(done.statuses.begin(), done.statuses.end(),
                        "Writing titles, description, chapters and hashtags…"),
              done.statuses.end());
}

} // namespace
} // namespace kestrova::agent
