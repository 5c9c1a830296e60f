/*
 * Follows an idea on its way to a planned video: how many scenes a length gets, how a language
 * model's answer is parsed, when it is asked again, how a shot prompt is worded, and how a scene
 * survives as JSON. The plan tests hand plan a scripted Writer, which gives queued answers in
 * order and records the prompts and temperatures it was called with, so both the result and the
 * requests can be compared. The helpers that need no model are called directly, mostly from tables
 * of inputs and expected results.
 */
#include "aivideo/Story.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <deque>

using namespace kestrova;
using namespace kestrova::AIVideo;

namespace {

// An on-device writer that gives its answers in turn and notes what it was asked.
class Writer final : public LLM::OnDeviceModel {
public:
    std::deque<std::string> answers;
    std::vector<std::string> prompts;
    std::vector<double> temperatures;
    Availability availability() const override { return Availability::Available; }
    std::string respond(const std::string& prompt, const std::string&, double temperature,
                        Guardrails) override {
        prompts.push_back(prompt);
        temperatures.push_back(temperature);
        // front() on an empty deque is undefined, so a drained queue answers with an empty string.
        // A call too many then shows as an extra entry in temperatures instead of a crash.
        std::string answer = answers.empty() ? "" : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
};

// An answer of `count` scenes with a title.
std::string answerOf(int count) {
    std::string text = "Title: Fox Days\n";
    // Numbers start at 1, so the second scene reads "2. Say: Sentence 2. | See: Shot 2".
    for (int i = 1; i <= count; ++i) {
        text += std::to_string(i) + ". Say: Sentence " + std::to_string(i) + ". | See: Shot " +
                std::to_string(i) + "\n";
    }
    return text;
}

const Style& style(std::string_view id) {
    // The result is dereferenced without comparing it to end(), so id must be one that kStyles
    // holds, spelled with the same case.
    return *std::find_if(kStyles.begin(), kStyles.end(),
                         [&](const Style& s) { return s.id == id; });
}

} // namespace

TEST(Story, SceneCountForTheLength) {
    // 0 and 10 seconds still give 3 scenes, the least in this table; 14 and 16 lie on either side
    // of the step from 3 to 4.
    const std::pair<int, int> cases[] = {{0, 3}, {10, 3}, {14, 3}, {16, 4}, {30, 7}, {60, 13}};
    for (const auto& [seconds, count] : cases) {
        EXPECT_EQ(sceneCount(seconds), count) << seconds;
    }
}

TEST(Story, ShotPrompts) {
    struct Case {
        const char* visual;
        const char* character;
        bool withCharacter;
        const char* style;
        const char* prompt;
    };
    // The character sentence is added only if it is asked for, the character isn't empty and the
    // visual doesn't already name it. That last check ignores case and outer blanks: " a red
    // fox\n" is found in "A Red Fox runs through snow.", so the second row gets no extra sentence.
    // Dots and blanks around a visual shrink to one full stop, and an empty visual leaves no stray
    // one behind.
    const Case cases[] = {
        {"A fox runs through snow.", "a red fox", true, "Anime",
         "A fox runs through snow. The main character is a red fox. anime style, vibrant "
         "colors, clean line art, cel shading"},
        {"A Red Fox runs through snow.", " a red fox\n", true, "Anime",
         "A Red Fox runs through snow. anime style, vibrant colors, clean line art, cel shading"},
        {"A fox runs through snow.", "a red fox", false, "Anime",
         "A fox runs through snow. anime style, vibrant colors, clean line art, cel shading"},
        {" ..A fox.. \n", "", true, "3D cartoon",
         "A fox. 3D animated cartoon, soft lighting, expressive, smooth shading"},
        {"", "a red fox", true, "Claymation",
         "The main character is a red fox. claymation, stop-motion animation, handmade clay "
         "figures"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shotPrompt(c.visual, c.character, style(c.style), c.withCharacter), c.prompt)
            << c.visual;
    }
}

TEST(Story, ParsesTheWritersVariants) {
    // Scenes come out in order of arrival, whatever their number says. A Say line waits for its
    // See: the next line may bring it, another lone Say or the end of the text closes it with an
    // empty shot, but a complete pair right after it drops it, as happens to number 7. Number 5
    // has no words to speak and is dropped too, while 4 keeps its words and an empty shot.
    const ParsedPlan plan = parsePlan("Here is your plan!\n"
                                      "TITLE: \u201CThe **Fox** Days\u201D\n"
                                      "**1. Say:** A fox wakes up. **|** **See:** A den.\r\n"
                                      "Scene 2: say: It runs. | see: Snow.\n"
                                      "- Say: It finds a friend.\n"
                                      "  See: Two foxes.\n"
                                      "• See: A shot before its line. Say: Never read.\n"
                                      "3) Say: \"Alone first.\"\n"
                                      "7. Say: Dropped, a pair came before its shot.\n"
                                      "4- Say: Then home. | See:\n"
                                      "5. Say: | See: A shot without words.\n"
                                      "6: Say: The last line.");
    EXPECT_EQ(plan.title, "The Fox Days");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"A fox wakes up.", "A den."}, {"It runs.", "Snow."}, {"It finds a friend.", "Two foxes."},
        {"Alone first.", ""},          {"Then home.", ""},    {"The last line.", ""},
    };
    EXPECT_EQ(plan.scenes, expected);
    EXPECT_TRUE(parsePlan("").scenes.empty());
}

