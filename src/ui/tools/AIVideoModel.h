#pragma once
// What the AI Video page and its scene rows show and do, without widgets: when Make Video
// may run and the note beside it, the plan button, the idea card's texts, the narration
// follow-up, the scenes summary, and every edit a scene row makes to the draft. All of it is
// a function of the draft, the model store's readiness and the voice setting; the page keeps
// nothing of its own. GUI thread only.

#include "aivideo/AIVideoDraft.h"
#include "core/AppStore.h"
#include "language/TTSEngine.h"

#include <QSize>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::ui::tools {

struct AIVideoModel {
    using Scene = AIVideo::StoryScene;
    static constexpr std::array<int, 4> lengths{15, 30, 45, 60};

    static QString runTitle() { return QStringLiteral("Make Video"); }
    // The status card shows while the video model may be needed: no scenes yet, or a scene
    // without media of its own.
    static bool showsStatusCard(const AIVideoDraft& draft);
    // Scenes, and either every scene has its own media or the model is ready.
    static bool canMake(const AIVideoDraft& draft, bool modelReady);
    // The line beside Make Video; none without scenes.
    static std::optional<QString> note(const AIVideoDraft& draft, bool modelReady);

    // Something but blanks in the idea, no plan running and a writer there.
    static bool canPlan(const AIVideoDraft& draft, bool writerAvailable);
    static QString planTitle(const AIVideoDraft& draft);
    // The help line under the character field for this many pictures.
    static QString characterHelp(size_t pictures);
    static QString lengthLabel(int seconds);
    // "6 scenes · about 31 s".
    static QString summary(const AIVideoDraft& draft);

    // The narrator's voice language: "ttsLanguage", else the language nearest this computer's.
    static std::string voiceLanguage();
    using VoiceLookup = std::function<std::optional<Voice>(std::string_view language)>;
    // After the narration language became `code`: its default voice's language goes to
    // "ttsLanguage" and the voice to the draft; with no voice, nothing changes.
    static void followNarration(AIVideoDraft& draft, const std::string& code,
                                const VoiceLookup& lookup = TTSEngine::defaultVoice);
    // Appends an empty scene for the model to make.
    static void addScene(AIVideoDraft& draft);

    // One scene row.
    enum class Source { yourMedia, shotReady, aiModel };
    static Source source(const AIVideoDraft& draft, const Scene& scene);
    static QString sourceText(Source source);
    // The scene's own media, else its made clip, else none.
    static std::optional<std::filesystem::path> shown(const AIVideoDraft& draft,
                                                      const Scene& scene);
    // A video by its name (an "mp4" in any letter case included): a click plays it.
    static bool isClip(const std::filesystem::path& file);
    static QString pictureTip(const std::optional<std::filesystem::path>& shown);
    static QString spokenText(double seconds); // "4.2 s"
    static QSize pictureSize(captions::VideoAspect aspect);
    static QSize previewSize(captions::VideoAspect aspect);

    // The position of the first scene with `id`; 0 when none has it.
    static size_t indexOf(const AIVideoDraft& draft, const std::string& id);
    // The edits of a row, by scene id; an id no scene has changes nothing.
    static void move(AIVideoDraft& draft, const std::string& id, int offset);
    // A copy with a new id right after the row's `index`, never beyond the end.
    static void duplicate(AIVideoDraft& draft, const std::string& id, size_t index);
    static void remove(AIVideoDraft& draft, const std::string& id);
    // A new seed; the made clip goes.
    static void newTake(AIVideoDraft& draft, const std::string& id);
    static void setNarration(AIVideoDraft& draft, const std::string& id, std::string text);
    // The made clip no longer fits the shot: it goes.
    static void setVisual(AIVideoDraft& draft, const std::string& id, std::string text);
    static void setWithCharacter(AIVideoDraft& draft, const std::string& id, bool with);
    // The person's own clip or photo, or none for the model again (a made clip shows again).
    static void setMedia(AIVideoDraft& draft, const std::string& id,
                         std::optional<std::filesystem::path> media);
};

} // namespace kestrova::ui::tools
