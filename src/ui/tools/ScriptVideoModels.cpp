/*
 * Holds the values behind two tools that make a video from a script and turns them into pipeline
 * requests. ScriptVideo keeps the part both share; each tool's request() starts from it and adds
 * the title and what else it needs. A reel's script can be written first: beginWriting() raises a
 * flag and copies the inputs, writeScript() works from that copy alone, and finishWriting() stores
 * the result and lowers the flag. Each run() builds its request before the job starts, so later
 * edits don't touch a running job.
 */
#include "ScriptVideoModels.h"

#include "TextToSpeechModel.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/QtStrings.h"
#include "core/Settings.h"
#include "pipelines/ReelScript.h"

#include <algorithm>

namespace kestrova::ui::tools {

// The language comes from the settings, not from the defaults; title, script, voice and images
// keep their initial values.
ScriptVideo ScriptVideo::from(const pipelines::TextToVideoRequest& defaults, double speed) {
    ScriptVideo video;
    video.voiceLanguage = TextToSpeechModel::savedLanguage();
    video.speed = speed;
    video.aspect = defaults.aspect;
    video.theme = defaults.theme;
    video.look = defaults.look;
    return video;
}

// Use this instead of assigning voiceLanguage, or the choice won't be stored in the settings.
void ScriptVideo::setVoiceLanguage(const std::string& code) {
    voiceLanguage = code;
    Settings::setString(Settings::kTtsLanguage, code);
}

bool ScriptVideo::hasScript() const {
    // A script of nothing but spaces and line breaks counts as none, though request() passes the
    // text on untrimmed.
    return !script.trimmed().isEmpty();
}

// Sets neither title nor hook title; each tool adds them by its own rule.
pipelines::TextToVideoRequest ScriptVideo::request() const {
    pipelines::TextToVideoRequest request;
    request.script = script.toStdString();
    // An empty id means that no voice was chosen, which the request expresses as no value.
    request.voiceID = voiceID.empty() ? std::nullopt : std::optional(voiceID);
    request.speed = float(speed);
    request.aspect = aspect;
    request.theme = theme;
    request.images = images;
    request.look = look;
    return request;
}

std::optional<std::string> TextToVideoModel::hookTitle() const {
    // Needs both the look's switch and a title; without a title there is no hook, whereas a reel
    // falls back on its topic.
    if (!video.look.hookTitle || video.title.isEmpty()) {
        return std::nullopt;
    }
    return video.title.toStdString();
}

pipelines::TextToVideoRequest TextToVideoModel::request() const {
    pipelines::TextToVideoRequest request = video.request();
    request.title = video.title.toStdString();
    request.hookTitle = hookTitle();
    return request;
}

void TextToVideoModel::run(ToolSession& session) const {
    // The capture builds the request right here, and the job keeps that copy instead of a pointer
    // to the model.
    session.job().start({}, [request = request()](Reporter& reporter) {
        return pipelines::textToVideo(request, reporter);
    });
}

std::string ReelGeneratorModel::savedScriptLanguage() {
    const auto saved = Settings::stringValue(Settings::kReelLanguage);
    const auto& languages = pipelines::kScriptLanguages;
    // A stored code counts only if it is still among the script languages; otherwise, or with
    // nothing stored, the option's initial value is used.
    if (saved && std::ranges::any_of(
                     languages, [&](const auto& language) { return language.code == *saved; })) {
        return *saved;
    }
    return std::string(Options::language.initial);
}

QString ReelGeneratorModel::languageLabel(const pipelines::ScriptLanguage& language,
                                          bool claudeChosen) {
    QString label = qstring(language.name);
    // The note appears only if both fail: the other writer isn't chosen and the on-device list
    // lacks this language.
    if (!claudeChosen && !pipelines::onDeviceScriptLanguages().contains(language.code)) {
        label += QStringLiteral(" (needs Claude)");
    }
    return label;
}

void ReelGeneratorModel::setScriptLanguage(const std::string& code, const VoiceLookup& lookup) {
    scriptLanguage = code;
    Settings::setString(Settings::kReelLanguage, code);
    // If the lookup finds no voice, the video keeps its language and voice. Otherwise both are
    // taken from the voice found, so they match each other.
    if (const std::optional<Voice> voice = lookup(Options::voiceLanguage(code))) {
        video.setVoiceLanguage(voice->language);
        video.voiceID = voice->identifier;
    }
}

QString ReelGeneratorModel::writeTitle() const {
    return video.script.isEmpty() ? QStringLiteral("Write Script")
                                  : QStringLiteral("Write Another");
}

bool ReelGeneratorModel::canWrite(bool writerAvailable) const {
    // The flag admits one order at a time: a second is refused until finishWriting().
    return writerAvailable && !writing && !topic.trimmed().isEmpty();
}

ReelGeneratorModel::ScriptOrder ReelGeneratorModel::beginWriting() {
    writing = true;
    writeError.reset();
    // Copies the inputs, so edits made during the writing don't change the order.
    return {topic.toStdString(), tone, seconds, scriptLanguage};
}

// Uses no member of the model. Failures come back as text in place of a script, but a cancel
// leaves as an exception, so the caller then has no result to pass to finishWriting() and the flag
// is still up.
ReelGeneratorModel::Written ReelGeneratorModel::writeScript(const ScriptOrder& order,
                                                            const RunContext& context) {
    try {
        return {
            pipelines::reelScript(order.topic, order.tone, order.seconds, order.language, context),
            {}};
    } catch (const KestrovaError& error) {
        // This message is shown to the user as it is; the handler below logs the details and shows
        // a general sentence.
        return {std::nullopt, QString::fromStdString(error.message())};
    } catch (const std::exception& error) {
        // Cancelled is no std::exception and passes.
        Log::warning(std::string("reel script: ") + error.what());
        return {std::nullopt, QStringLiteral("The script could not be written. Try again.")};
    }
}

void ReelGeneratorModel::finishWriting(const Written& written) {
    writing = false;
    // A failure leaves the present script and title untouched.
    if (!written.script) {
        writeError = written.error;
        return;
    }
    video.script = QString::fromStdString(*written.script);
    // Only an empty title is filled in; one that the user typed survives each new script.
    if (video.title.isEmpty()) {
        video.title = topic;
    }
}

QString ReelGeneratorModel::videoTitle() const {
    return video.title.isEmpty() ? topic : video.title;
}

pipelines::ReelRequest ReelGeneratorModel::request(bool writerAvailable) const {
    pipelines::ReelRequest request;
    request.topic = topic.toStdString();
    request.script = video.script.toStdString();
    request.tone = tone;
    request.seconds = seconds;
    request.language = scriptLanguage;
    // A post caption needs the writer too, so the wish is dropped when none is available.
    request.postCaption = postCaption && writerAvailable;
    request.video = video.request();
    request.video.title = videoTitle().toStdString();
    if (video.look.hookTitle) {
        // Takes the title with its fallback: with an empty title and the topic "Tea", the hook
        // reads "Tea".
        request.video.hookTitle = request.video.title;
    }
    return request;
}

void ReelGeneratorModel::run(ToolSession& session) const {
    // Availability is asked once, at the start; the job doesn't look again.
    session.job().start({}, [request = request(LLM::isAvailable())](Reporter& reporter) {
        return pipelines::makeReel(request, reporter).files;
    });
}

} // namespace kestrova::ui::tools
