/*
 * Drives the make_reel tool with a fake AI writer that gives prepared answers, counts its runs and
 * keeps what it was asked. The settings have to point to the fake before the first call. Bad
 * arguments come first and must leave both the run count and the folder untouched; one good call
 * then uses the same fake and folder, so its two runs and two files are all there is to find.
 */
#include "ToolCalls.h"

#include "FakeClaude.h"
#include "agent/tools/ToolHelpers.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::call;
using test::refusal;

TEST(ReelTools, MakeReelWritesVoicesAndCaptionsATopicOrRefusesFirst) {
    kestrova::test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    kestrova::test::ScratchDir folder;

    // Bad arguments are refused before the writer is asked for anything.
    const std::string missing = (folder / "absent.jpg").string();
    // A topic of one space counts as absent. The sizes are 5 << 20 = 5242880 and 4 << 20 =
    // 4194304, the figures the messages must quote. The list of 1001 pictures names a file that
    // does not exist, yet the reply is about the number, so the count has to be checked before the
    // files. A JSON true is not taken as the number 1.
    for (const auto& [arguments, message] : std::vector<std::pair<json, std::string>>{
             {json::object(), "“topic” is required."},
             {{{"topic", " "}}, "“topic” is required."},
             {{{"topic", "Tea"}, {"seconds", 10}}, "“seconds” must be between 15 and 60."},
             {{{"topic", "Tea"}, {"language", "xx"}},
              "“language” must be one of: en, es, pt, fr, de, it, ja, ko, zh-Hans, hi, hi-Latn, "
              "bn, ta, te, mr, ar."},
             // With their own script the language only picks the voice.
             {{{"topic", "Tea"}, {"script", "Mine."}, {"language", "xx"}},
              "No voice for “xx” is installed. Call list_voices."},
             {{{"topic", "Tea"}, {"images", {missing}}}, "No file at " + missing + "."},
             {{{"topic", "Tea"}, {"theme", "dusk"}},
              "“theme” must be one of: sunset, ocean, midnight, forest, candy, mono."},
             // Hostile sizes and kinds: each refused by a sentence that names its limit.
             {{{"topic", "Tea"}, {"script", std::string(5 << 20, 's')}},
              "That's 5242880 characters; the limit is 10000. Split it into parts."},
             {{{"topic", "Tea"}, {"hook_title", std::string(4 << 20, 'h')}},
              "“hook_title” has 4194304 characters; the limit is 200."},
             {{{"topic", "Tea"}, {"images", std::vector<std::string>(1'001, missing)}},
              "That's 1001 pictures; the limit is 1000. Choose fewer."},
             {{{"topic", "Tea"}, {"seconds", true}}, "“seconds” must be a number."},
         }) {
        EXPECT_EQ(refusal("make_reel", arguments, folder.path()), message) << arguments;
    }
    // Refusals must cost nothing: the writer has not run once, and the next check shows that no
    // file was begun.
    EXPECT_EQ(fake.runs(), 0);
    EXPECT_TRUE(fs::is_empty(folder.path()));

    // 36 words: the right length for 15 seconds, so it is used as it comes.
    const std::string script =
        "Tea is older than paper money. It was first drunk as medicine in China. Green and black "
        "tea come from the very same plant. Follow for more quick facts about the things you "
        "drink every day.";
    // The last argument is the number of the run that gets this answer: the script is asked for
    // first, the caption second.
    fake.answer(json{{"result", script}}.dump(), 1);
    fake.answer(json{{"result", "Tea, told quickly.\n#tea #facts"}}.dump(), 2);
    // "FR" and "Ocean" are accepted although the tool's own lists spell them in lower case.
    const auto done = call("make_reel",
                           {{"topic", "Tea facts"},
                            {"seconds", 15},
                            {"language", "FR"},
                            {"hook_title", "TOPIC"},
                            {"style", "highlight"},
                            {"aspect", "square"},
                            {"theme", "Ocean"}},
                           folder.path());
    // The files are named after the topic, not the hook title, with the video first and the
    // caption second. The test stops here on a mismatch, because the first file is opened below.
    ASSERT_EQ(done.files,
              (std::vector<fs::path>{folder / "Tea facts.mp4", folder / "Tea facts caption.txt"}))
        << done.result.text;
    // rfind with position 0 can match only at the very start, so the reply has to open with the
    // script, word for word.
    EXPECT_EQ(done.result.text.rfind("Script: " + script + "\n", 0), 0u) << done.result.text;
    EXPECT_NE(done.result.text.find("Tea, told quickly.\n#tea #facts"), std::string::npos)
        << done.result.text;
    EXPECT_EQ(done.statuses.front(), "Writing the script…");
    EXPECT_EQ(fake.runs(), 2);
    // What the writer was sent on its first run, where the length, the topic and the language
    // "FR", written out as French, must all appear.
    const std::string prompt = fake.input(1);
    EXPECT_NE(prompt.find("script for a 15-second vertical video (Reel/Short) about: Tea facts"),
              std::string::npos);
    EXPECT_NE(prompt.find("Write it in French, in its usual script."), std::string::npos);
    const auto facts = media::probe(done.files[0]);
    // Both tracks must be there before the video's size is read from its optional.
    ASSERT_TRUE(facts.video && facts.audio);
    // The "square" aspect shows as equal sides; the size itself is left open.
    EXPECT_EQ(facts.video->width, facts.video->height);
}

} // namespace
} // namespace kestrova::agent
