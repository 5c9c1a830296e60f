/*
 * Converts between seconds and x on a track inset by one handle at each side, and limits how far
 * either end of the range may move.
 */
#include "RangeTimelineModel.h"

#include <algorithm>

namespace kestrova::ui {

double RangeTimelineModel::trackWidth() const {
    return std::max(width - 2 * kHandle, 1.0);
}

double RangeTimelineModel::xAt(double seconds) const {
    // The floor only keeps an empty media from dividing by zero.
    return kHandle + seconds / std::max(duration, 0.001) * trackWidth();
}

double RangeTimelineModel::timeAt(double x) const {
    return (x - kHandle) / trackWidth() * duration;
}

// With end 10, minLength 1 and maxLength 5, 20 becomes 9 and 2 becomes 5. The last floor puts
// staying at or above 0 before the minimum length.
double RangeTimelineModel::clampStart(double seconds) const {
    double t = std::max(seconds, 0.0);
    t = std::min(t, end - minLength);
    if (maxLength) {
        t = std::max(t, end - *maxLength);
    }
    return std::max(t, 0.0);
}

double RangeTimelineModel::clampEnd(double seconds) const {
    double t = std::min(seconds, duration);
    t = std::max(t, start + minLength);
    if (maxLength) {
        t = std::min(t, start + *maxLength);
    }
    // The media's end wins over the minimum length.
    return std::min(t, duration);
}

std::optional<double> RangeTimelineModel::playheadX(std::optional<double> playhead) const {
    if (!playhead || *playhead < 0 || *playhead > duration) {
        return std::nullopt;
    }
    // The left edge of a bar 2 wide, centred on the time.
    return xAt(*playhead) - 1;
}

} // namespace kestrova::ui
