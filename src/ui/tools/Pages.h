#pragma once
// Which page belongs to which tool. Each page's source file registers its maker once, at
// start; a tool without one shows the coming-soon page.

#include "core/AppStore.h"

#include <QWidget>

#include <functional>

namespace kestrova::ui::tools {

using PageMaker =
    std::function<QWidget*(const ToolInfo& tool, ToolSession& session, QWidget* parent)>;

// The page for the tool, or nullptr when no page is built for it.
QWidget* makeToolPage(const ToolInfo& tool, ToolSession& session, QWidget* parent);
bool hasToolPage(ToolID tool);

namespace detail {
bool registerPage(ToolID tool, PageMaker maker);
}

} // namespace kestrova::ui::tools

// At namespace scope in a page's source file:
//   KESTROVA_TOOL_PAGE(trimVideo, [](const ToolInfo& t, ToolSession& s, QWidget* p) {…});
#define KESTROVA_TOOL_PAGE(id, ...)                                                                \
    [[maybe_unused]] static const bool kestrovaPage_##id =                                         \
        ::kestrova::ui::tools::detail::registerPage(::kestrova::ToolID::id, __VA_ARGS__)
