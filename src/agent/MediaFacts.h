#pragma once
// One line of facts per file for an agent that must not open media itself: the absolute
// path, " — ", then what the file is and its size on disk. Reads metadata only, keeps no
// state and never throws; several calls may run at once.

#include "core/RunContext.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::agent::MediaFacts {

// "<path> — <facts> · <size>", or "<path> — missing".
std::string describe(const std::filesystem::path& file);
// "PNG image 640×480 with transparency", "GIF 320×240, 12 frames, 1.20 s" or
// "image (unreadable)".
std::string image(const std::filesystem::path& file);
// "video 0:12.4 · 1920×1080 · 30 fps · H.264 · AAC 48 kHz stereo" or
// "audio 3:25.0 · MP3 44.1 kHz stereo · 128 kbps"; none when no positive duration is read.
std::optional<std::string> av(const std::filesystem::path& file);

// "m:ss.t" under an hour, "h:mm:ss.t" from an hour (tenths cut, not rounded); "?" for a
// negative or non-finite value.
std::string clock(double seconds);
// "30" when within 0.01 of a whole number, else "29.97".
std::string fpsText(double fps);
// "48" for whole kHz, else one decimal ("44.1").
std::string kHzText(int sampleRate);
std::string channelsText(int channels);
// Display names of the media layer's codec names and tags.
std::string videoCodec(const std::string& codec, uint32_t tag);
std::string audioCodec(const std::string& codec);
// The four bytes of a tag as ASCII text, or its decimal value when they are not ASCII.
std::string fourCC(uint32_t tag);

// The picture an agent sees of a file: frames of a video in a grid, each stamped with
// its time, or one thumbnail of a photo; as JPEG bytes with a one-line description.
struct Sheet {
    std::vector<uint8_t> jpeg;
    std::string description;
};

// The grid of n tiles whose first picture is w × h; a tile is at most 2 × `tileWidth` tall
// (the box frames are taken in), whatever the picture's proportions.
struct SheetGeometry {
    int tileWidth = 0;
    int tileHeight = 0;
    int columns = 0;
    int rows = 0;
    int gap = 0;
    int width = 0;
    int height = 0;
};
SheetGeometry sheetGeometry(int tiles, int pictureWidth, int pictureHeight, int tileWidth);

// `times` (when not empty) or `count` evenly spread frames, tiles `tileWidth` wide; a
// photo gives one thumbnail. Throws KestrovaError ("This file has no pictures to
// preview.", "Nothing to preview.", the engines' errors) or Cancelled (checked per frame).
// Writes nothing to disk.
Sheet contactSheet(const std::filesystem::path& file, const std::vector<double>& times, int count,
                   int tileWidth, const RunContext& context = {});

} // namespace kestrova::agent::MediaFacts
