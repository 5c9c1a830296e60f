#include "SpeechFiles.h"

#include "core/Output.h"
#include "core/Reporter.h"
#include "language/AIWriter.h"
#include "language/ClaudeWriter.h"
#include "language/TTSEngine.h"
#include "language/Text.h"
#include "media/audio/AudioEngine.h"

#include <QString>
#include <QStringList>

namespace kestrova::AIPipelines {

namespace {

constexpr int64_t kLongLine = 600;
constexpr double kPieceGap = 0.35;
constexpr int kBitRate = 192'000;

QString trimmedOfSpaces(QString line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; };
    while (begin < end && isBlank(line[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(line[end - 1])) {
        --end;
    }
    return line.mid(begin, end - begin);
}

} // namespace

std::vector<std::string> speechPieces(std::string_view text) {
    std::vector<std::string> pieces;
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const QString& raw : all.split(u'\n')) {
        const QString line = trimmedOfSpaces(raw);
        if (line.isEmpty()) {
            continue;
        }
        if (Text::characterCount(line.toStdString()) <= kLongLine) {
            pieces.push_back(line.toStdString());
            continue;
        }
        for (std::string& sentence : Text::sentences(line.toStdString())) {
            pieces.push_back(std::move(sentence));
        }
    }
    return pieces;
}

std::vector<std::filesystem::path> textToSpeech(std::string_view text,
                                                const std::optional<std::string>& voiceID,
                                                float speed, float pitch, AudioFormat format,
                                                bool hinglish, Reporter& reporter) {
    std::optional<Voice> voice = voiceID ? TTSEngine::voice(*voiceID) : std::nullopt;
    std::vector<std::string> pieces = speechPieces(text);
    if (hinglish) {
        if (!voice || !voice->language.starts_with("hi")) {
            voice = TTSEngine::defaultVoice("hi");
        }
        // A Hindi voice reads Devanagari far better than Hindi typed in English letters.
        if (AIWriter::usesClaude() && !pieces.empty()) {
            reporter.status("Writing it in Hindi script (Claude)…");
            pieces = ClaudeWriter::nativeScript(pieces, "hi", reporter.context());
        }
    }
    reporter.status("Speaking…");
    const SpokenTrack track = TTSEngine::synthesize(pieces, voice, speed, pitch, kPieceGap,
                                                    Reporter::slice(reporter, 0, 0.75).get());
    reporter.checkCancelled();

    // The name comes from the text as typed, before any trimming.
    const auto file = Output::url(Text::firstCharacters(text, 40), AudioFormats::rawValue(format),
                                  reporter.context());
    // Encoding a long track takes seconds: it moves the bar and answers a cancel too.
    AudioEngine::writePCM({track.samples}, track.rate, file, format, kBitRate,
                          [&reporter](double written) {
                              reporter.checkCancelled();
                              reporter.progress(0.75 + 0.25 * written);
                          });
    return {file};
}

} // namespace kestrova::AIPipelines
