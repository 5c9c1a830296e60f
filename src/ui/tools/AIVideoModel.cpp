/*
 * Holds the AI video page's rules as functions over a draft, with no state of their own. The
 * questions (can it be made, what note to show, which picture a scene has) read the draft's scenes
 * and clips. The edits find a scene by its id, change a copy of the scene list and hand the whole
 * list back with setScenes(). Changes to what a shot depicts also drop its clip, so that the shot
 * counts as not yet made.
 */
#include "AIVideoModel.h"

#include "TextToSpeechModel.h"

#include "aivideo/ShotSpeed.h"
#include "core/FileType.h"
#include "core/QtStrings.h"
#include "core/Settings.h"
#include "pipelines/ReelJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrova::ui::tools {

namespace fs = std::filesystem;

namespace {

QString shots(size_t count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" shot") : QStringLiteral(" shots"));
}

using Scenes = std::vector<AIVideo::StoryScene>;

// The position of the first scene with `id`, if any.
std::optional<size_t> position(const Scenes& scenes, const std::string& id) {
    const auto found = std::find_if(scenes.begin(), scenes.end(),
                                    [&](const auto& scene) { return scene.id == id; });
    return found == scenes.end() ? std::nullopt : std::optional(size_t(found - scenes.begin()));
}

// Applies `edit` to the first scene with `id`; false when none has it.
template <typename Edit> bool editScene(AIVideoDraft& draft, const std::string& id, Edit edit) {
    // The edit works on a copy, so the draft sees one finished change through setScenes(), and
    // none at all when the id is unknown. Callers use the result to decide whether a clip has to
    // go as well.
    Scenes scenes = draft.scenes();
    const std::optional<size_t> at = position(scenes, id);
    if (!at) {
        return false;
    }
    edit(scenes[*at]);
    draft.setScenes(std::move(scenes));
    return true;
}

} // namespace

bool AIVideoModel::showsStatusCard(const AIVideoDraft& draft) {
    return draft.scenes().empty() || AIVideo::needsModel(draft.scenes());
}

// An empty draft can't be made at all. Otherwise the model's readiness matters only if some scene
// needs it.
bool AIVideoModel::canMake(const AIVideoDraft& draft, bool modelReady) {
    if (draft.scenes().empty()) {
        return false;
    }
    return !AIVideo::needsModel(draft.scenes()) || modelReady;
}

// The order of the checks decides which note wins: a missing model comes before any count, and the
// time is given only once an estimate exists. Three shots to make without an estimate read "3
// shots to make. The first one measures this computer's speed."
std::optional<QString> AIVideoModel::note(const AIVideoDraft& draft, bool modelReady) {
    if (draft.scenes().empty()) {
        return std::nullopt;
    }
    if (AIVideo::needsModel(draft.scenes()) && !modelReady) {
        return QStringLiteral(
            "Download the video model first, or give every scene your own clip or photo.");
    }
    const size_t pending = draft.pendingModelScenes().size();
    if (pending == 0) {
        return QStringLiteral("All shots are ready: making the video takes about a minute.");
    }
    const std::optional<double> estimate = draft.estimate();
    if (!estimate) {
        return shots(pending) + QStringLiteral(" to make. The first one measures this computer's "
                                               "speed.");
    }
    return shots(pending) + QStringLiteral(" to make · about ") +
           qstring(VideoModel::duration(*estimate)) + QStringLiteral(" on this computer");
}

// An idea of only spaces counts as empty, and a plan being written blocks a second one.
bool AIVideoModel::canPlan(const AIVideoDraft& draft, bool writerAvailable) {
    return writerAvailable && !draft.planning() &&
           !QString::fromStdString(draft.idea()).trimmed().isEmpty();
}

QString AIVideoModel::planTitle(const AIVideoDraft& draft) {
    return draft.scenes().empty() ? QStringLiteral("Plan Scenes") : QStringLiteral("Plan Again");
}

