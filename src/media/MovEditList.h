#pragma once
// Shortening the edit lists of a written MP4/MOV file in place.

#include <filesystem>

namespace kestrova::media {

// Ends every track whose presentation runs past `seconds` at `seconds`, by shortening the
// last entry of its edit list. The pictures a range copy keeps after its end only so that
// the ones before it decode are so hidden from players; the sample data is left alone.
// Throws KestrovaError when the rewrite fails.
void endEditListsAt(const std::filesystem::path& path, double seconds);

} // namespace kestrova::media
