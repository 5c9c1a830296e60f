#pragma once
// What the Text to Speech page shows and runs, without widgets: the text (at most 10,000
// characters), the language and voice, speed, pitch, format and the Hinglish switch, the
// readouts derived from them, and the speech job they fill.

#include "core/AppStore.h"
#include "pipelines/TextToSpeechJob.h"

#include <QString>

#include <optional>
#include <string>

namespace kestrova::ui::tools {

struct TextToSpeechModel {
    using Options = pipelines::TextToSpeechOptions;
    // The page's sliders, narrower than what the job takes.
    static constexpr double minSpeed = 0.6;
    static constexpr double maxSpeed = 1.6;
    static constexpr double minPitch = 0.75;
    static constexpr double maxPitch = 1.4;
    // The one choice that outlives the page.
    static constexpr const char* languageKey = "ttsLanguage";

    std::string language = savedLanguage();
    std::string voiceID;
    QString text;
    double speed = Options::speed.initial;
    double pitch = Options::pitch.initial;
    AudioFormat format = Options::format.initial;
    bool hinglish = Options::hinglish.initial;

    // "ttsLanguage", else the voices' language nearest this computer's locale, else "en-US".
    static std::string savedLanguage();
    void setLanguage(const std::string& code);
    // `typed` cut to its first 10,000 user-perceived characters.
    static QString limited(const QString& typed);
    static qsizetype characterCount(const QString& typed);

    bool canRun() const;
    // "25 words, about 0:10"; none while the text is empty.
    std::optional<QString> note() const;
    // "1,234 / 10,000" with the locale's grouping.
    QString counter() const;
    // What the voice picker's play button says: the text's first 160 characters.
    QString sample() const;
    static QString hinglishHelp(bool claudeWrites);

    pipelines::TextToSpeechRequest request() const;
    // Saves the text as one audio file with the choices as they are now.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
