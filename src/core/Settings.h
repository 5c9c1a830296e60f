#pragma once
// The one facade over the user's settings (QSettings, INI under the XDG config folder,
// organisation and application "Kestrova"). Keys and defaults are the program's own; a
// missing key reads as its default. Safe to call from any thread; nothing is cached, so a
// change applies to the next read.

#include <optional>
#include <string>

namespace kestrova::Settings {

// Keys.
inline constexpr const char* kSaveNextToOriginal = "saveNextToOriginal";
inline constexpr const char* kOutputFolder = "outputFolder";
inline constexpr const char* kRevealWhenDone = "revealWhenDone";
inline constexpr const char* kAutoCheckUpdates = "autoCheckUpdates";
inline constexpr const char* kDismissedUpdate = "dismissedUpdate";
inline constexpr const char* kAiWriter = "aiWriter";
inline constexpr const char* kClaudeModel = "claudeModel";
inline constexpr const char* kClaudeConsent = "claudeConsent";
inline constexpr const char* kClaudeAskEachTime = "claudeAskEachTime";
inline constexpr const char* kClaudePlanUsage = "claudePlanUsage";
inline constexpr const char* kClaudePath = "claudePath";
inline constexpr const char* kSpeechLanguage = "speechLanguage";
inline constexpr const char* kTtsLanguage = "ttsLanguage";
inline constexpr const char* kReelLanguage = "reelLanguage";
inline constexpr const char* kSpeechLocalesUsed = "speechLocalesUsed";
inline constexpr const char* kAiVideoLanguage = "aiVideoLanguage";
inline constexpr const char* kAiShotQuality = "aiShotQuality";
inline constexpr const char* kVideoModelSecondsPerStep = "videoModelSecondsPerStep";
inline constexpr const char* kSelfTestDownloadURL = "selfTestDownloadURL";
// Certificates to trust for that download alone (a local test server's own authority).
inline constexpr const char* kSelfTestDownloadCA = "selfTestDownloadCA";

// The stored value, else the key's default ("autoCheckUpdates" true, "aiWriter" "apple",
// "claudeModel" "sonnet"; false or empty for the others).
bool boolValue(const char* key);
std::string stringOrDefault(const char* key);
// The stored value; `fallback` (or none, for strings and numbers) when the key is missing.
bool boolValue(const char* key, bool fallback);
std::optional<std::string> stringValue(const char* key);
std::optional<double> doubleValue(const char* key);
void setBool(const char* key, bool value);
void setString(const char* key, const std::string& value);
void setDouble(const char* key, double value);
void remove(const char* key);

} // namespace kestrova::Settings
