#pragma once
// The tools' identifiers alone, for code that names a tool without the window's tool list.

namespace kestrova {

// One case per entry of ToolTable.def, in its order, which is the order of allCases; the raw
// value is the case name.
enum class ToolID {
#define KESTROVA_TOOL_ROW(id, ...) id,
#include "ToolTable.def"
#undef KESTROVA_TOOL_ROW
};

} // namespace kestrova
