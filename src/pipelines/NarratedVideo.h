#pragma once
// The last step every narrated video shares (a script read aloud, an AI video): the spoken
// lines become caption lines over the times they are spoken, key words are marked when the
// look asks for them, the sound is written once as a temporary M4A, and the picture is
// rendered with it.

#include "captions/RenderJob.h"
#include "core/Reporter.h"
#include "language/Transcript.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::pipelines {

// Frames per second of every narrated video.
inline constexpr int kNarratedFps = 30;
// The bit rate of the narrated sound track.
inline constexpr int kNarratedBitRate = 192'000;

// One spoken line and when it is heard.
struct SpokenLine {
    std::string text;
    double start = 0;
    double end = 0;
};

struct Narration {
    std::vector<SpokenLine> lines;         // in playing order
    int wordsPerCue = 6;                   // caption words a line
    std::vector<std::vector<float>> sound; // one or two channels
    double rate = 0;
};

// The caption lines of `lines`: each spoken line's words spread over its time.
std::vector<Cue> narratedCues(const std::vector<SpokenLine>& lines, int wordsPerCue);

// Renders `picture` (its size, duration, backgrounds, look and hook as the caller set them)
// at kNarratedFps with the narration's captions and sound into `destination`, as
// renderVideo does: progress over the whole call, a name reserved by Output::url given up on
// every failure. Throws KestrovaError or Cancelled; the temporary sound file is removed on
// every path.
std::filesystem::path renderNarrated(captions::RenderJob picture, const Narration& narration,
                                     const std::filesystem::path& destination, Reporter& reporter);

} // namespace kestrova::pipelines