QString AIVideoModel::characterHelp(size_t pictures) {
    if (pictures == 0) {
        return QStringLiteral("Add a picture of your character and the AI model keeps them "
                              "looking the same in every shot.");
    }
    return QStringLiteral("The model uses ") +
           (pictures == 1 ? QStringLiteral("this picture") : QStringLiteral("these pictures")) +
           QStringLiteral(" to keep your character the same in every shot.");
}

QString AIVideoModel::lengthLabel(int seconds) {
    return QString::number(seconds) + QStringLiteral(" s");
}

// The total is rounded to whole seconds, with halves going up: one scene of 7.5 s reads "1 scene ·
// about 8 s".
QString AIVideoModel::summary(const AIVideoDraft& draft) {
    const size_t count = draft.scenes().size();
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" scene") : QStringLiteral(" scenes")) +
           QStringLiteral(" · about ") + QString::number(std::llround(draft.totalSeconds())) +
           QStringLiteral(" s");
}

std::string AIVideoModel::voiceLanguage() {
    return TextToSpeechModel::savedLanguage();
}

// When the lookup finds no voice for the narration's language, both the saved language and the
// draft's voice stay as they were. When it does, the saved language comes from the voice itself
// and not from `code`, so the two agree.
void AIVideoModel::followNarration(AIVideoDraft& draft, const std::string& code,
                                   const VoiceLookup& lookup) {
    const std::optional<Voice> voice = lookup(pipelines::ReelOptions::voiceLanguage(code));
    if (!voice) {
        return;
    }
    Settings::setString(Settings::kTtsLanguage, voice->language);
    draft.setVoiceID(voice->identifier);
}

void AIVideoModel::addScene(AIVideoDraft& draft) {
    Scenes scenes = draft.scenes();
    scenes.push_back(AIVideo::StoryScene::make("", ""));
    draft.setScenes(std::move(scenes));
}

// The person's own media wins over a finished clip. shown() follows the same order and has to
// change along with this, or the label and the picture would disagree.
AIVideoModel::Source AIVideoModel::source(const AIVideoDraft& draft, const Scene& scene) {
    if (scene.media) {
        return Source::yourMedia;
    }
    return draft.clips().contains(scene.id) ? Source::shotReady : Source::aiModel;
}

QString AIVideoModel::sourceText(Source source) {
    switch (source) {
    case Source::yourMedia:
        return QStringLiteral("Your media");
    case Source::shotReady:
        return QStringLiteral("AI shot ready");
    case Source::aiModel:
        break;
    }
    return QStringLiteral("AI model");
}

std::optional<fs::path> AIVideoModel::shown(const AIVideoDraft& draft, const Scene& scene) {
    if (scene.media) {
        return scene.media;
    }
    if (const auto clip = draft.clips().find(scene.id); clip != draft.clips().end()) {
        return clip->second;
    }
    return std::nullopt;
}

// A file ending in mp4 counts as a clip even if isVideo() says no.
bool AIVideoModel::isClip(const fs::path& file) {
    return isVideo(file) || lowerExtension(file) == "mp4";
}

QString AIVideoModel::pictureTip(const std::optional<fs::path>& shown) {
    return shown ? QStringLiteral("Click to play")
                 : QStringLiteral("The AI model makes this shot when you press Make Video.");
}

QString AIVideoModel::spokenText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return QString::fromLatin1(text);
}

// Vertical is handled after the switch, so a value outside the named cases gets the upright size
// as well. 160 by 90 is 16:9, and 76 by 135 is 9:16 rounded to whole pixels.
QSize AIVideoModel::pictureSize(captions::VideoAspect aspect) {
    switch (aspect) {
    case captions::VideoAspect::Square:
        return {110, 110};
    case captions::VideoAspect::Wide:
        return {160, 90};
    case captions::VideoAspect::Vertical:
        break;
    }
    return {76, 135};
}

