/*
 * Computes the timing a composition is built on, from the arguments alone and without shared
 * state. frameDuration picks the frame grid, planKeptRanges snaps the kept ranges to it and adds
 * their lengths up into joins, and joinGain reads those joins to dip the sound at each cut.
 */
#include "ComposerPlan.h"

#include <algorithm>
#include <cmath>

namespace kestrova::VideoComposer {

MediaTime frameDuration(const TrackTiming& timing) {
    if (!timing.hasVideo) {
        return {1, 30};
    }
    const float rate = timing.nominalRate;
    // NaN fails both comparisons, as it should.
    if (rate >= 10.0f && rate <= 120.0f) {
        // The 0.02 tolerance keeps neighbouring rates apart: 23.98 gives 1001/24000, while 24 is
        // 0.024 away and gives 1/24.
        if (std::fabs(rate - 23.976f) < 0.02f) {
            return {1001, 24000};
        }
        if (std::fabs(rate - 29.97f) < 0.02f) {
            return {1001, 30000};
        }
        if (std::fabs(rate - 59.94f) < 0.02f) {
            return {1001, 60000};
        }
        return {1, static_cast<int32_t>(std::lround(rate))};
    }
    if (const auto& least = timing.minFrameDuration; least && least->timescale > 0) {
        const double seconds = least->seconds();
        if (seconds >= 1.0 / 121.0 && seconds <= 0.1) {
            return *least;
        }
    }
    return {1, 30};
}

KeptPlan planKeptRanges(const std::vector<KeptRange>& keep, MediaTime frame, double duration) {
    KeptPlan plan;
    const double f = frame.seconds();
    const auto snap = [&](double seconds) {
        // With frames of 1/30 s, 1.01 s is 30.3 frames and snaps to 1.0; 2.02 s is 60.6 and snaps
        // to 61 frames, about 2.033. `frame.value` must not be 0.
        return static_cast<double>(std::llround(seconds / f)) * static_cast<double>(frame.value) /
               frame.timescale;
    };
    double cursor = 0;
    for (const KeptRange& range : keep) {
        if (!std::isfinite(range.lower) || !std::isfinite(range.upper)) {
            continue;
        }
        // A range reaching before the start begins at the start.
        const double start = std::max(0.0, snap(range.lower));
        const double end = std::min(snap(range.upper), duration);
        // This also drops a reversed range, whose length is negative.
        if (end - start <= kShortestPiece) {
            continue;
        }
        plan.pieces.push_back({start, end, cursor});
        cursor += end - start;
        plan.joins.push_back(cursor);
    }
    return plan;
}

float joinGain(const KeptPlan& plan, double t) {
    double gain = 1;
    // The last join is the result's end and is left out; writing `i + 1` keeps an empty list from
    // wrapping below zero.
    for (size_t i = 0; i + 1 < plan.joins.size(); ++i) {
        const double join = plan.joins[i];
        if (join <= kJoinFade) {
            continue;
        }
        if (t >= join - kJoinFade && t < join) {
            // For a join at 2 s the gain is 0.5 at 1.9925, 0 at 2 and 0.5 again at 2.0075.
            gain = std::min(gain, (join - t) / kJoinFade);
        } else if (t >= join && t < join + kJoinFade) {
            gain = std::min(gain, (t - join) / kJoinFade);
        }
    }
    return static_cast<float>(gain);
}

SoundPath soundPath(float originalVolume) {
    return originalVolume > 0.001f ? SoundPath::Mix : SoundPath::Replace;
}

} // namespace kestrova::VideoComposer
