/*
 * Answers which writer is chosen, where the `claude` tool is and what language codes are called.
 * The setting is read on each call, while the tool's path is kept in a global behind a mutex, so
 * usesClaude follows a changed setting but not a tool installed after the first lookup.
 */
#include "AIWriter.h"

#include "ClaudeLink.h"
#include "core/QtStrings.h"
#include "core/Settings.h"

#include <QLocale>
#include <QString>

#include <map>
#include <mutex>

namespace kestrova::AIWriter {

std::string_view rawValue(Engine engine) {
    return engine == Engine::Claude ? "claude" : "apple";
}

std::string_view title(Engine engine) {
    return engine == Engine::Claude ? "Claude (stronger, uses your Claude plan)"
                                    // No on-device model exists here to offer.
                                    : "None (tools that write stay off)";
}

Engine engine() {
    // A missing key gives an empty optional, which never equals "claude", so it means Apple.
    return Settings::stringValue(Settings::kAiWriter) == "claude" ? Engine::Claude : Engine::Apple;
}

namespace {
std::mutex g_claudeLock;
// An empty outer optional means no lookup has finished; an empty inner one means the tool was not
// found, and that answer is kept too.
std::optional<std::optional<std::filesystem::path>> g_claude; // outer: looked up yet
} // namespace

std::optional<std::filesystem::path> claude() {
    {
        const std::lock_guard lock(g_claudeLock);
        if (g_claude) {
            return *g_claude;
        }
    }
    // Not under the lock: the lookup may wait seconds for the login shell.
    auto found = ClaudeLink::locate();
    // Threads that arrive before the first result is stored each run the lookup, and the last to
    // finish sets the kept value.
    const std::lock_guard lock(g_claudeLock);
    g_claude = found;
    return found;
}

bool usesClaude() {
    // The setting is tested first, so the possibly slow lookup is skipped when Claude is not
    // chosen.
    return engine() == Engine::Claude && claude().has_value();
}

const std::set<std::string, std::less<>>& appleCannot() {
    static const std::set<std::string, std::less<>> codes{"bn", "mr", "ta", "te", "kn", "ml",
                                                          "gu", "pa", "ur", "or", "ne", "as"};
    return codes;
}

std::string_view baseCode(std::string_view code) {
    // Without a hyphen, find gives npos and substr returns the whole code. The result points into
    // the caller's text and must not outlive it.
    return code.substr(0, code.find('-'));
}

std::string name(std::string_view code) {
    static const std::map<std::string, std::string, std::less<>> names{
        {"en", "English"},
        {"hi", "Hindi"},
        {"bn", "Bengali"},
        {"mr", "Marathi"},
        {"ta", "Tamil"},
        {"te", "Telugu"},
        {"kn", "Kannada"},
        {"ml", "Malayalam"},
        {"gu", "Gujarati"},
        {"pa", "Punjabi"},
        {"ur", "Urdu"},
        {"or", "Odia"},
        {"ne", "Nepali"},
        {"es", "Spanish"},
        {"pt", "Portuguese"},
        {"fr", "French"},
        {"de", "German"},
        {"it", "Italian"},
        {"nl", "Dutch"},
        {"ja", "Japanese"},
        {"ko", "Korean"},
        {"zh-Hans", "Chinese (Simplified)"},
        {"zh-Hant", "Chinese (Traditional)"},
        {"ar", "Arabic"},
        {"ru", "Russian"},
        {"tr", "Turkish"},
        {"pl", "Polish"},
        {"id", "Indonesian"},
        {"vi", "Vietnamese"},
        {"th", "Thai"},
        {"uk", "Ukrainian"}};
    // The full code is looked up first, as "zh-Hans" and "zh-Hant" have their own names. "pt-BR"
    // has no row, so its base "pt" goes to QLocale, not back to the table.
    if (const auto row = names.find(code); row != names.end()) {
        return row->second;
    }
    const QString base = qstring(baseCode(code));
    const QLocale::Language language = QLocale::codeToLanguage(base);
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        return std::string(code);
    }
    return QLocale::languageToString(language).toStdString();
}

} // namespace kestrova::AIWriter
