#pragma once
// The "instructions" text of the initialize reply: the rules, the routing lines of the listed
// tools, and this computer's facts (output folder, speech languages, writer, ffmpeg). Kept
// apart from the tool table so that the quick front can answer without loading the tools.

#include "core/ToolOptions.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::agent {

// The routing lines of the listed tools' records, by line and place, one line a "\n" apart;
// empty when none is routed.
std::string routingLines(const std::vector<const ToolRecord*>& listed);
// The whole text around the listed tools' `routes` (routingLines); read anew on each call.
std::string instructionsFor(std::string_view routes);

} // namespace kestrova::agent
