#pragma once
// Converted copies and foreign formats. The foreign sets name the containers that the
// catalog and open panels treat as "needs conversion"; our media layer reads most of them
// directly, so only a file it cannot open is converted (through the ffmpeg program) into
// an MP4 working copy. The copy map remembers which original each copy stands for, so
// results are named after and placed beside the person's own file.

#include <filesystem>
#include <set>
#include <string>

namespace kestrova::MediaPrep {

// Lower-case extensions, compared after lowering the file's extension.
const std::set<std::string>& foreignVideo();
const std::set<std::string>& foreignAudio();

bool isForeignVideo(const std::filesystem::path& file);

// The person's original for a working copy (or a recorded intermediate), else `file`.
// Thread-safe.
std::filesystem::path original(const std::filesystem::path& file);

// Records that `intermediate` stands for the original of `madeFrom`. Thread-safe.
void alias(const std::filesystem::path& intermediate, const std::filesystem::path& madeFrom);

// --- The conversion folder ----------------------------------------------------------

// "Kestrova-prepared", or "Kestrova-prepared-agent-<pid>" in agent mode; inside
// Output::tempFolder().
std::string folderName();
std::filesystem::path folder();
// Removes the whole conversion folder; errors are ignored.
void cleanUp();
// Removes stale agent folders of ended processes, then switches to this process's folder.
void useAgentFolder();

} // namespace kestrova::MediaPrep
