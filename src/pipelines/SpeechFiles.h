#pragma once
// Typed text cut into the pieces a voice speaks one after another.

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

namespace pipelines {

// The pieces spoken one after another: every non-blank line trimmed of spaces and tabs, a
// line over 600 characters cut into its sentences.
std::vector<std::string> speechPieces(std::string_view text);

} // namespace pipelines

} // namespace kestrova
