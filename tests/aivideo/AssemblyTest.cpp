#include "StandIn.h"

#include "aivideo/Assembly.h"
#include "core/KestrovaError.h"
#include "core/Output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace kestrova;
using namespace kestrova::AIVideo;

namespace {

// Returns the message of the KestrovaError that make() throws, or "no error" when it returns
// normally. Every report is added to `messages`, with "progress" for one without text, so an empty
// list proves that nothing was reported.
std::string refusal(const std::vector<StoryScene>& scenes, const VideoModel::HelperSetup& setup,
                    std::vector<std::string>& messages) {
    const auto reporter = Reporter::make([&](std::optional<double>, std::optional<std::string> t) {
        messages.push_back(t.value_or("progress"));
    });
    try {
        make(
            scenes, {}, setup, [](const std::string&, const fs::path&) {}, *reporter);
    } catch (const KestrovaError& error) {
        return error.message();
    }
    return "no error";
}

size_t filesIn(const fs::path& folder) {
    // A folder that doesn't exist counts as empty, because directory_iterator would throw on it.
    return fs::exists(folder) ? size_t(std::distance(fs::directory_iterator(folder), {})) : 0;
}

} // namespace

TEST(Assembly, RefusedBeforeAnythingIsReportedOrWritten) {
    test::StandIn standIn;
    standIn.setup.installed = false;
    std::vector<std::string> messages;
    // The model is missing here too, so this also fixes the order of the checks: the lack of
    // scenes is named first.
    EXPECT_EQ(refusal({}, standIn.setup, messages), "Plan the scenes first.");
    EXPECT_EQ(refusal({StoryScene::make("A fox.", "A fox.")}, standIn.setup, messages),
              "Some scenes are set to be made by the AI model, which isn't downloaded yet. "
              "Download it in AI Models (in the sidebar), or give those scenes your own clip or "
              "photo.");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(filesIn(Prefs::defaultFolder()), 0u);
}

TEST(Assembly, ScenesFollowTheVoice) {
    // 0.5 s of voice: 1.6 s; 2.0 s: 2.5 s; silent: 3.0 s; one after another.
    const auto spans = sceneSpans({5000, 20000, 0}, 10000);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_DOUBLE_EQ(spans[0].start, 0);
    EXPECT_DOUBLE_EQ(spans[0].end, 1.6);
    EXPECT_DOUBLE_EQ(spans[1].start, 1.6);
    EXPECT_DOUBLE_EQ(spans[1].end, 4.1);
    // 1.6 + 2.5 + 3.0: a silent scene takes its fixed length and moves the end on like a voiced
    // one.
    EXPECT_DOUBLE_EQ(spans[2].end, 7.1);
}

TEST(Assembly, MusicLoopsFadesAndThePeakIsLimited) {
    const size_t total = 200000;
    const std::vector<float> silence(total, 0.0f);
    std::vector<float> left = silence, right = silence;
    // 1,000 samples for a track of 200,000, so the music has to start over many times. The two
    // channels have different levels to show that they are not mixed up.
    const std::vector<float> music(1000, 0.5f);
    const std::vector<float> quieter(1000, 0.25f);
    mixMusic(left, right, silence, music, quieter, 1.0f);
    EXPECT_FLOAT_EQ(left[0], 0);
    // At 44,100 samples a second the fade-in is 26,460 long, so half the level is due at 13,230.
    // One sample changes the level by about 0.00002, well inside the tolerance.
    EXPECT_NEAR(left[13230], 0.25, 1e-4); // halfway through the 0.6 s fade-in
    EXPECT_NEAR(left[100000], 0.5, 1e-4); // looped, full level
    EXPECT_NEAR(right[100000], 0.25, 1e-4);
    // The fade-out is 66,150 samples long; counted back from the end, 33,075 is its middle.
    EXPECT_NEAR(left[total - 33075], 0.25, 1e-4); // halfway through the 1.5 s fade-out
    // Silence under music without samples is left alone; a loud mix is brought to 0.98.
    std::vector<float> loud(1000, 0.1f), loudRight(1000, 0.1f);
    loud[10] = -1.5f;
    mixMusic(loud, loudRight, loud, {}, {}, 1.0f);
    EXPECT_FLOAT_EQ(loud[10], -0.98f);
    // Both channels are scaled by the factor that brings the highest peak, 1.5 on the left, down
    // to 0.98. The right one was quiet but is turned down as well, which keeps the balance.
    EXPECT_FLOAT_EQ(loudRight[0], 0.1f * 0.98f / 1.5f);
    // A peak of exactly 0.98 is within the limit, so nothing is scaled.
    std::vector<float> calm(10, 0.98f), calmRight(10, 0.5f);
    mixMusic(calm, calmRight, calm, {}, {}, 1.0f);
    EXPECT_FLOAT_EQ(calm[0], 0.98f);
}

TEST(Assembly, MakesTheVideoWithAModelShotAPictureAndASilentScene) {
    test::StandIn standIn;
    StoryScene shot = StoryScene::make("A fox wakes up in the snow.", "A fox in a den.");
    // Narration of blanks only counts as silent.
    StoryScene picture = StoryScene::make("  \n", "");
    picture.media = standIn.scratch() / "frame.jpg";
    std::vector<std::string> status;
    double last = 0;
    const auto reporter =
        Reporter::make([&](std::optional<double> fraction, std::optional<std::string> text) {
            if (fraction) {
                last = *fraction;
            }
            if (text) {
                status.push_back(*text);
            }
        });
    std::vector<std::string> told;
    AssemblySettings settings;
    // A title of blanks is no title, so the file gets the name "AI video.mp4".
    settings.title = "  ";
    settings.aspect = captions::VideoAspect::Square;
    settings.quality = VideoModel::ShotQuality::Fast;
    const auto made = make(
        {shot, picture}, settings, standIn.setup,
        [&](const std::string& id, const fs::path&) { told.push_back(id); }, *reporter);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].filename(), "AI video.mp4");
    // Only the scene the model made is handed over as a clip, not the one with a picture.
    EXPECT_EQ(told, std::vector<std::string>{shot.id});
    EXPECT_EQ(standIn.ran(), "encode\nrender\n");
    EXPECT_EQ(test::probeVideo(made[0], "width,height"), "1080,1080");
    // A voiced scene of at least 1.6 s, a silent one of 3.0 s and the 0.4 s tail.
    const double seconds = std::stod(test::probeVideo(made[0], "duration"));
    // 5.0 s in all, less 0.05 s for rounding in the file. The length of the spoken scene depends
    // on the voice, so there is only a loose upper bound.
    EXPECT_GE(seconds, 1.6 + 3.0 + 0.4 - 0.05);
    EXPECT_LT(seconds, 12);
    EXPECT_GT(last, 0.86);
    for (const char* line :
         {"Recording the voice-over…", "Putting the scenes together…", "Rendering the video…"}) {
        EXPECT_NE(std::find(status.begin(), status.end(), line), status.end()) << line;
    }
    // The soundtrack was temporary.
    for (const auto& entry : fs::recursive_directory_iterator(Output::tempFolder())) {
        EXPECT_NE(entry.path().extension(), ".m4a") << entry.path();
    }
}