QSize AIVideoModel::previewSize(captions::VideoAspect aspect) {
    switch (aspect) {
    case captions::VideoAspect::Square:
        return {270, 270};
    case captions::VideoAspect::Wide:
        return {480, 270};
    case captions::VideoAspect::Vertical:
        break;
    }
    return {270, 480};
}

// An unknown id gives 0, the same as the first scene, so the result can't be used to test whether
// a scene exists.
size_t AIVideoModel::indexOf(const AIVideoDraft& draft, const std::string& id) {
    return position(draft.scenes(), id).value_or(0);
}

// Swaps two scenes rather than shifting those between them: moving A by 2 in A, B, C gives C, B,
// A. With an offset of 1 or -1 this is the same as a move.
void AIVideoModel::move(AIVideoDraft& draft, const std::string& id, int offset) {
    Scenes scenes = draft.scenes();
    const std::optional<size_t> from = position(scenes, id);
    if (!from) {
        return;
    }
    // The sum is signed so that moving the first scene up gives -1 and is turned away below,
    // instead of wrapping to a huge index.
    const auto to = std::ptrdiff_t(*from) + offset;
    if (to < 0 || to >= std::ssize(scenes)) {
        return;
    }
    std::swap(scenes[*from], scenes[size_t(to)]);
    draft.setScenes(std::move(scenes));
}

void AIVideoModel::duplicate(AIVideoDraft& draft, const std::string& id, size_t index) {
    Scenes scenes = draft.scenes();
    const std::optional<size_t> from = position(scenes, id);
    if (!from) {
        return;
    }
    Scene copy = scenes[*from];
    // Clips and edits go by id, so the copy needs a fresh one. It keeps the text, media and seed
    // of the scene it came from but starts without that scene's clip.
    copy.id = AIVideo::StoryScene::make("", "").id;
    // A row built for a longer list puts its copy at the end, never out of range.
    scenes.insert(scenes.begin() + std::ptrdiff_t(std::min(index + 1, scenes.size())),
                  std::move(copy));
    draft.setScenes(std::move(scenes));
}

// setScenes() is called only if something was erased, so an unknown id leaves the draft untouched.
void AIVideoModel::remove(AIVideoDraft& draft, const std::string& id) {
    Scenes scenes = draft.scenes();
    if (std::erase_if(scenes, [&](const auto& scene) { return scene.id == id; }) > 0) {
        draft.setScenes(std::move(scenes));
    }
}

// A new seed alone wouldn't bring a new shot while the old clip is still there, so the clip is
// removed too and source() falls back to the AI model, unless the scene has its own media.
void AIVideoModel::newTake(AIVideoDraft& draft, const std::string& id) {
    if (editScene(draft, id, [](Scene& scene) { scene.seed = AIVideo::randomSeed(); })) {
        draft.removeClip(id);
    }
}

// The clip stays, because the spoken text isn't part of what the shot shows.
void AIVideoModel::setNarration(AIVideoDraft& draft, const std::string& id, std::string text) {
    editScene(draft, id, [&](Scene& scene) { scene.narration = std::move(text); });
}

// The clip shows the old description, so it goes. This happens even when the new text equals the
// old, so a call without a real change still costs a finished shot.
void AIVideoModel::setVisual(AIVideoDraft& draft, const std::string& id, std::string text) {
    if (editScene(draft, id, [&](Scene& scene) { scene.visual = std::move(text); })) {
        draft.removeClip(id);
    }
}

void AIVideoModel::setWithCharacter(AIVideoDraft& draft, const std::string& id, bool with) {
    if (editScene(draft, id, [&](Scene& scene) { scene.withCharacter = with; })) {
        draft.removeClip(id);
    }
}

// The clip is kept while the person's media covers it. Passing no media uncovers it again, and the
// scene goes back to "AI shot ready" without being remade.
void AIVideoModel::setMedia(AIVideoDraft& draft, const std::string& id,
                            std::optional<fs::path> media) {
    editScene(draft, id, [&](Scene& scene) { scene.media = std::move(media); });
}

} // namespace kestrova::ui::tools
