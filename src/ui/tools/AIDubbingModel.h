#pragma once
// What the AI Dubbing page shows and runs, without widgets: the spoken and target languages,
// the voice kept valid for the target, the music and volume choices, the audio-track switch,
// and the review step's translated lines, kept between the translating run and the dubs that
// follow it.

#include "SpokenLanguageSetting.h"
#include "Translators.h"

#include "core/AppStore.h"
#include "pipelines/DubJob.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::ui::tools {

struct AIDubbingModel {
    using Options = pipelines::DubOptions;
    // The page starts at Hindi; the agent's default target is its own.
    static constexpr const char* initialTarget = "hi";
    static constexpr const char* sample = "This is how your video will sound once it's dubbed.";

    SpokenLanguageSetting spoken;
    std::string target{initialTarget};
    // A voice of the target's language, or "" when none is installed.
    std::string voiceID = fixedVoice(initialTarget, "");
    bool keepMusic = Options::keepMusic.initial;
    double original = Options::originalVolume.initial;
    bool alsoTrack = Options::alsoTrack.initial;
    bool review = true;
    // The last translating run's lines; present: the page is in review.
    std::optional<std::vector<Cue>> lines;
    // Counts resets, so lines of a run started before one are dropped.
    unsigned generation = 0;

    bool reviewing() const { return lines.has_value(); }
    QString runTitle() const;
    // A voice, and the target something here can translate into from the spoken language.
    bool canRun(const Translators& translators) const;
    std::optional<std::string> refusal(const Translators& translators) const;
    // "Off" below 1 %, else the whole percent, cut: 0.29 shows 28 %.
    static QString volumeText(double volume);
    // `voiceID` when it speaks `language`, else that language's best voice, else "".
    static std::string fixedVoice(const std::string& language, const std::string& voiceID);
    // A new target drops the lines and keeps the voice valid for it.
    void setTarget(const std::string& code);
    // The chosen files changed, or "Start over": the lines go.
    void dropLines();

    pipelines::DubRequest request(const std::filesystem::path& file) const;
    // Called on the job's thread with a translating run's lines and the generation it began in.
    using Translated = std::function<void(std::vector<Cue>, unsigned generation)>;
    // Translates for review, or dubs (from the reviewed lines when there are some), on the
    // first chosen file; nothing without a file.
    void run(ToolSession& session, Translated translated) const;
    // Takes a translating run's lines unless the page was reset since it began.
    void adopt(std::vector<Cue> translatedLines, unsigned startedIn);
};

} // namespace kestrova::ui::tools
