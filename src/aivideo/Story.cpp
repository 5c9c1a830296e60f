/*
 * Plans a narrated video as a list of scenes and converts scenes to and from JSON. plan() sizes
 * the story with sceneCount, builds a prompt whose example fixes the answer's format, asks the
 * language model up to twice and lets parsePlan read the reply leniently. StoryScene::make gives
 * each kept pair of sentence and shot an id and a seed. shotPrompt turns a scene's visual into the
 * text of its shot, and needsModel tells whether some scene has no media.
 */
#include "Story.h"

#include "ShotJob.h"

#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Strings.h"
#include "language/AIWriter.h"
#include "language/Text.h"
#include "pipelines/ReelScript.h"

#include <QRegularExpression>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>

namespace kestrova::AIVideo {
namespace {

constexpr std::string_view kInstructions = "You plan short narrated videos made of separate "
                                           "camera shots. Follow the requested format exactly. "
                                           "No Markdown, no extra commentary.";

// Marks the writer puts around titles, sentences and shots.
constexpr std::string_view kMarks = " \t|*\"\u201C\u201D";

std::string trimmedMarks(std::string_view text) {
    return Text::trimmedOf(text, kMarks);
}

// Returns text to append right after a sentence, hence the leading space. English needs no
// addition; for other languages the See lines stay English, as planPrompt asks.
std::string languageSentence(std::string_view language) {
    if (language == "en") {
        return "";
    }
    if (language == "hi-Latn") {
        return " Write the Title and the Say lines in Hinglish (everyday Hindi in English "
               "letters); write See lines in English.";
    }
    return " Write the Title and the Say lines in " + AIWriter::name(language) +
           ", in its usual script; write See lines in English.";
}

std::string planPrompt(std::string_view idea, std::string_view character, const Style& style,
                       int seconds, int count, std::string_view language) {
    const std::string who = Strings::trimmed(character);
    std::string prompt = "Plan a " + std::to_string(seconds) +
                         "-second narrated video about: " + std::string(idea) + "\n";
    if (!who.empty()) {
        prompt += "Main character: " + who + ". Keep them the same in every shot they appear in.\n";
    }
    prompt += "Write a short title, then exactly " + std::to_string(count) +
              " scenes. Each scene is one continuous shot of about 4.5 seconds:\n"
              "- Say: one full sentence the narrator speaks, 10 to 14 words, vivid and specific. "
              "Together the sentences tell one story: the first line is a hook that makes people "
              "keep watching, each line moves the story forward, and the last line gives a "
              "satisfying ending.\n"
              "- See: what the camera shows during that sentence, in English, in one sentence: "
              "the subject, what it does, and where. Describe movement. No text, captions or "
              "logos on screen.";
    if (!who.empty()) {
        prompt += " When the main character is in the shot, describe them by appearance.";
    }
    prompt += "\nStyle of the shots: " + Strings::asciiLower(style.id) + ".";
    prompt += languageSentence(language);
    // parsePlan looks for these labels, "Title:", "Say:" and "See:", so the two must change
    // together or the reply goes unread.
    prompt += "\n\nFormat, one scene per line, like this example:\n"
              "Title: The Night the Lighthouse Went Dark\n"
              "1. Say: Nobody on the island expected the old lighthouse to go dark that night. | "
              "See: A tall white lighthouse on a rocky cliff at dusk, its beam flickering and "
              "dying as waves crash below.\n"
              "2. Say: <sentence> | See: <shot>";
    return prompt;
}

} // namespace

// From 1 to 999999, both included. One generator per thread means no lock is needed.
int64_t randomSeed() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(1, 999999)(generator);
}

// Each call makes a new id, so two scenes with the same words stay separate.
StoryScene StoryScene::make(std::string narration, std::string visual) {
    StoryScene scene;
    scene.id = Output::newUUID();
    scene.narration = std::move(narration);
    scene.visual = std::move(visual);
    scene.seed = randomSeed();
    return scene;
}

