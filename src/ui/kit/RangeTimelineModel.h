#pragma once
// The arithmetic of the range timeline: where a time is drawn, which time a position stands
// for, and how a grip's new value is held inside the media, the minimum and the maximum
// length. Plain values, no widgets; the timeline widget only draws and forwards input.

#include <optional>

namespace kestrova::ui {

struct RangeTimelineModel {
    static constexpr double kHandle = 12;     // grip width
    static constexpr double kGripHeight = 64; // grips cover at most the upper 64 of the strip

    double width = 0; // of the strip
    double start = 0; // seconds
    double end = 0;
    double duration = 0;
    double minLength = 0.1;
    std::optional<double> maxLength; // absent: no limit

    // The track lies between the two grip widths; never narrower than 1.
    double trackWidth() const;
    double xAt(double seconds) const;
    double timeAt(double x) const;

    // The value a grip takes for a wanted time: the other grip never moves. The media's
    // bounds are applied last, so they win over the minimum length near the ends.
    double clampStart(double seconds) const;
    double clampEnd(double seconds) const;
    // A drag reports the pointer; the grip's inner edge follows it.
    double dragStart(double pointerX) const { return clampStart(timeAt(pointerX + kHandle / 2)); }
    double dragEnd(double pointerX) const { return clampEnd(timeAt(pointerX - kHandle / 2)); }

    // The playhead line's left edge (2 wide, centred on its time); absent outside the media.
    std::optional<double> playheadX(std::optional<double> playhead) const;
};

} // namespace kestrova::ui
