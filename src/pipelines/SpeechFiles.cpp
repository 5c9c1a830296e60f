/*
 * Turns typed text into a flat list of trimmed strings in reading order: the text is split at line
 * feeds, blank lines drop out, and a long line goes through the sentence splitter.
 */
#include "SpeechFiles.h"

#include "core/QtStrings.h"
#include "language/Text.h"

#include <QString>
#include <QStringList>

namespace kestrova::pipelines {

namespace {

constexpr int64_t kLongLine = 600;

QString trimmedOfSpaces(QString line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    // Splitting at line feeds leaves the carriage return of a Windows line ending on the line, so
    // it counts as blank too.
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
    const QString all = qstring(text);
    for (const QString& raw : all.split(u'\n')) {
        const QString line = trimmedOfSpaces(raw);
        if (line.isEmpty()) {
            continue;
        }
        // Exactly 600 characters still stay whole; 601 are split.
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

} // namespace kestrova::pipelines
