/*
 * Turns stored settings into the values and texts a settings view shows, and writes some choices
 * back. Nothing is cached, so a caller must call readSaving() again after chooseOutputFolder() or
 * resetOutputFolder(). The agent texts quote the same path in two ways: claudeCommandLine() for a
 * shell through shellWord(), mcpEntry() for JSON through jsonString(). chooseWriter() may finish
 * after it has returned, when its prompts answer later.
 */
#include "SettingsModel.h"

#include "updater/Release.h"

#include "core/Output.h"
#include "core/Process.h"
#include "core/QtStrings.h"
#include "core/Settings.h"
#include "language/AIWriter.h"
#include "language/ClaudeLink.h"
#include "media/FFmpegProgram.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace kestrova::app {

QString homeDisplay(const QString& path, const QString& home) {
    QString root = home;
    // "/home/bob/" is compared as "/home/bob"; the size test stops "/" from becoming empty.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    // With an empty root every absolute path would match the prefix test below, and "/x" would
    // turn into "~/x".
    if (root.isEmpty() || root == QLatin1String("/")) {
        return path;
    }
    if (path == root) {
        return QStringLiteral("~");
    }
    // Only a whole leading folder: /home/bob must not match /home/bobby.
    if (path.startsWith(root + QLatin1Char('/'))) {
        // The cut keeps the slash: "/home/bob/x" without its first 9 characters is "/x", which
        // gives "~/x".
        return QLatin1Char('~') + path.mid(root.size());
    }
    return path;
}

SavingSettings readSaving() {
    SavingSettings saving;
    saving.nextToOriginal = Prefs::saveNextToOriginal();
    saving.folder =
        homeDisplay(QString::fromStdString(Prefs::outputFolderURL().string()), QDir::homePath());
    // Looks at the stored text, not the resolved folder, so choosing the folder that is also the
    // default still counts as chosen.
    saving.hasChosenFolder = !Settings::stringOrDefault(Settings::kOutputFolder).empty();
    saving.revealWhenDone = Prefs::revealWhenDone();
    saving.autoCheckUpdates = Settings::boolValue(Settings::kAutoCheckUpdates);
    return saving;
}

void chooseOutputFolder(const std::filesystem::path& folder) {
    Settings::setString(Settings::kOutputFolder, folder.string());
}

void resetOutputFolder() {
    Settings::setString(Settings::kOutputFolder, "");
}

// A version set on the running application wins over the built-in one. KESTROVA_VERSION must be a
// string literal for QStringLiteral; an empty one yields no value, and aboutText() then says
// "dev".
std::optional<QString> shortVersion() {
    if (QCoreApplication::instance() && !QCoreApplication::applicationVersion().isEmpty()) {
        return QCoreApplication::applicationVersion();
    }
    const QString built = QStringLiteral(KESTROVA_VERSION);
    return built.isEmpty() ? std::nullopt : std::optional(built);
}

QString aboutText() {
    return QStringLiteral("Kestrova %1. The editing runs on your computer; Kestrova uploads "
                          "nothing itself.")
        .arg(shortVersion().value_or(QStringLiteral("dev")));
}

QString versionLine() {
    return QStringLiteral("Version ") + QString::fromStdString(updater::currentVersion());
}

ExtraFormats extraFormats(const std::optional<std::filesystem::path>& ffmpeg) {
    // Kestrova reads MKV, WebM, AVI and writes MP3 itself; ffmpeg only converts the rest.
    if (ffmpeg) {
        return {true, QStringLiteral("ffmpeg found at %1. Files Kestrova can't open itself are "
                                     "converted with it.")
                          .arg(QString::fromStdString(ffmpeg->string()))};
    }
    return {false, QStringLiteral("Kestrova works without anything else installed. To also "
                                  "open the rare files Kestrova can't read itself, install "
                                  "ffmpeg with your package manager: ") +
                       qstring(FFmpegProgram::kInstallCommand)};
}

std::filesystem::path executablePath() {
    return Process::kestrovaCommand().value_or("/usr/bin/kestrova");
}

std::string shellWord(const std::string& text) {
    // Spaces, quotes, "$", "~" and backslashes are not in the list, so "/opt/my app" is quoted. So
    // is any non-ASCII text.
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
    };
    // A leading "-" would read as an option, "=" first as an assignment in some shells.
    if (!text.empty() && text.front() != '-' && text.front() != '=' &&
        std::all_of(text.begin(), text.end(), plain)) {
        return text;
    }
    return ClaudeLink::shellQuoted(text);
}

std::string claudeCommandLine(const std::filesystem::path& executable) {
    // The "--" ends the options meant for claude, so "--mcp" goes to the executable.
    return "claude mcp add --scope user kestrova -- " + shellWord(executable.string()) + " --mcp";
}

std::string jsonString(const std::string& text) {
    // By default dump() throws on invalid UTF-8, and a Linux path may hold any bytes; the replace
    // handler avoids that.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string mcpEntry(const std::filesystem::path& executable) {
    // Gives one name and value without outer braces, so it is valid JSON only inside an object.
    return "\"kestrova\": { \"command\": " + jsonString(executable.string()) +
           ", \"args\": [\"--mcp\"] }";
}

void chooseWriter(const std::string& chosen, const WriterPrompts& prompts) {
    const std::string claude(AIWriter::rawValue(AIWriter::Engine::Claude));
    // Choosing "claude" when it is already stored takes this short way too, so the user isn't
    // asked again.
    if (chosen != claude || Settings::stringOrDefault(Settings::kAiWriter) == claude) {
        Settings::setString(Settings::kAiWriter, chosen);
        return;
    }
    // The prompts and the name are captured by value, since the answer may arrive after this
    // function's locals are gone.
    prompts.findClaude([prompts, claude](std::optional<std::filesystem::path> tool) {
        if (!tool) {
            prompts.notInstalled();
            return;
        }
        if (prompts.confirmClaude()) {
            Settings::setBool(Settings::kClaudeConsent, true);
            Settings::setString(Settings::kAiWriter, claude);
        }
    });
}

} // namespace kestrova::app
