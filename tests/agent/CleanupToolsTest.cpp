/*
 * Runs the remove_noise, remove_music and vocal_remover tools and compares their refusal texts and
 * saved paths word for word. The first test passes arguments that must be turned down and then
 * requires the shared output folder to be empty. The second makes a song in a separate source
 * folder, so that the output folder receives just what the tools save, and calls the three tools
 * on it in turn.
 */
#include "ToolCalls.h"

#include "CleanupFixtures.h"
#include "MediaFixtures.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace kestrova::test::cleanup;

TEST(CleanupTools, RefusalsComeBeforeTheWork) {
    const kestrova::test::ScratchDir dir;
    const fs::path wav = kestrova::test::media::toneWav();
    // “REPLACE” in capitals must get as far as the missing-track message, so modes are matched
    // without regard to case. The level 0.01 lies just under the lower bound of 0.02.
    const struct {
        const char* tool;
        json arguments;
        std::string message;
    } cases[] = {
        {"remove_noise",
         {{"file", wav.string()}, {"strength", "medium"}},
         "“strength” must be one of: light, voice, strong, studio."},
        {"remove_noise",
         {{"file", (dir / "absent.wav").string()}},
         "No file at " + (dir / "absent.wav").string() + "."},
        {"remove_music",
         {{"file", wav.string()}, {"mode", "REPLACE"}},
         "mode replace needs a track (a music file)."},
        {"remove_music",
         {{"file", wav.string()}, {"mode", "replace"}, {"track", (dir / "absent.wav").string()}},
         "No file at " + (dir / "absent.wav").string() + "."},
        {"remove_music",
         {{"file", wav.string()}, {"mode", "duck"}, {"level", 0.01}},
         "“level” must be between 0.02 and 0.8."},
        {"remove_music",
         {{"file", wav.string()}, {"mode", "mix"}},
         "“mode” must be one of: voice_only, lower, duck, replace."},
        // Refused before the file is looked at, even when it is missing.
        {"vocal_remover",
         {{"instrumental", false}, {"vocals", false}},
         "Ask for the instrumental, the vocals, or both."},
        {"vocal_remover",
         {{"file", wav.string()}, {"format", "ogg"}},
         "“format” must be one of: m4a, mp3, wav, aiff, flac."},
        // The tone is the same on both sides.
        {"vocal_remover",
         {{"file", wav.string()}},
         "This audio is mono (left and right are identical), so voice and music can't be told "
         "apart. Try a stereo version."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(test::refusal(c.tool, c.arguments, dir.path()), c.message);
    }
    // The cases share one folder, so a file left behind by one refused call fails the test here.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CleanupTools, EachToolSavesWhatItsJobReturns) {
    const kestrova::test::ScratchDir sources;
    const kestrova::test::ScratchDir dir;
    const fs::path wav = song(sources.path());
    const test::Untouched untouched(wav);

    const auto noise =
        test::call("remove_noise", {{"file", wav.string()}, {"strength", "Studio"}}, dir.path());
    // “Studio” is accepted with a capital, and the file name carries the lower-case form.
    EXPECT_EQ(noise.files, std::vector<fs::path>{dir / "song studio voice.wav"});

    // The track is passed on and ignored outside replace.
    const auto music = test::call(
        "remove_music",
        {{"file", wav.string()}, {"track", wav.string()}, {"level", 0.8}, {"save_stems", true}},
        dir.path());
    // No mode is passed, so “voice only” in the first name pins the default. The level 0.8 is the
    // upper bound itself and must be let through; save_stems adds the two MP3 files.
    EXPECT_EQ(music.files, (std::vector<fs::path>{dir / "song voice only.wav",
                                                  dir / "song voice.mp3", dir / "song music.mp3"}));

    const auto vocals = test::call("vocal_remover", {{"file", wav.string()}}, dir.path());
    // With neither part nor format named, both parts are saved as m4a. The vectors are compared in
    // order, so the instrumental must come first.
    EXPECT_EQ(vocals.files,
              (std::vector<fs::path>{dir / "song instrumental.m4a", dir / "song vocals.m4a"}));
    EXPECT_NE(vocals.result.text.find("Saved 2 files:"), std::string::npos) << vocals.result.text;
}

} // namespace
} // namespace kestrova::agent
