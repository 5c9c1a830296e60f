#pragma once
// The video model's helper script, the program's own Python text. It is written into the
// model folder before every generation, replacing whatever is there, and run by the model
// folder's interpreter with one command: "check", "encode <job file>" or "render <job file>"
// (see HelperEvents.h for what it prints).

#include <filesystem>
#include <string_view>

namespace kestrova::VideoModel {

extern const std::string_view kHelperScript;

// Creates `script`'s folder when missing and writes the script there atomically (a
// temporary file moved over the old one). Throws KestrovaError when it cannot be written.
void writeScript(const std::filesystem::path& script);

} // namespace kestrova::VideoModel
