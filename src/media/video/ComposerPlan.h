#pragma once
// The pure decisions of the video compositions: the frame duration that keeps a source's
// frame rate, the plan of kept pieces and their joins, the sound fades at inner joins and
// the rule that picks copying or mixing for a new sound. No media is read here.

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova::VideoComposer {

// A rational media time: value / timescale seconds (timescale > 0).
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 1;

    double seconds() const { return static_cast<double>(value) / timescale; }
    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

// What the first video track tells about its timing.
struct TrackTiming {
    bool hasVideo = false;
    // Frames per second as the container states it; 0 or NaN when unknown.
    float nominalRate = 0;
    // The shortest gap between two frames, when known.
    std::optional<MediaTime> minFrameDuration;
};

// The frame duration of every composition, so an edited video keeps its source's rate:
// 1001-based durations for 23.976, 29.97 and 59.94 fps, 1/round(rate) for other rates
// from 10 to 120 fps, else the minimum frame duration when it lies in [1/121, 0.1] s,
// else 1/30. Comparisons are made in single precision.
MediaTime frameDuration(const TrackTiming& timing);

// One closed range of seconds on the source's timeline.
struct KeptRange {
    double lower = 0;
    double upper = 0;
};

// One piece of the result: [sourceStart, sourceEnd) of the source, placed at outputStart.
struct KeptPiece {
    double sourceStart = 0;
    double sourceEnd = 0;
    double outputStart = 0;
    double length() const { return sourceEnd - sourceStart; }
};

struct KeptPlan {
    std::vector<KeptPiece> pieces;
    // The end of each piece on the result's timeline; the last is the result's length.
    std::vector<double> joins;
    double length() const { return joins.empty() ? 0 : joins.back(); }
};

// Only pieces longer than this go into a cut.
inline constexpr double kShortestPiece = 0.05;
// The sound fades out and back in over this much at each inner join.
inline constexpr double kJoinFade = 0.015;

// Snaps both ends of each range to whole frames of `frame` (halves away from zero), cuts
// them at `duration`, drops pieces of 0.05 s or less and lays the rest back to back in the
// given order. Never fails; an empty plan means nothing is kept.
KeptPlan planKeptRanges(const std::vector<KeptRange>& keep, MediaTime frame, double duration);

// The gain of the joined sound at `t` seconds on the result's timeline: 1, except a linear
// ramp to 0 over the 15 ms before each inner join later than 15 ms and back to 1 over the
// 15 ms after it. The very start and end are never faded.
float joinGain(const KeptPlan& plan, double t);

// How a video gets a new sound.
enum class SoundPath {
    Replace = 1, // copy the picture, put the new sound under it
    Mix,         // re-encode with the original at the given volume under the new sound
};

// Volumes of 0.001 or less (single precision) drop the original sound: replace. Above it,
// mix. A volume that is not a number counts as no original sound.
SoundPath soundPath(float originalVolume);

} // namespace kestrova::VideoComposer
