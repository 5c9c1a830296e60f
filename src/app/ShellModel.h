#pragma once
// The window shell's derived values as plain functions over the catalog and the command
// line: sidebar sections for a search text, the tool a search submit opens, the tools the
// picker offers for waiting files, the home screen's sections and footer path, and what a
// launch asks for. Pure and thread-safe; no widgets.

#include "core/Catalog.h"

#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::app {

// Whether the tool can be used in this window: the catalog marks it available and its page
// is built. Everything that shows availability (ready count, badges, dimmed rows, picker,
// search) asks this.
bool isReady(const ToolInfo& tool);

struct SidebarSection {
    ToolCategory category;
    std::string header; // "Video" … "AI (on-device)"
    std::vector<ToolID> tools;
};
// One section per category that has a tool matching `query`, in category order.
std::vector<SidebarSection> sidebarSections(std::string_view query);
// The first ready catalog tool matching `query`; none when nothing matches.
std::optional<ToolID> searchChoice(std::string_view query);

// The ready tools that fit any of `files`: the first file's tools first, each tool once.
std::vector<ToolID> pickerTools(const std::vector<std::filesystem::path>& files);
// The file's name for one file, else "<count> files".
std::string pickerTitle(const std::vector<std::filesystem::path>& files);

struct HomeSection {
    std::string title;
    std::string symbol;
    std::vector<ToolID> tools;
};
// "Most used", then one section per category.
std::vector<HomeSection> homeSections();
// How many catalog tools are ready.
int readyCount();
// `folder` with the home folder written as "~"; other paths in full.
std::string displayPath(const std::filesystem::path& folder, const std::filesystem::path& home);

// What one launch asks the window for. `arguments` are the process's arguments, the program
// first; relative paths are taken against `cwd`.
struct LaunchRequest {
    // From "--tool <ToolID> paths…": the tool and every later argument as a path.
    std::optional<ToolID> tool;
    std::vector<std::filesystem::path> toolFiles;
    // Without a "--tool" request: the arguments that are not options, for the picker.
    std::vector<std::filesystem::path> files;
    bool operator==(const LaunchRequest&) const = default;
};
LaunchRequest parseLaunch(const QStringList& arguments, const std::filesystem::path& cwd);

} // namespace kestrova::app
