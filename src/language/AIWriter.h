#pragma once
// The choice of AI writer and the facts that belong to it: the setting, where the `claude`
// tool is, the languages only Claude can produce and English names of language codes.
// Safe from any thread.

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kestrova::AIWriter {

// The writers, in the order of the settings picker.
enum class Engine { Apple = 1, Claude };
inline constexpr std::array<Engine, 2> kAllEngines{Engine::Apple, Engine::Claude};
// "apple" / "claude": the stored value of the "aiWriter" setting.
std::string_view rawValue(Engine engine);
std::string_view title(Engine engine);

// The setting, read anew on every call: exactly "claude" gives Claude, anything else Apple.
Engine engine();
// Where the `claude` tool is, looked up once per process (ClaudeLink::locate) and kept,
// also when nothing was found. May block for the login shell the first time.
std::optional<std::filesystem::path> claude();
// Claude is the chosen writer and the tool was found.
bool usesClaude();

// Target codes that only Claude can produce here.
const std::set<std::string, std::less<>>& appleCannot();
// The English name of a language code: the program's table, else the locale's name, else
// the code itself.
std::string name(std::string_view code);
// The part of a code before its first hyphen ("zh" for "zh-Hans").
std::string_view baseCode(std::string_view code);

// Claude is chosen but the `claude` tool was not found. No on-device writer exists here to
// switch back to.
inline constexpr std::string_view kClaudeMissingMessage =
    "Claude is chosen as the AI writer, but Claude Code isn't installed. Set it up from Ask "
    "Claude.";
inline constexpr std::string_view kNeedsClaudeMessage =
    "Turn on Claude as the AI writer in Kestrova › Settings › AI Writing (it uses your Claude "
    "plan).";

} // namespace kestrova::AIWriter
