#pragma once
// What the Text to Video and Reel Generator pages show and run, without widgets: the script
// and everything its video is made with (one shape for both pages), the Reel's idea and its
// script request, the title and hook rules, and the jobs they fill.

#include "core/AppStore.h"
#include "core/RunContext.h"
#include "language/TTSEngine.h"
#include "pipelines/ReelJob.h"
#include "pipelines/TextToVideoJob.h"

#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::ui::tools {

// The script and what its video is made with. The page keeps it; the script form edits it.
struct ScriptVideo {
    // The page's speed slider, narrower than what the job takes.
    static constexpr double minSpeed = 0.7;
    static constexpr double maxSpeed = 1.5;

    QString script;
    QString title;
    std::string voiceLanguage; // "ttsLanguage", shared with the other speaking pages
    std::string voiceID;       // "": none chosen yet
    double speed = 1;
    captions::VideoAspect aspect = captions::VideoAspect::Vertical;
    captions::VideoTheme theme;
    std::vector<std::filesystem::path> images; // background photos, in order
    captions::CaptionLook look;

    // The values of a job's default request but its speed (the option's, not the request's
    // float), the saved voice language and no text.
    static ScriptVideo from(const pipelines::TextToVideoRequest& defaults, double speed);
    // Saves "ttsLanguage" too.
    void setVoiceLanguage(const std::string& code);
    // Something but blanks and line breaks.
    bool hasScript() const;
    // The script, voice, picture and captions; no title and no hook.
    pipelines::TextToVideoRequest request() const;
};

struct TextToVideoModel {
    ScriptVideo video = ScriptVideo::from(pipelines::TextToVideoRequest{},
                                          pipelines::TextToVideoOptions::speed.initial);

    static QString runTitle() { return QStringLiteral("Make Video"); }
    bool canRun() const { return video.hasScript(); }
    // Under the look's hook switch the typed title is the hook; with no title the job has
    // the writer write one.
    std::optional<std::string> hookTitle() const;
    pipelines::TextToVideoRequest request() const;
    // Makes the video with the values as they are now.
    void run(ToolSession& session) const;
};

struct ReelGeneratorModel {
    using Options = pipelines::ReelOptions;
    static constexpr std::array<int, 4> lengths{15, 30, 45, 60};

    QString topic;
    std::string tone{Options::tones[0]};
    int seconds = int(Options::seconds.initial);
    std::string scriptLanguage = savedScriptLanguage(); // "reelLanguage"
    bool postCaption = Options::postCaption.initial;
    bool writing = false;              // a script is being written
    std::optional<QString> writeError; // the last script request's failure
    ScriptVideo video = ScriptVideo::from(Options::video(), Options::speed.initial);

    // "reelLanguage" when it is a script language, else the option's default.
    static std::string savedScriptLanguage();
    // The Language row: the name, with " (needs Claude)" where only Claude writes the
    // language and another writer is chosen.
    static QString languageLabel(const pipelines::ScriptLanguage& language, bool claudeChosen);

    using VoiceLookup = std::function<std::optional<Voice>(std::string_view language)>;
    // Saves the choice, then voices it: the best voice of its voice language becomes the
    // form's voice; with none, the voice stays.
    void setScriptLanguage(const std::string& code,
                           const VoiceLookup& lookup = TTSEngine::defaultVoice);

    QString writeTitle() const;
    bool canWrite(bool writerAvailable) const;
    // What a script request asks for, taken when the button is pressed.
    struct ScriptOrder {
        std::string topic;
        std::string tone;
        int seconds = 0;
        std::string language;
    };
    // The writer's script, or the sentence saying why there is none.
    struct Written {
        std::optional<std::string> script;
        QString error;
    };
    // Turns `writing` on and clears the last failure.
    ScriptOrder beginWriting();
    // Asks the writer; blocks, so not on the GUI thread. Throws only Cancelled.
    static Written writeScript(const ScriptOrder& order, const RunContext& context = {});
    // A script replaces the script and fills an empty title with the topic; a failure keeps
    // both and is shown.
    void finishWriting(const Written& written);

    static QString runTitle() { return QStringLiteral("Make Reel"); }
    bool canRun() const { return video.hasScript(); }
    // The title as typed, else the topic.
    QString videoTitle() const;
    // `writerAvailable`: whether a caption can be written at all, taken with the wish for one.
    pipelines::ReelRequest request(bool writerAvailable) const;
    // Makes the Reel with the values as they are now.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
