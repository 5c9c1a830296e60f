#pragma once
// The "instructions" text of the initialize reply: the rules, the routing lines of the listed
// tools, and this computer's facts (output folder, speech languages, writer, ffmpeg). Kept
// apart from the tool table so that the quick front can answer without loading the tools.

#include <functional>
#include <string>
#include <string_view>

namespace kestrova::agent {

using Listed = std::function<bool(std::string_view name)>;
// Read anew on each call.
std::string instructionsFor(const Listed& listed);

} // namespace kestrova::agent
