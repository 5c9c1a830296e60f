#include "ToolCalls.h"

#include "FakeClaude.h"
#include "MediaFixtures.h"
#include "StandIn.h"
#include "agent/tools/ToolHelpers.h"
#include "aivideo/VideoModelFolder.h"
#include "core/Features.h"
#include "core/Output.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"

#include <QImage>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The table as built with the AI-video switch on: the tool right after make_reel.
const AgentTool& aiVideoTool() {
    // Built with the switch forced on, so these tests run whatever Features::aiVideo says. The
    // table is static because a reference into it is returned.
    static const std::vector<AgentTool> table = AgentTools::build(true);
    const auto found = std::find_if(table.begin(), table.end(),
                                    [](const AgentTool& t) { return t.name == "make_ai_video"; });
    if (found == table.end()) {
        throw std::runtime_error("no make_ai_video");
    }
    return *found;
}

struct Made {
    AgentResult result;
    std::vector<std::string> statuses;
};

Made callAIVideo(const json& arguments, const fs::path& folder) {
    Made made;
    const auto reporter = Reporter::make(
        [&](std::optional<double>, std::optional<std::string> text) {
            // Only reports with text are kept; pure progress numbers are passed over.
            if (text) {
                made.statuses.push_back(*text);
            }
        },
        RunContext{}.withFolderOverride(folder));
    // The folder override sends the finished file to the test's own folder, where it can be looked
    // for.
    made.result = aiVideoTool().run(Args(arguments), *reporter);
    return made;
}

// A run that succeeds gives an empty string, so comparing with an expected sentence fails. Errors
// of other types are not caught and end the test.
std::string refusal(const json& arguments, const fs::path& folder) {
    try {
        callAIVideo(arguments, folder);
    } catch (const KestrovaError& error) {
        return error.message();
    }
    return "";
}

// The writer's plan of three scenes.
constexpr const char* kPlan = "Title: Tea Time\n"
                              "1. Say: The kettle sings. | See: A kettle on a stove.\n"
                              "2. Say: Leaves unfurl. | See: Tea leaves in hot water.\n"
                              "3. Say: Time to sip. | See: A hand lifts a cup.";

class AIVideoTool : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::setString(Settings::kClaudePath, fake.tool().string());
        Settings::setString(Settings::kAiWriter, "claude");
        // The writer's answer is JSON with the plan as text under "result".
        fake.answer(json{{"result", kPlan}}.dump());
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        photo.save(QString::fromStdString((media / "photo.jpg").string()));
    }
    // One test installs a pretend model. Left in place, it would let later tests find a model they
    // expect to be absent.
    void TearDown() override { fs::remove_all(VideoModel::folder()); }

    kestrova::test::FakeClaude fake;
    kestrova::test::ScratchDir media;
    kestrova::test::ScratchDir out;
};

TEST(AIVideoToolTable, HiddenWhileSwitchedOffListedWhenOn) {
    std::vector<std::string> on;
    for (const AgentTool& each : AgentTools::build(true)) {
        on.push_back(each.name);
    }
    // An assertion that stops the test, since fixed positions are read next. The full table has 35
    // tools, and 34 when the feature is off.
    ASSERT_EQ(on.size(), 35u);
    EXPECT_EQ(on[32], "make_reel");
    EXPECT_EQ(on[33], "make_ai_video");
    // The public table follows the build's switch, unlike build(true) above, so both settings of
    // the feature pass here.
    EXPECT_EQ(AgentTools::all().size(), Features::aiVideo ? 35u : 34u);
    EXPECT_EQ(AgentTools::byName("make_ai_video") != nullptr, Features::aiVideo);
}