TEST(Story, PlanRetriesOnceWhenTooFewScenesCame) {
    struct Case {
        std::vector<std::string> answers;
        std::vector<double> temperatures; // what was asked
        size_t scenes;                    // what is kept (0: refused)
    };
    // 30 s: 7 scenes wanted.
    const Case cases[] = {
        {{answerOf(7)}, {0.7}, 7},
        {{answerOf(6)}, {0.7}, 6},
        {{answerOf(5), answerOf(7)}, {0.7, 0.9}, 7},
        {{answerOf(5), answerOf(4)}, {0.7, 0.9}, 5},
        {{answerOf(20)}, {0.7}, 9},
        {{"Nothing to plan.", "Title: Only a title"}, {0.7, 0.9}, 0},
        {{answerOf(1), answerOf(1)}, {0.7, 0.9}, 0},
    };
    // Six scenes of the seven wanted are enough; five cause a second request, at 0.9 instead of
    // 0.7. The fuller of the two answers is kept, so 5 then 4 gives 5. Twenty scenes are cut to 9,
    // and a single scene in both answers is refused.
    for (const Case& c : cases) {
        Writer writer;
        writer.answers.assign(c.answers.begin(), c.answers.end());
        // Both branches below make the same call, one expecting an error and one a plan. The
        // Writer is new for each case, so its temperatures hold this case's requests alone.
        const auto run = [&] {
            return plan("Foxes in winter", "", style("Cinematic"), 30, "en", {}, writer);
        };
        if (c.scenes == 0) {
            try {
                run();
                ADD_FAILURE() << "no error";
            } catch (const KestrovaError& error) {
                EXPECT_EQ(error.message(),
                          "The AI writer didn't plan the scenes properly. Press Plan Scenes "
                          "again, or describe the idea in a little more detail.");
            }
        } else {
            const Plan made = run();
            EXPECT_EQ(made.scenes.size(), c.scenes);
            EXPECT_EQ(made.title, "Fox Days");
            EXPECT_EQ(made.scenes.front().narration, "Sentence 1.");
            EXPECT_EQ(made.scenes.front().visual, "Shot 1");
        }
        // Checked after either branch, so a refused plan must also have used up both requests.
        EXPECT_EQ(writer.temperatures, c.temperatures) << c.answers.front().size();
    }
}

