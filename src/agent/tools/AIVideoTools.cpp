#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/ToolFamilies.h"
#include "aivideo/AIVideoJob.h"
#include "core/KestrovaError.h"
#include "core/Reporter.h"

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

using Options = ToolJobs::AIVideoOptions;

std::vector<fs::path> existingFiles(const Args& args, const std::string& key) {
    std::vector<fs::path> files;
    for (const std::string& name : args.strings(key).value_or(std::vector<std::string>{})) {
        files.push_back(Args::existing(name));
    }
    return files;
}

// Plans first; the model is looked at only once the plan says which scenes need it, and the
// picture and voice arguments are read after that.
AgentResult makeAIVideo(const Args& args, Reporter& reporter) {
    const std::string idea = args.text("idea");
    const AIVideo::Style& style = Options::style(args.read(Options::visualStyle));
    const std::string language(args.read(Options::language));
    const std::string character = args.string("character").value_or("");
    const std::vector<fs::path> media = existingFiles(args, "media");
    std::vector<fs::path> references = existingFiles(args, "character_images");
    references.resize(std::min(references.size(), Options::maxCharacterImages));
    std::optional<fs::path> music;
    if (const auto given = args.string("music")) {
        music = Args::existing(*given);
    }
    reporter.status("Planning the scenes…");
    const int seconds = int(args.read(Options::seconds));
    AIVideo::Plan plan =
        AIVideo::plan(idea, character, style, seconds, language, reporter.context());

    ToolJobs::AIVideoRequest request;
    request.scenes = std::move(plan.scenes);
    for (size_t i = 0; i < std::min(media.size(), request.scenes.size()); ++i) {
        request.scenes[i].media = media[i];
    }
    if (const auto missing = ToolJobs::missingModel(request.scenes)) {
        throw KestrovaError(*missing);
    }

    AIVideo::AssemblySettings& settings = request.settings;
    settings.look = look(args, Options::baseLook());
    settings.look.hookTitle = args.read(Options::hookTitle);
    settings.voiceID = voice(args, scriptVoiceFallback(language));
    settings.aspect = args.read(Options::aspect);
    settings.quality = args.read(Options::quality);
    settings.speed = float(args.read(Options::speed));
    settings.title = plan.title;
    settings.character = character;
    settings.references = std::move(references);
    settings.style = style;
    settings.hook = Options::hook(plan.title, settings.look);
    settings.music = music;
    settings.musicLevel = Options::musicLevel;

    std::string note = "Title: " + plan.title + "\nScenes:";
    for (size_t i = 0; i < request.scenes.size(); ++i) {
        note += "\n" + std::to_string(i + 1) + ". " + request.scenes[i].narration;
    }
    return AgentResult::saved(ToolJobs::makeAIVideo(request, reporter), note, true);
}

} // namespace

std::vector<AgentTool> aiVideoTools() {
    nlohmann::json properties =
        S::props(Options::visualStyle, Options::seconds, Options::language, Options::quality,
                 Options::hookTitle, Options::speed, Options::aspect);
    properties["idea"] = S::string("What the video is about, in the person's words.");
    properties["character"] = S::string("The main character's look, if the person described one.");
    properties["character_images"] =
        S::strings("Pictures of the main character (up to 3) so every shot keeps them the same.");
    properties["media"] = S::strings("The person's own clips or photos to use as shots, in scene "
                                     "order. Scenes without one are made by the model.");
    properties["music"] =
        S::string("A music file to play under the narration (it dips while the narrator speaks).");
    properties["voice"] = S::string("Voice identifier or name.");
    properties["voice_language"] = S::string("Or just a language for the voice.");
    return {
        {.name = "make_ai_video",
         .title = "Make an AI video",
         .description =
             "An idea to a finished narrated video whose shots are made by Kestrova's "
             "on-device AI video model (Wan 2.1): Kestrova plans the scenes, makes each shot, "
             "voices it and adds captions and "
             "music. Needs the model downloaded (Kestrova › AI Models) and takes several "
             "minutes per shot. Pass media to use the person's own clips or photos as shots "
             "instead.",
         .properties = withLiteLook(properties),
         .required = {"idea"},
         .readOnly = false,
         .run = makeAIVideo},
    };
}

} // namespace kestrova::agent
