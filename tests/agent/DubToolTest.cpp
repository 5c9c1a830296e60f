/*
 * Checks dub_video on a generated speech video, first with arguments it must refuse and then with
 * a full dub. The refusal test compares whole messages and ends by requiring an empty output
 * folder. The dubbing test depends on the translation pairs installed on the machine and is
 * skipped without English to Spanish; otherwise it checks the saved names, the result text and the
 * reported progress.
 */
#include "ToolCalls.h"

#include "CleanupFixtures.h"
#include "language/TTSEngine.h"
#include "language/TranslationBroker.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::call;
using test::refusal;

TEST(DubTool, RefusalsComeBeforeTheWork) {
    const kestrova::test::ScratchDir folder;
    const kestrova::test::ScratchDir sources;
    const std::string video = kestrova::test::speechVideo(sources.path()).string();
    const auto english = TTSEngine::defaultVoice("en-US");
    // An assertion, because the last case below dereferences the voice.
    ASSERT_TRUE(english);
    const std::string missing = (folder / "missing.mp4").string();
    // The missing file is paired with a bad target, “xx”, so getting the file's message proves
    // which check runs first. Its expected text comes from running transcribe on the same path,
    // which holds both tools to the same wording.
    const std::vector<std::pair<json, std::string>> cases{
        {{{"file", video}, {"target", "hi-Latn"}},
         "“target” must be one of: en, hi, bn, mr, ta, te, kn, ml, gu, pa, ur, es, pt, fr, de, "
         "it, nl, ja, ko, zh-Hans, zh-Hant, ar, ru, tr, pl, id, vi, th, uk."},
        {{{"file", video}, {"original_volume", 0.5}},
         "“original_volume” must be between 0.0 and 0.4."},
        // The file is looked at first.
        {{{"file", missing}, {"target", "xx"}},
         refusal("transcribe", {{"file", missing}}, folder.path())},
        // A chosen voice must speak the target, whatever other voices there are.
        {{{"file", video}, {"target", "es"}, {"voice", english->identifier}},
         "There's no Spanish voice on this computer yet. Add one by installing espeak-ng (sudo "
         "apt install espeak-ng), then try again."},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments.dump());
        EXPECT_EQ(refusal("dub_video", arguments, folder.path()), message);
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(DubTool, DubsIntoSpanishByDefault) {
    if (!TranslationBroker::modeFor(TranslationBroker::installedPairs(), "en", "es")) {
        GTEST_SKIP() << "no installed English to Spanish pair";
    }
    const kestrova::test::ScratchDir folder;
    const kestrova::test::ScratchDir sources;
    const fs::path video = kestrova::test::speechVideo(sources.path());
    const test::Untouched untouched(video);
    const auto done = call("dub_video",
                           {{"file", video.string()},
                            {"keep_music", false},
                            {"original_volume", 0},
                            {"also_track", true}},
                           folder.path());
    // Stops the test here on a wrong count, since the next lines index both entries.
    ASSERT_EQ(done.files.size(), 2u) << done.result.text;
    // No target was passed, so “Spanish” in the names pins the default; also_track is what adds
    // the MP3.
    EXPECT_EQ(done.files[0].filename(), "talk Spanish dub.mov");
    EXPECT_EQ(done.files[1].filename(), "talk Spanish dub audio track.mp3");
    EXPECT_EQ(done.result.text.rfind("Saved 2 files:", 0), 0u) << done.result.text;
    // Searched for at any position, so other statuses may come before or after it.
    EXPECT_NE(std::find(done.statuses.begin(), done.statuses.end(), "Mixing…"),
              done.statuses.end());
    EXPECT_DOUBLE_EQ(done.fractions.back(), 1.0);
}

} // namespace
} // namespace kestrova::agent