std::string toJson(const StoryScene& scene) {
    nlohmann::json json{{"id", scene.id},
                        {"narration", scene.narration},
                        {"visual", scene.visual},
                        {"withCharacter", scene.withCharacter},
                        {"seed", scene.seed}};
    // Left out when there is none; sceneFromJson reads a missing or null media as none.
    if (scene.media) {
        json["media"] = scene.media->string();
    }
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<StoryScene> sceneFromJson(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    // Points into `json`, or is null when the key is absent or not a string, so one test below
    // covers both cases.
    const auto string = [&](const char* key) -> const nlohmann::json* {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? &*found : nullptr;
    };
    const auto* id = string("id");
    const auto* narration = string("narration");
    const auto* visual = string("visual");
    const auto withCharacter = json.find("withCharacter");
    const auto seed = json.find("seed");
    // A scene is taken whole or not at all: a seed written as 7.0 or an id that isn't a UUID
    // refuses it. The id matters because it names the shot's frame folder.
    if (!id || !narration || !visual || withCharacter == json.end() ||
        !withCharacter->is_boolean() || seed == json.end() || !seed->is_number_integer() ||
        !VideoModel::isSceneId(id->get<std::string>())) {
        return std::nullopt;
    }
    StoryScene scene;
    scene.id = id->get<std::string>();
    scene.narration = narration->get<std::string>();
    scene.visual = visual->get<std::string>();
    scene.withCharacter = withCharacter->get<bool>();
    scene.seed = seed->get<int64_t>();
    // Media may be absent, but a value of the wrong type refuses the scene instead of passing as
    // none.
    if (const auto media = json.find("media"); media != json.end() && !media->is_null()) {
        if (!media->is_string()) {
            return std::nullopt;
        }
        scene.media = std::filesystem::path(media->get<std::string>());
    }
    return scene;
}

// Rounds to the nearest count at 4.5 s a scene, with a floor of 3: 30 s gives 6.67 and so 7, while
// 10 s gives 2 and so 3.
int sceneCount(int seconds) {
    return std::max(3, int(std::lround(double(seconds) / 4.5)));
}

std::string shotPrompt(std::string_view visual, std::string_view character, const Style& style,
                       bool withCharacter) {
    std::vector<std::string> parts;
    // The end dot goes because the parts are joined with ". ", which would double it.
    parts.push_back(Text::trimmedOf(Strings::trimmed(visual), "."));
    const std::string who = Strings::trimmed(character);
    // The character is added only when the visual doesn't already contain it, ASCII letter case
    // ignored. "A cat runs." with "Mia" gives "A cat runs. The main character is Mia", followed by
    // the style tags.
    if (withCharacter && !who.empty() &&
        Strings::asciiLower(visual).find(Strings::asciiLower(who)) == std::string::npos) {
        parts.push_back("The main character is " + who);
    }
    parts.emplace_back(style.tags);
    std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    return Strings::joined(parts, ". ");
}

// Accepts Say and See on one line or on two. `pending` holds a Say whose See hasn't come: "Say: A"
// then "See: B" gives the pair (A, B), while "Say: A" then "Say: C" stores A with an empty shot
// and waits with C. Lines with neither label are skipped.
ParsedPlan parsePlan(std::string_view answer) {
    static const QRegularExpression marker(
        QStringLiteral(R"(^(scene\s*)?\d+\s*[.):-]\s*|^[-•]\s*)"),
        QRegularExpression::CaseInsensitiveOption);
    ParsedPlan plan;
    std::optional<std::string> pending;
    size_t start = 0;
    // After the last line `start` is one past the size, which ends the loop. A "\r\n" yields an
    // extra empty line that is skipped below.
    while (start <= answer.size()) {
        const size_t end = std::min(answer.find_first_of("\r\n", start), answer.size());
        std::string line(answer.substr(start, end - start));
        start = end + 1;
        // Bold marks go first, since "**1.** Say:" wouldn't match the marker and "**Title:**"
        // wouldn't start with its label.
        for (size_t bold; (bold = line.find("**")) != std::string::npos;) {
            line.erase(bold, 2);
        }
        line = Strings::trimmed(line, Strings::kBlanks);
        // The marker is cut from a QString because capturedLength counts UTF-16 units: "•" is one
        // unit but three bytes in UTF-8.
        const QString text = QString::fromStdString(line);
        if (const auto match = marker.match(text); match.hasMatch()) {
            line = text.mid(match.capturedLength()).toStdString();
        }
        if (line.empty()) {
            continue;
        }
        // Labels are found in the lower-cased copy but cut from `line`, so lowering must keep
        // every byte's position.
        const std::string lower = Strings::asciiLower(line);
        if (lower.starts_with("title:")) {
            plan.title = trimmedMarks(std::string_view(line).substr(6));
            continue;
        }
        const size_t say = lower.find("say:");
        const size_t see = lower.find("see:");
        const auto after = [&](size_t at) {
            return trimmedMarks(std::string_view(line).substr(at + 4));
        };
        if (say == std::string::npos && see == std::string::npos) {
            continue;
        }
        // A See with no waiting Say has no sentence to belong to and is dropped.
        if (say == std::string::npos) {
            if (pending) {
                plan.scenes.emplace_back(*pending, after(see));
                pending.reset();
            }
            continue;
        }
        if (see == std::string::npos) {
            if (pending) {
                plan.scenes.emplace_back(*pending, "");
            }
            pending = after(say);
            continue;
        }
        // A See before its Say is refused, which also keeps the length below from wrapping under
        // zero.
        if (see < say + 4) {
            continue;
        }
        // For "Say: It rains. | See: A wet road." `say` is 0 and `see` is 17, so 13 characters are
        // cut and trimmed to "It rains."
        plan.scenes.emplace_back(
            trimmedMarks(std::string_view(line).substr(say + 4, see - say - 4)), after(see));
        pending.reset();
    }
    if (pending) {
        plan.scenes.emplace_back(*pending, "");
    }
    // A scene without a sentence has nothing to narrate; one without a shot stays, and plan() uses
    // its sentence as the visual.
    std::erase_if(plan.scenes, [](const auto& scene) { return scene.first.empty(); });
    return plan;
}

Plan plan(std::string_view idea, std::string_view character, const Style& style, int seconds,
          std::string_view language, const RunContext& context, LLM::OnDeviceModel& model) {
    // Refused before the model is asked, so an unsupported language doesn't cost a run.
    if (language != "en" && !AIWriter::usesClaude() &&
        !pipelines::onDeviceScriptLanguages().contains(language)) {
        throw KestrovaError("The on-device model can't write " +
                            AIWriter::name(language == "hi-Latn" ? "hi" : language) + " yet. " +
                            std::string(AIWriter::kNeedsClaudeMessage));
    }
    const int count = sceneCount(seconds);
    const std::string prompt = planPrompt(idea, character, style, seconds, count, language);
    ParsedPlan best;
    for (const double temperature : {0.7, 0.9}) {
        const ParsedPlan parsed =
            parsePlan(LLM::ask(prompt, std::string(kInstructions), temperature, context, model));
        // Only a longer plan replaces the best one, so a tie keeps the first answer.
        if (parsed.scenes.size() > best.scenes.size()) {
            best = parsed;
        }
        // One scene short is enough: with 7 wanted, 6 end the loop. Fewer lead to a second try at
        // the higher temperature.
        if (int(parsed.scenes.size()) >= count - 1) {
            break;
        }
    }
    // When both tries fall short, the longer plan is still used if it has at least 2 scenes.
    if (best.scenes.size() < 2) {
        throw KestrovaError("The AI writer didn't plan the scenes properly. Press Plan Scenes "
                            "again, or describe the idea in a little more detail.");
    }
    Plan result;
    // Extra scenes are kept up to two over the count: at most 9 when 7 were wanted.
    const size_t kept = std::min(best.scenes.size(), size_t(count + 2));
    for (size_t i = 0; i < kept; ++i) {
        const auto& [sentence, shot] = best.scenes[i];
        result.scenes.push_back(StoryScene::make(sentence, shot.empty() ? sentence : shot));
    }
    result.title = best.title.empty() ? Text::firstCharacters(idea, 60) : best.title;
    return result;
}

// False for an empty list, since any_of then finds nothing.
bool needsModel(const std::vector<StoryScene>& scenes) {
    return std::any_of(scenes.begin(), scenes.end(),
                       [](const StoryScene& scene) { return !scene.media; });
}

} // namespace kestrova::AIVideo
