/*
 * Holds the speech page's choices and derives from them its readouts and the job's request.
 * Lengths are counted in user-perceived characters through graphemeEnd, which the cut, the count
 * and the voice sample share, so an emoji or accented letter is never split. The language is
 * written to the settings as soon as it is set; the other choices live only in the model. A run
 * works on a snapshot made by request().
 */
#include "TextToSpeechModel.h"

#include "Voices.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Strings.h"
#include "language/TTSEngine.h"

#include <QLocale>
#include <QTextBoundaryFinder>

namespace kestrova::ui::tools {

namespace {

// Where the `limit`-th user-perceived character ends (the whole text when it has fewer).
qsizetype graphemeEnd(const QString& text, qsizetype limit, qsizetype* count = nullptr) {
    // Positions are UTF-16 units while `limit` counts characters, so the finder walks one boundary
    // at a time. It returns -1 past the end, which leaves `end` at the last boundary found, or 0
    // for empty text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype end = 0;
    while (seen < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
        ++seen;
    }
    if (count != nullptr) {
        *count = seen;
    }
    return end;
}

} // namespace

std::string TextToSpeechModel::savedLanguage() {
    if (const auto saved = Settings::stringValue(languageKey); saved && !saved->empty()) {
        return *saved;
    }
    // The locale's language when voices speak it, else English.
    const std::string locale = QLocale::system().name().replace(u'_', u'-').toStdString();
    const auto languages = TTSEngine::languages();
    const auto offered = [&](auto&& matches) -> std::optional<std::string> {
        for (const auto& [code, name] : languages) {
            if (matches(code)) {
                return code;
            }
        }
        return std::nullopt;
    };
    if (auto exact = offered([&](const std::string& code) { return code == locale; })) {
        return *exact;
    }
    // A locale with no exact match takes the first offered code that shares its first two
    // characters: en-AU can settle on en-US or en-GB, whichever is listed first. The length check
    // skips one-letter names such as "C".
    if (locale.size() >= 2) {
        const std::string base = locale.substr(0, 2);
        if (auto kin = offered([&](const std::string& code) { return code.starts_with(base); })) {
            return *kin;
        }
    }
    // en-US is returned even when no voice offers it, so the result is never empty.
    return offered([](const std::string& code) { return code == "en-US"; }).value_or("en-US");
}

void TextToSpeechModel::setLanguage(const std::string& code) {
    language = code;
    Settings::setString(languageKey, code);
}

QString TextToSpeechModel::limited(const QString& typed) {
    return typed.left(graphemeEnd(typed, qsizetype(Options::maxCharacters)));
}

qsizetype TextToSpeechModel::characterCount(const QString& typed) {
    qsizetype count = 0;
    // A character takes at least one UTF-16 unit, so the text's size is a limit that never cuts
    // the count short.
    graphemeEnd(typed, typed.size(), &count);
    return count;
}

bool TextToSpeechModel::canRun() const {
    // Text of nothing but spaces or line breaks can't be run.
    return !text.trimmed().isEmpty() && AudioFormats::isUsable(format);
}

std::optional<QString> TextToSpeechModel::note() const {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const int64_t words = Strings::spacedWordCount(text.toStdString());
    // Assumes 2.5 words a second at speed 1, scaled by the speed: 150 words at 1.2 come to 150 /
    // 2.5 / 1.2 = 50 seconds. The speed must not be zero.
    return QStringLiteral("%1 words, about %2")
        .arg(words)
        .arg(QString::fromStdString(Format::time(double(words) / 2.5 / speed)));
}

QString TextToSpeechModel::counter() const {
    return QLocale().toString(characterCount(text)) + QStringLiteral(" / ") +
           QLocale().toString(qlonglong(Options::maxCharacters));
}

QString TextToSpeechModel::sample() const {
    return text.isEmpty() ? VoiceChooser::defaultSample() : text.left(graphemeEnd(text, 160));
}

QString TextToSpeechModel::hinglishHelp(bool claudeWrites) {
    return claudeWrites ? QStringLiteral("Claude writes it in Hindi script first, so the Hindi "
                                         "voice says it naturally.")
                        : QStringLiteral("The Hindi voice reads it as typed. With Claude as the "
                                         "AI writer (Settings) it sounds more natural.");
}

pipelines::TextToSpeechRequest TextToSpeechModel::request() const {
    pipelines::TextToSpeechRequest request;
    request.text = text.toStdString();
    // An empty id means no voice was picked and is passed on as no value.
    request.voiceID = voiceID.empty() ? std::nullopt : std::optional<std::string>(voiceID);
    request.speed = static_cast<float>(speed);
    request.pitch = static_cast<float>(pitch);
    request.format = format;
    request.hinglish = hinglish;
    return request;
}

void TextToSpeechModel::run(ToolSession& session) const {
    // The request is built now and moved into the job by value, so edits made while it runs don't
    // reach it. The list of input files is empty because the text is the only input.
    session.job().start({}, [request = request()](Reporter& reporter) {
        return pipelines::textToSpeech(request, reporter);
    });
}

} // namespace kestrova::ui::tools
