#pragma once
// Converted copies and foreign formats. The foreign sets name the containers that the
// catalog and open panels treat as "needs conversion"; our media layer reads most of them
// directly, so only a file it cannot open is converted (through the ffmpeg program) into
// an MP4 working copy. The copy map remembers which original each copy stands for, so
// results are named after and placed beside the person's own file.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {
class Reporter;
enum class ToolID;
} // namespace kestrova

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

// --- The conversion folder (built with the video engine) -----------------------------

// "Kestrova-prepared", or "Kestrova-prepared-agent-<pid>" in agent mode; inside
// Output::tempFolder().
std::string folderName();
std::filesystem::path folder();
// Removes the whole conversion folder; errors are ignored.
void cleanUp();
// Removes stale agent folders of ended processes, then switches to this process's folder.
void useAgentFolder();

// --- Conversion of inputs the media layer cannot open (built with the video engine) ----

// True for a video (Catalog::isVideo) that is not itself a copy and that the media layer
// cannot read.
bool needsPrep(const std::filesystem::path& file);

// Converts `file` with the ffmpeg program into "<folder()>/<UUID>/<base name>.mp4",
// records the copy against `file` and returns it. Throws KestrovaError (no ffmpeg, its
// failure, "Couldn't convert “name”.") or Cancelled.
std::filesystem::path prepare(const std::filesystem::path& file, Reporter& reporter);

// Tools that take their inputs unconverted: Convert to MP4, and the audio and photo tools.
bool wantsOriginals(ToolID tool);

struct Readable {
    std::vector<std::filesystem::path> urls;
    std::optional<std::string> error;
};
// Passes `files` for `tool` through prepare() one after another: each file that needs it
// is replaced by its copy, a failed one stays as it is and its message is returned (the
// last one wins). `status` gets "Preparing <name> (converting to MP4)…" before each
// conversion and none at the end; it is called on this thread (the caller hops threads).
// Never throws, except Cancelled.
Readable readable(const std::vector<std::filesystem::path>& files, ToolID tool,
                  const std::function<void(std::optional<std::string>)>& status,
                  Reporter& reporter);

} // namespace kestrova::MediaPrep
