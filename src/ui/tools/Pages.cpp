/*
 * Keeps one page maker per tool in a single map, which registerPage fills and the two lookups
 * read.
 */
#include "Pages.h"

#include <map>

namespace kestrova::ui::tools {

namespace {

// Filled during static initialisation, read only afterwards.
std::map<ToolID, PageMaker>& table() {
    // Built on first use, so a page can register whichever source file's static objects are
    // initialised first.
    static std::map<ToolID, PageMaker> makers;
    return makers;
}

} // namespace

namespace detail {
bool registerPage(ToolID tool, PageMaker maker) {
    table()[tool] = std::move(maker);
    return true;
}
} // namespace detail

QWidget* makeToolPage(const ToolInfo& tool, ToolSession& session, QWidget* parent) {
    const auto found = table().find(tool.id);
    return found == table().end() ? nullptr : found->second(tool, session, parent);
}

bool hasToolPage(ToolID tool) {
    return table().count(tool) != 0;
}

} // namespace kestrova::ui::tools
