/*
 * Makes a narrated video from an idea in two stages: a planning call splits the idea into scenes,
 * then the pipeline renders them with the settings gathered here. The person's own files are
 * matched to scenes by position between the two stages, and only then is the check for a missing
 * model made. File arguments are resolved before planning starts, so a bad path is met before that
 * work is done. The plan's title and narration also go into the note returned with the result.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "aivideo/AIVideoJob.h"
#include "core/KestrovaError.h"
#include "core/Reporter.h"

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

using AIVideoToolOptions = pipelines::AIVideoOptions;

// Keeps the order of the names, which matters for media, where position picks the scene; a missing
// argument gives an empty list.
std::vector<fs::path> existingFiles(const Args& args, const ListOption& option) {
    std::vector<fs::path> files;
    for (const std::string& name : args.read(option).value_or(std::vector<std::string>{})) {
        files.push_back(Args::existing(name));
    }
    return files;
}

// Plans first; the model is looked at only once the plan says which scenes need it, and the
// picture and voice arguments are read after that.
AgentResult makeAIVideo(const Args& args, Reporter& reporter) {
    const std::string idea = args.read(AIVideoToolOptions::idea);
    const AIVideo::Style& style =
        AIVideoToolOptions::style(args.read(AIVideoToolOptions::visualStyle));
    const std::string language(args.read(AIVideoToolOptions::language));
    const std::string character = args.read(AIVideoToolOptions::character).value_or("");
    const std::vector<fs::path> media = existingFiles(args, AIVideoToolOptions::media);
    std::vector<fs::path> references = existingFiles(args, AIVideoToolOptions::characterImages);
    // Extra pictures are dropped from the end. The min matters for short lists too: resize to the
    // bare maximum would pad them with empty paths.
    references.resize(std::min(references.size(), AIVideoToolOptions::maxCharacterImages));
    std::optional<fs::path> music;
    if (const auto given = args.read(AIVideoToolOptions::music)) {
        music = Args::existing(*given);
    }
    reporter.status("Planning the scenes…");
    const int seconds = int(args.read(AIVideoToolOptions::seconds));
    AIVideo::Plan plan =
        AIVideo::plan(idea, character, style, seconds, language, reporter.context());

    pipelines::AIVideoRequest request;
    request.scenes = std::move(plan.scenes);
    // Stops at the shorter list: 2 files for 5 scenes fill scenes 1 and 2, while the third of 3
    // files for 2 scenes goes unused.
    for (size_t i = 0; i < std::min(media.size(), request.scenes.size()); ++i) {
        request.scenes[i].media = media[i];
    }
    // Has to follow the loop above, so that the check sees which scenes already have media of
    // their own.
    if (const auto missing = pipelines::missingModel(request.scenes)) {
        throw KestrovaError(*missing);
    }

    AIVideo::AssemblySettings& settings = request.settings;
    settings.look = args.read(CommonOptions::liteLook, AIVideoToolOptions::baseLook());
    // Set after the look, which would otherwise overwrite it, and before the hook below, which is
    // worked out from the finished look.
    settings.look.hookTitle = args.read(AIVideoToolOptions::hookTitle);
    settings.voiceID = args.read(CommonOptions::voice, scriptVoiceFallback(language));
    settings.aspect = args.read(AIVideoToolOptions::aspect);
    settings.quality = args.read(AIVideoToolOptions::quality);
    settings.speed = float(args.read(AIVideoToolOptions::speed));
    settings.title = plan.title;
    settings.character = character;
    settings.references = std::move(references);
    settings.style = style;
    settings.hook = AIVideoToolOptions::hook(plan.title, settings.look);
    settings.music = music;
    settings.musicLevel = AIVideoToolOptions::musicLevel;

    // Reads the scenes from the request because plan.scenes was moved from; plan.title was only
    // copied and still holds its text.
    std::string note = "Title: " + plan.title + "\nScenes:";
    for (size_t i = 0; i < request.scenes.size(); ++i) {
        note += "\n" + std::to_string(i + 1) + ". " + request.scenes[i].narration;
    }
    return AgentResult::saved(pipelines::makeAIVideo(request, reporter), note, true);
}

} // namespace

std::vector<AgentTool> aiVideoTools() {
    return {toolOf<AIVideoToolOptions>(
        "An idea to a finished narrated video whose shots are made by Kestrova's on-device AI "
        "video model (Wan 2.1): Kestrova plans the scenes, makes each shot, voices it and adds "
        "captions and music. Needs the model downloaded (Kestrova › AI Models) and takes several "
        "minutes per shot. Pass media to use the person's own clips or photos as shots instead.",
        makeAIVideo)};
}

} // namespace kestrova::agent
