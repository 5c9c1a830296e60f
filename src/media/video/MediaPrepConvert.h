#pragma once
// The conversion half of MediaPrep: inputs the media layer cannot open become MP4 working
// copies made by the ffmpeg program, recorded in the copy map of core/MediaPrep.h.

#include "core/MediaPrep.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
class Reporter;
} // namespace kestrova

namespace kestrova::MediaPrepConvert {

// True for a video (`isVideo`) that is not itself a copy and that the media layer cannot
// read. A movie file the media layer opens holding sound and no picture is sound, whatever
// its extension, and needs no copy.
bool needsPrep(const std::filesystem::path& file);

// Converts `file` with the ffmpeg program into "<MediaPrep::folder()>/<UUID>/<base name>.mp4",
// records the copy against `file` and returns it. Throws KestrovaError (no ffmpeg, its
// failure, "Couldn't convert “name”.") or Cancelled; nothing of the conversion is left then.
std::filesystem::path prepare(const std::filesystem::path& file, Reporter& reporter);

struct Readable {
    std::vector<std::filesystem::path> urls;
    std::optional<std::string> error;
};
// Passes `files` through prepare() one after another: each file that needs it
// is replaced by its copy, a failed one stays as it is and its message is returned (the
// last one wins). `status` gets "Preparing <name> (converting to MP4)…" before each
// conversion and none at the end; it is called on this thread (the caller hops threads).
// Never throws, except Cancelled.
Readable readable(const std::vector<std::filesystem::path>& files,
                  const std::function<void(std::optional<std::string>)>& status,
                  Reporter& reporter);

} // namespace kestrova::MediaPrepConvert