TEST(Story, PlannedScenesAndThePrompt) {
    Writer writer;
    // Three scenes are what 12 seconds ask for, so one answer is enough. It has no title, and its
    // last two scenes have no shot, which brings out the fallbacks checked below.
    writer.answers = {"1. Say: A fox wakes. | See: A den.\n2. Say: It runs.\n3. Say: Home."};
    const std::string idea = "A very long idea about a fox who runs through the snow all winter";
    const Plan made = plan(idea, "  a red fox \n", style("3D cartoon"), 12, "fr", {}, writer);
    // Without a title the idea's first 60 characters serve, even if that cuts a word: these 65
    // characters end at "all w".
    EXPECT_EQ(made.title, idea.substr(0, 60));
    ASSERT_EQ(made.scenes.size(), 3u);
    // A scene without a shot is pictured from its own narration.
    EXPECT_EQ(made.scenes[1].visual, "It runs.");
    EXPECT_NE(made.scenes[0].id, made.scenes[1].id);
    for (const StoryScene& scene : made.scenes) {
        // 36 is the length of a UUID as text, 32 hex digits and 4 hyphens.
        EXPECT_EQ(scene.id.size(), 36u);
        EXPECT_TRUE(scene.seed >= 1 && scene.seed <= 999999);
        EXPECT_TRUE(scene.withCharacter);
        EXPECT_FALSE(scene.media.has_value());
    }
    const std::string& prompt = writer.prompts.front();
    // The character was passed with blanks and a line break around it, and appears here trimmed.
    EXPECT_TRUE(prompt.starts_with("Plan a 12-second narrated video about: " + idea +
                                   "\nMain character: a red fox. Keep them the same in every "
                                   "shot they appear in.\nWrite a short title, then exactly 3 "
                                   "scenes."));
    // The language code "fr" has become the word French, and the style's name is in lower case.
    EXPECT_NE(prompt.find(" When the main character is in the shot, describe them by "
                          "appearance.\nStyle of the shots: 3d cartoon. Write the Title and the "
                          "Say lines in French, in its usual script; write See lines in "
                          "English.\n\nFormat"),
              std::string::npos);
    EXPECT_TRUE(prompt.ends_with("\n2. Say: <sentence> | See: <shot>"));
}

TEST(Story, ScenesTravelAsJsonWithCheckedIds) {
    StoryScene scene = StoryScene::make("A fox wakes.", "A den.");
    scene.media = "/home/me/fox.mov";
    scene.withCharacter = false;
    // Compares whole scenes, so the id, the seed, the media path and a withCharacter of false must
    // all come back.
    EXPECT_EQ(sceneFromJson(toJson(scene)), scene);
    scene.media.reset();
    // An unset media leaves its key out altogether, and reading such text gives an unset media
    // again.
    EXPECT_EQ(toJson(scene).find("media"), std::string::npos);
    EXPECT_EQ(sceneFromJson(toJson(scene)), scene);
    // Each text has one thing wrong: an id that isn't a UUID and would climb out of a folder if
    // used in a path, a missing withCharacter, and an array where an object belongs. The result is
    // empty and no error is thrown.
    for (
        const char* json :
        {R"({"id": "../../x", "narration": "a", "visual": "b", "withCharacter": true, "seed": 3})",
         R"({"id": "7E0B1C52-6F3D-4C1E-9A8B-0D2E4F6A8C10", "narration": "a", "visual": "b", "seed": 3})",
         "[]"}) {
        EXPECT_FALSE(sceneFromJson(json).has_value()) << json;
    }
}

TEST(Story, TheModelIsNeededForAnySceneWithoutMedia) {
    EXPECT_FALSE(needsModel({}));
    StoryScene own = StoryScene::make("a", "b");
    own.media = "/home/me/fox.jpg";
    // One scene without media is enough to need the model, however many others bring their own; a
    // list without scenes needs none.
    EXPECT_FALSE(needsModel({own, own}));
    EXPECT_TRUE(needsModel({own, StoryScene::make("c", "d")}));
}
