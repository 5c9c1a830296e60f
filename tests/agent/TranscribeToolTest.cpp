/*
 * Runs transcribe and get_transcript on one short spoken recording, whose expected text is "Go
 * forward ten meters." The transcribe tests check which files are written and that bad formats or
 * languages are refused with nothing saved. The get_transcript test checks that the text comes
 * back in the answer and that the folder stays empty. The expected messages name en-US as the one
 * usable language, so the tests rely on an installation with English recognition only.
 */
#include "ToolCalls.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::refusal;

// Reduces paths to file names and keeps their order, because the scratch folder differs on each
// pass while the names do not.
std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> result;
    for (const fs::path& file : files) {
        result.push_back(file.filename().string());
    }
    return result;
}

TEST(TranscribeTool, WritesTheChosenFormatsOnceInTheirOwnOrder) {
    struct Case {
        nlohmann::json formats; // null: absent
        std::vector<std::string> files;
    };
    // Without formats the plain and the timed text are written. "SRT" and "srt" count as one
    // format, so one file results. A comma-separated string works like a list, and "vtt, txt"
    // still gives the text file first, so the tool's order wins over the caller's. An empty list
    // gives no files.
    for (const Case& c : {
             Case{nullptr, {"goforward transcript.txt", "goforward transcript timed.txt"}},
             Case{{"SRT", "srt"}, {"goforward.srt"}},
             Case{"vtt, txt", {"goforward transcript.txt", "goforward.vtt"}},
             Case{nlohmann::json::array(), {}},
         }) {
        SCOPED_TRACE(c.formats.dump());
        // A new folder for each case keeps files from an earlier pass from affecting the names.
        kestrova::test::ScratchDir folder;
        test::Untouched input(test::goForward());
        nlohmann::json arguments{{"file", test::goForward().string()}};
        // The key is left out rather than sent as null, so the first case tests a missing
        // argument.
        if (!c.formats.is_null()) {
            arguments["formats"] = c.formats;
        }
        const auto done = call("transcribe", arguments, folder.path());
        EXPECT_EQ(names(done.files), c.files);
        // Only the single-file case pins the count and the singular wording; the others need just
        // the common beginning.
        EXPECT_EQ(done.result.text.rfind(c.files.size() == 1 ? "Saved 1 file:" : "Saved ", 0), 0u)
            << done.result.text;
    }
    kestrova::test::ScratchDir folder;
    const auto srt = call(
        "transcribe", {{"file", test::goForward().string()}, {"formats", {"srt"}}}, folder.path());
    ASSERT_EQ(srt.files.size(), 1u);
    const std::string text = kestrova::test::readFile(srt.files[0]);
    EXPECT_NE(text.find("forward"), std::string::npos) << text;
}

TEST(TranscribeTool, RefusesUnknownFormatsAndLanguagesBeforeListening) {
    kestrova::test::ScratchDir folder;
    // One valid format does not rescue the call: "pdf" makes the whole request fail.
    EXPECT_EQ(refusal("transcribe",
                      {{"file", test::goForward().string()}, {"formats", {"txt", "pdf"}}},
                      folder.path()),
              "formats can be: txt, timestamped, srt, vtt.");
    // A code the tool does not know gets the list of usable ones, while Hindi below is known but
    // has no recogniser here and gets a message of its own. "hi_IN" also shows that an underscore
    // is accepted.
    EXPECT_EQ(refusal("transcribe", {{"file", test::goForward().string()}, {"language", "xx-YY"}},
                      folder.path()),
              "Unknown language \u201cxx-YY\u201d. Use one of: en-US.");
    EXPECT_EQ(refusal("transcribe", {{"file", test::goForward().string()}, {"language", "hi_IN"}},
                      folder.path()),
              "Hindi speech recognition isn't available on this computer.");
    EXPECT_TRUE(fs::is_empty(folder.path()));
    // "en" and "EN_us" both pick the installed English.
    EXPECT_EQ(Args(nlohmann::json{{"language", "EN_us"}}).read(CommonOptions::language).id,
              "en-US");
    EXPECT_EQ(Args(nlohmann::json{{"language", "en"}}).read(CommonOptions::language).id, "en-US");
    // Without the argument the choice falls on English as well.
    EXPECT_EQ(Args(nlohmann::json::object()).read(CommonOptions::language).id, "en-US");
}

} // namespace
} // namespace kestrova::agent

namespace kestrova::agent {
namespace {

TEST(GetTranscriptTool, GivesTheTimedTextInEachDetail) {
    kestrova::test::ScratchDir folder;
    const std::string file = test::goForward().string();
    // The arguments are taken by value, so adding the file changes only this copy, and each call
    // below needs to name just the options it tests.
    const auto text = [&](nlohmann::json arguments) {
        arguments["file"] = file;
        return call("get_transcript", arguments, folder.path()).result.text;
    };
    const std::string header = "goforward.wav \u2014 ";
    const std::string sentences = text(nlohmann::json::object());
    EXPECT_EQ(sentences.rfind(header, 0), 0u) << sentences;
    // The closing "[" shows that the first timed line follows the header directly.
    EXPECT_NE(sentences.find("en-US, 4 words. Times are seconds.\n["), std::string::npos)
        << sentences;
    EXPECT_NE(sentences.find("\u2013"), std::string::npos) << sentences;
    EXPECT_NE(sentences.find("] Go forward ten meters."), std::string::npos) << sentences;
    const std::string words = text({{"detail", "Words"}});
    EXPECT_NE(words.find(" Go | "), std::string::npos) << words;
    // Cutting after the first line break removes the header, so the spoken text can be compared
    // exactly.
    EXPECT_EQ(text({{"detail", "plain"}}).substr(text({{"detail", "plain"}}).find('\n') + 1),
              "Go forward ten meters.");
    // Only words overlapping the range: nothing is said before 0.3 s.
    const std::string early = text({{"detail", "plain"}, {"to", 0.3}});
    // The header line is still there when no word falls in the range. If the line break were
    // missing, npos + 1 would wrap to 0 and the whole header would be compared, so the check would
    // fail.
    EXPECT_EQ(early.substr(early.find('\n') + 1), "");
    EXPECT_EQ(refusal("get_transcript", {{"file", file}, {"detail", "all"}}, folder.path()),
              "\u201cdetail\u201d must be one of: sentences, captions, words, plain.");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace
} // namespace kestrova::agent
