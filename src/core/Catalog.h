#pragma once
// The fixed list of the program's tools: identifiers, titles, blurbs, symbols, categories,
// accepted file types, search and the tools offered for a file. Immutable, thread-safe.

#include "FileType.h"
#include "ToolID.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

enum class ToolCategory { video, audio, photos, ai };

struct Tint {
    double red, green, blue;
};

namespace ToolCategories {
inline constexpr std::array<ToolCategory, 4> allCases{ToolCategory::video, ToolCategory::audio,
                                                      ToolCategory::photos, ToolCategory::ai};
std::string_view rawValue(ToolCategory category); // its title: "Video", "Audio" …
std::optional<ToolCategory> fromRawValue(std::string_view raw);
std::string_view symbol(ToolCategory category);
Tint tint(ToolCategory category);
} // namespace ToolCategories

struct ToolInfo;

namespace ToolIDs {
const std::vector<ToolID>& allCases();
std::string_view rawValue(ToolID id);
// Exact, case-sensitive match of a raw value.
std::optional<ToolID> fromRawValue(std::string_view raw);
const ToolInfo& info(ToolID id);
} // namespace ToolIDs

struct ToolInfo {
    ToolID id;
    std::string title;
    std::string blurb;
    std::string symbol;
    ToolCategory category;
    int phase;
    std::vector<FileType> inputs; // empty: starts from typed text or an idea
    bool multiple;
    std::string keywords;

    bool isAvailable() const;
    bool accepts(const std::filesystem::path& file) const;
    // The lower-case extensions an open panel offers: those of the row's inputs, plus the
    // foreign video extensions for video inputs and the foreign audio ones for audio.
    std::vector<std::string> panelExtensions() const;
    // True when the row takes any file (its inputs include item): its panel then lets every
    // file be chosen, whatever its extension, and panelExtensions() is no filter.
    bool panelTakesAnyFile() const;
    bool matches(std::string_view query) const;
};

namespace Catalog {
inline constexpr int currentPhase = 3;
const std::vector<ToolInfo>& everything(); // all 33 rows in table order
const std::vector<ToolInfo>& all();        // the rows shown in this build
const ToolInfo& byID(ToolID id);
const std::vector<FileType>& videoTypes();
const std::vector<FileType>& anyMedia();
const std::vector<ToolID>& mostUsed();
std::vector<ToolInfo> tools(ToolCategory category);
std::vector<ToolInfo> tools(const std::filesystem::path& file);
// Tools that take their inputs unconverted: Convert to MP4, and the audio and photo tools.
bool wantsOriginals(ToolID tool);
} // namespace Catalog

} // namespace kestrova
