/*
 * Works out, without widgets, which tools to list, which fit a search or a set of files, and what
 * the command line asks for. It keeps no state: each call reads the Catalog afresh. isReady() is
 * the common gate for searchChoice(), pickerTools() and readyCount(). sidebarSections() and
 * homeSections() don't apply it, so they can list tools that aren't ready.
 */
#include "ShellModel.h"

#include "ui/tools/Pages.h"

#include <set>

namespace kestrova::app {

namespace fs = std::filesystem;

namespace {

std::vector<ToolID> ids(const std::vector<ToolInfo>& tools) {
    std::vector<ToolID> result;
    result.reserve(tools.size());
    for (const ToolInfo& tool : tools) {
        result.push_back(tool.id);
    }
    return result;
}

fs::path absoluteFrom(const QString& argument, const fs::path& cwd) {
    const fs::path path(argument.toStdString());
    // Normalising works on the text alone: the file need not exist and links are not followed.
    // "../a.mp4" from "/home/bob/x" becomes "/home/bob/a.mp4".
    return (path.is_absolute() ? path : cwd / path).lexically_normal();
}

} // namespace

bool isReady(const ToolInfo& tool) {
    return tool.isAvailable() && ui::tools::hasToolPage(tool.id);
}

std::vector<SidebarSection> sidebarSections(std::string_view query) {
    std::vector<SidebarSection> sections;
    for (ToolCategory category : ToolCategories::allCases) {
        SidebarSection section{category,
                               category == ToolCategory::ai
                                   ? std::string("AI (on-device)")
                                   : std::string(ToolCategories::rawValue(category)),
                               {}};
        for (const ToolInfo& tool : Catalog::tools(category)) {
            if (tool.matches(query)) {
                section.tools.push_back(tool.id);
            }
        }
        // A category without a match is dropped, so a query that matches nothing gives an empty
        // list.
        if (!section.tools.empty()) {
            sections.push_back(std::move(section));
        }
    }
    return sections;
}

std::optional<ToolID> searchChoice(std::string_view query) {
    for (const ToolInfo& tool : Catalog::all()) {
        // The first match in catalog order wins; there is no ranking.
        if (isReady(tool) && tool.matches(query)) {
            return tool.id;
        }
    }
    return std::nullopt;
}

std::vector<ToolID> pickerTools(const std::vector<fs::path>& files) {
    std::vector<ToolID> result;
    std::set<ToolID> seen;
    for (const fs::path& file : files) {
        for (const ToolInfo& tool : Catalog::tools(file)) {
            // A tool needs to fit only one of the files. Order follows first appearance: if one
            // file gives A, B and the next B, C, the result is A, B, C.
            if (isReady(tool) && seen.insert(tool.id).second) {
                result.push_back(tool.id);
            }
        }
    }
    return result;
}

std::string pickerTitle(const std::vector<fs::path>& files) {
    if (files.size() == 1) {
        return files.front().filename().string();
    }
    // An empty list also comes here and gives "0 files".
    return std::to_string(files.size()) + " files";
}

std::vector<HomeSection> homeSections() {
    std::vector<HomeSection> sections{{"Most used", "star.fill", Catalog::mostUsed()}};
    for (ToolCategory category : ToolCategories::allCases) {
        // Unlike in the sidebar, empty categories stay, and a tool under "Most used" may appear
        // again in its category.
        sections.push_back(
            {category == ToolCategory::ai ? std::string("AI tools (run on your computer)")
                                          : std::string(ToolCategories::rawValue(category)),
             std::string(ToolCategories::symbol(category)), ids(Catalog::tools(category))});
    }
    return sections;
}

int readyCount() {
    int count = 0;
    for (const ToolInfo& tool : Catalog::all()) {
        count += isReady(tool) ? 1 : 0;
    }
    return count;
}

std::string displayPath(const fs::path& folder, const fs::path& home) {
    const std::string text = folder.string();
    std::string prefix = home.string();
    // A trailing slash would defeat the boundary test below, which expects the slash right after
    // the prefix. A home of "/" or "" stays at one character or less and so never matches.
    while (prefix.size() > 1 && prefix.back() == '/') {
        prefix.pop_back();
    }
    // Only a path inside the home folder: a plain text replacement would also shorten
    // "/home/alice" for the home "/home/al".
    const bool inside = prefix.size() > 1 && text.starts_with(prefix) &&
                        (text.size() == prefix.size() || text[prefix.size()] == '/');
    // For the home "/home/al", "/home/al/x" becomes "~/x" and the home itself "~".
    return inside ? "~" + text.substr(prefix.size()) : text;
}

LaunchRequest parseLaunch(const QStringList& arguments, const fs::path& cwd) {
    LaunchRequest request;
    // The search starts at 1 to skip the program's name. Once "--tool" is found, anything before
    // it is ignored, and a missing or unknown tool name gives an empty request instead of opening
    // the rest as files.
    const qsizetype tool = arguments.indexOf(QStringLiteral("--tool"), 1);
    if (tool > 0) {
        if (tool + 1 < arguments.size()) {
            if (auto id = ToolIDs::fromRawValue(arguments[tool + 1].toStdString())) {
                request.tool = id;
                // Everything after the tool's name is taken as a file, even with a leading "-",
                // unlike in the loop below.
                for (qsizetype i = tool + 2; i < arguments.size(); ++i) {
                    request.toolFiles.push_back(absoluteFrom(arguments[i], cwd));
                }
            }
        }
        return request;
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            request.files.push_back(absoluteFrom(arguments[i], cwd));
        }
    }
    return request;
}

} // namespace kestrova::app
