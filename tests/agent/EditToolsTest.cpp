/*
 * Tests ai_edit_video with bad arguments, as a plan and as a real edit. The refusal test adds the
 * same speech file to each set of arguments and expects an exact message and no output. The other
 * test asks for a plan of a talk with known pauses, matches the text against patterns because the
 * exact times depend on the generated speech, then makes the video and requires its first line to
 * equal the plan's.
 */
#include "ToolCalls.h"

#include "CleanupFixtures.h"
#include "SpeechVideo.h"
#include "captions/CaptionStyle.h"

#include <regex>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(EditTools, RefusalsComeBeforeThePlanning) {
    const kestrova::test::ScratchDir dir;
    const kestrova::test::ScratchDir sources;
    const fs::path wav = kestrova::test::cleanup::speech(sources.path());
    const std::string target = "The target length must be a number of seconds, at least 5.";
    // Two messages divide the bad targets. Numbers under 5 and the texts “nan” and “-inf” get the
    // length message, while “soon” and “1e999”, which is too large for a double, are not taken as
    // numbers at all.
    const struct {
        json arguments;
        std::string message;
    } cases[] = {
        {{{"pause", 0.1}}, "“pause” must be between 0.2 and 3.0."},
        {{{"pause", 3.5}}, "“pause” must be between 0.2 and 3.0."},
        {{{"target_seconds", 2}}, target},
        {{{"target_seconds", -30}}, target},
        {{{"target_seconds", "nan"}}, target},
        {{{"target_seconds", "-inf"}}, target},
        {{{"target_seconds", "soon"}}, "“target_seconds” must be a number."},
        {{{"target_seconds", "1e999"}}, "“target_seconds” must be a number."},
        {{{"captions", ""}},
         "“captions” must be one of: " +
             [] {
                 // Joined from the style list itself, so a new caption style needs no change here.
                 std::string names;
                 for (const auto style : captions::allStyles()) {
                     names += (names.empty() ? "" : ", ") + captions::rawValue(style);
                 }
                 return names;
             }() +
             "."},
    };
    for (const auto& c : cases) {
        // The cases are const, so the file is added to a copy.
        json arguments = c.arguments;
        arguments["file"] = wav.string();
        SCOPED_TRACE(arguments.dump());
        EXPECT_EQ(test::refusal("ai_edit_video", arguments, dir.path()), c.message);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(EditTools, PlanOnlyListsTheCutsAndACallMakesTheCaptionedVideo) {
    const kestrova::test::ScratchDir sources;
    const kestrova::test::ScratchDir dir;
    // The breaks put 2 s of silence between the sentences and 1.5 s at the end, which gives the
    // planner something to cut.
    const fs::path talk = kestrova::test::speechVideo(
        sources.path(),
        "Every talk has pauses. <break time=\"2s\"/> Kestrova cuts them out. <break "
        "time=\"1500ms\"/>");
    const test::Untouched untouched(talk);

    const auto planned =
        test::call("ai_edit_video", {{"file", talk.string()}, {"plan_only", true}}, dir.path());
    // Has to come before the second call, which writes into the same folder.
    EXPECT_TRUE(fs::is_empty(dir.path()));
    const std::string& text = planned.result.text;
    // The count must start with 1 to 9, so a plan without cuts fails. A matching line is “2 cuts:
    // 0:08.1 → 0:05.2.”
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(^[1-9][0-9]* cuts: 0:0[0-9]\.[0-9] → 0:0[0-9]\.[0-9]\.\n)")))
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\npause [0-9]+\.[0-9]–[0-9]+\.[0-9]: )"
                                                   R"([0-9]\.[0-9] s of silence\n)")))
        << text;
    // The hint must close the text, with one or more start and end pairs in a form such as [[1.9,
    // 3.6], [5.0, 6.2]].
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\nTo make the video, run ai_edit_video again without plan_only. If )"
                         R"(the person wants to keep some of these, cut_video with remove = )"
                         R"(\[\[[0-9]+\.[0-9], [0-9]+\.[0-9]\](, \[[0-9]+\.[0-9], )"
                         R"([0-9]+\.[0-9]\])*\] minus those\.$)")))
        << text;
    EXPECT_FALSE(planned.result.image);

    const auto made =
        test::call("ai_edit_video", {{"file", talk.string()}, {"captions", "Karaoke"}}, dir.path());
    EXPECT_EQ(made.files, (std::vector<fs::path>{dir / "talk edited captioned.mp4",
                                                 dir / "talk edited captioned.srt",
                                                 dir / "talk edited captioned.vtt"}));
    // The note line is the planned one.
    EXPECT_EQ(made.result.text.substr(0, text.find('\n')), text.substr(0, text.find('\n')));
    // Looks at the folder itself as well as the reported list, so a leftover working file is
    // caught.
    EXPECT_EQ(kestrova::test::cleanup::contents(dir.path()),
              (std::vector<fs::path>{"talk edited captioned.mp4", "talk edited captioned.srt",
                                     "talk edited captioned.vtt"}));
    EXPECT_NEAR(made.fractions.back(), 1, 1e-9);
}

} // namespace
} // namespace kestrova::agent