// Fixes the order of the checks: arguments that can be judged at once are refused before the
// writer is asked, the rest only after planning.
TEST_F(AIVideoTool, RefusalsComeInReadingOrder) {
    const std::string missing = (media / "absent.mp4").string();
    const std::string photo = (media / "photo.jpg").string();
    // Before planning: nothing is asked of the writer.
    for (const auto& [arguments, message] : std::vector<std::pair<json, std::string>>{
             {json::object(), "“idea” is required."},
             {{{"idea", "Tea"}, {"visual_style", "Pastel"}},
              "“visual_style” must be one of: Cinematic, Realistic, Anime, 3D cartoon, "
              "Watercolor, Claymation."},
             // Beyond the scenes and the third picture, a missing file is still refused.
             {{{"idea", "Tea"}, {"media", {photo, photo, photo, photo, missing}}},
              "No file at " + missing + "."},
             {{{"idea", "Tea"}, {"character_images", {photo, photo, photo, missing}}},
              "No file at " + missing + "."},
             {{{"idea", "Tea"}, {"music", missing}}, "No file at " + missing + "."},
             {{{"idea", "Tea"}, {"seconds", 90}}, "“seconds” must be between 15 and 60."},
         }) {
        EXPECT_EQ(refusal(arguments, out.path()), message) << arguments;
    }
    // No run of the writer shows that all six refusals above came before planning.
    EXPECT_EQ(fake.runs(), 0);
    // After planning: the model check, then the picture and voice arguments.
    const json own{{"idea", "Tea"}, {"seconds", 15}, {"media", {photo, photo, photo}}};
    // Two pictures for three scenes leave one shot to the model, so its check refuses. The reason
    // is dereferenced, so the test counts on there being one on this system.
    EXPECT_EQ(refusal({{"idea", "Tea"}, {"seconds", 15}, {"media", {photo, photo}}}, out.path()),
              *VideoModel::unsupportedReason());
    // Three pictures cover the three scenes, so the model check is passed and the later arguments
    // are reached. A number where a name belongs gets the same sentence as an unknown name.
    json badQuality = own;
    badQuality["quality"] = 12;
    EXPECT_EQ(refusal(badQuality, out.path()), "“quality” must be one of: Fast, Balanced, Best.");
    json badSpeed = own;
    badSpeed["speed"] = 1.5;
    EXPECT_EQ(refusal(badSpeed, out.path()), "“speed” must be between 0.8 and 1.3.");
    // One planning run for each of the three refusals since the loop, which itself added none.
    EXPECT_EQ(fake.runs(), 3);
    // A refused call leaves nothing in the output folder, even when it got as far as planning.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// Four media for three scenes: enough that no shot is missing, with one to spare, and clips mixed
// with photos. The language and quality are spelled in unusual case to show that case does not
// matter.
TEST_F(AIVideoTool, MakesTheVideoFromOwnMediaWithoutTheModel) {
    const fs::path clip = kestrova::test::media::clip();
    const std::string photo = (media / "photo.jpg").string();
    const Made made = callAIVideo({{"idea", "A cup of tea"},
                                   {"seconds", 15},
                                   {"language", "ZH-HANS"},
                                   {"aspect", "square"},
                                   {"quality", "fast"},
                                   {"hook_title", false},
                                   {"media", {clip.string(), photo, photo, clip.string()}}},
                                  out.path());
    const std::string& text = made.result.text;
    // Finding the text at position 0 means "starts with"; whatever follows the path is left open.
    EXPECT_EQ(text.rfind("Title: Tea Time\nScenes:\n1. The kettle sings.\n2. Leaves unfurl.\n"
                         "3. Time to sip.\nSaved 1 file:\n• " +
                             (out / "Tea Time.mp4").string(),
                         0),
              0u)
        << text;
    EXPECT_EQ(made.statuses.front(), "Planning the scenes…");
    // Rendering need only appear somewhere among the statuses, while planning above must be the
    // very first.
    EXPECT_NE(std::find(made.statuses.begin(), made.statuses.end(), "Rendering the video…"),
              made.statuses.end());
    const auto facts = media::probe(out / "Tea Time.mp4");
    ASSERT_TRUE(facts.video && facts.audio);
    // Equal sides show that "square" was applied, although the photo is 320 by 240.
    EXPECT_EQ(facts.video->width, facts.video->height);
    // The language code must reach the writer as a language name in its input.
    EXPECT_NE(fake.input(1).find("Chinese"), std::string::npos) << fake.input(1);
    EXPECT_FALSE(fs::exists(VideoModel::folder() / "work")); // the model was not asked
}

TEST_F(AIVideoTool, MakesMissingShotsWithTheInstalledModel) {
    // The model folder as an installation leaves it, its interpreter the helper's stand-in.
    kestrova::test::StandIn standIn;
    // The folder has to exist before the link to the interpreter can be made in it.
    fs::create_directories(VideoModel::python().parent_path());
    fs::create_symlink(KESTROVA_STANDIN_HELPER, VideoModel::python());
    json packages = json::array();
    for (const std::string_view pin : VideoModel::packages) {
        packages.push_back(pin);
    }
    // The marker repeats the revision and package pins from the code itself, so a change of either
    // needs no edit here.
    kestrova::test::writeFile(
        VideoModel::marker(),
        json{{"revision", VideoModel::revision}, {"packages", packages}}.dump());
    // Stops here if the pretend installation is not recognised; otherwise the failure would
    // surface later as a refusal from the tool.
    ASSERT_TRUE(VideoModel::isInstalled());

    // No media are given, so the three shots have to come from the model.
    const Made made = callAIVideo(
        {{"idea", "A cup of tea"}, {"seconds", 15}, {"aspect", "square"}, {"quality", "Fast"}},
        out.path());
    ASSERT_NE(made.result.text.find("• " + (out / "Tea Time.mp4").string()), std::string::npos)
        << made.result.text;
    const std::string ran = standIn.ran();
    EXPECT_NE(ran.find("encode"), std::string::npos) << ran;
    EXPECT_NE(ran.find("render"), std::string::npos) << ran;
    EXPECT_TRUE(media::probe(out / "Tea Time.mp4").video);
}

} // namespace
} // namespace kestrova::agent
