#pragma once
// What the settings window shows and stores, without widgets: the saving choices read from
// the settings, the folder written with "~", the version and ffmpeg lines, the agent
// connection texts and the AI-writer choice. GUI thread only (the choice's dialogs).

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::app {

// `path` with a leading `home` folder written "~" ("/home/bob" → "~", "/home/bob/x" →
// "~/x"); any other path, "/home/bobby/x" included, unchanged. A home of "/" or "" changes
// nothing.
QString homeDisplay(const QString& path, const QString& home);

struct SavingSettings {
    bool nextToOriginal = false;
    QString folder;               // the output folder, home written "~"
    bool hasChosenFolder = false; // "Reset" is offered
    bool revealWhenDone = false;
    bool autoCheckUpdates = true;
};
// The stored values, each key's default where it is missing.
SavingSettings readSaving();
// Stores the chosen folder's path as it is; nothing is created or tested.
void chooseOutputFolder(const std::filesystem::path& folder);
// Stores the empty text: the default folder applies again and the key stays.
void resetOutputFolder();

// The program's version when it has one.
std::optional<QString> shortVersion();
QString aboutText();   // "Kestrova <version or dev>. …"
QString versionLine(); // "Version " and the updater's version of this program

struct ExtraFormats {
    bool found = false;
    QString text;
};
ExtraFormats extraFormats(const std::optional<std::filesystem::path>& ffmpeg);

// This program as agents start it: the running executable, else "/usr/bin/kestrova".
std::filesystem::path executablePath();
// `text` as one POSIX shell word: bare when it has only characters no shell treats
// specially, else single-quoted.
std::string shellWord(const std::string& text);
// "claude mcp add --scope user kestrova -- <path as a shell word> --mcp"
std::string claudeCommandLine(const std::filesystem::path& executable);
// `text` as a JSON string, quotes included; invalid UTF-8 becomes U+FFFD.
std::string jsonString(const std::string& text);
// "\"kestrova\": { \"command\": <path as a JSON string>, \"args\": [\"--mcp\"] }"
std::string mcpEntry(const std::filesystem::path& executable);

// Choosing the AI writer in the picker. `findClaude` looks for Claude Code and hands the
// answer to its callback, possibly later; `notInstalled` shows that alert; `confirmClaude`
// asks for consent and tells whether it was given.
struct WriterPrompts {
    std::function<void(std::function<void(std::optional<std::filesystem::path>)>)> findClaude;
    std::function<void()> notInstalled;
    std::function<bool()> confirmClaude;
};
// Stores `chosen` in "aiWriter" at once, unless it moves the choice to "claude" from
// another engine: then Claude Code is looked for, and only a found tool and a given consent
// store it (consent first, then the writer). Anything declined stores nothing.
void chooseWriter(const std::string& chosen, const WriterPrompts& prompts);

} // namespace kestrova::app
