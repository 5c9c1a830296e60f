/*
 * Checks the arithmetic that turns pointer positions into range times and back, with no widget
 * involved. A helper builds a model with round numbers, and a table of drags runs through it, each
 * case asking one grip where it would land. The remaining tests pin the mapping between times and
 * positions and the places where a playhead is drawn.
 */
#include "ui/kit/RangeTimelineModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using kestrova::ui::RangeTimelineModel;

namespace {

// A 624 wide strip: track 600 wide from x = 12, so 10 px per second of a 60 s media.
RangeTimelineModel strip(double start, double end, double duration = 60,
                         std::optional<double> maxLength = std::nullopt) {
    RangeTimelineModel model;
    model.width = 624;
    model.start = start;
    model.end = end;
    model.duration = duration;
    model.maxLength = maxLength;
    return model;
}

enum class Grip { start, end };

struct DragCase {
    std::string name;
    RangeTimelineModel model;
    Grip grip;
    double pointerX;
    double expected;
};

} // namespace

TEST(RangeTimelineModel, DragsHoldTheGripInsideItsBounds) {
    const double farLeft = -500;
    const double farRight = 5000;
    // The pointer holds a grip 6 px outside its inner edge: 206 puts the start edge at 212, and
    // (212 - 12) / 10 gives 20 s; 418 puts the end edge at 412, which gives 40 s. The shortest
    // range is 0.1 s, hence 39.9 and 30.1. Where that would leave the media, as in 0.05 - 0.1, the
    // result is held at 0 or at the duration.
    const std::vector<DragCase> cases{
        {"inner edge follows the pointer", strip(0, 60), Grip::start, 206, 20},
        {"end inner edge follows the pointer", strip(0, 60), Grip::end, 418, 40},
        {"start stops min length before end", strip(0, 40), Grip::start, farRight, 39.9},
        {"start left of the track gives 0", strip(20, 40), Grip::start, farLeft, 0},
        {"end stops at start plus max length", strip(10, 20, 60, 30.0), Grip::end, farRight, 40},
        {"end without max length stops at duration", strip(10, 20), Grip::end, farRight, 60},
        {"start stops at end minus max length", strip(30, 50, 60, 30.0), Grip::start, farLeft, 20},
        {"end stops min length after start", strip(30, 50), Grip::end, farLeft, 30.1},
        {"bounds win over min length at the start", strip(0, 0.05), Grip::start, farRight, 0},
        {"bounds win over min length at the end", strip(59.95, 60), Grip::end, farLeft, 60},
        {"empty media: start maps to 0", strip(0, 0, 0), Grip::start, 300, 0},
        {"empty media: end maps to 0", strip(0, 0, 0), Grip::end, 300, 0},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double got =
            c.grip == Grip::start ? c.model.dragStart(c.pointerX) : c.model.dragEnd(c.pointerX);
        // The tolerance absorbs rounding, as tenths such as 39.9 have no exact binary form.
        EXPECT_NEAR(got, c.expected, 1e-9);
    }
}

TEST(RangeTimelineModel, MapsTimesAndPositionsOverTheTrack) {
    const RangeTimelineModel model = strip(0, 60);
    EXPECT_DOUBLE_EQ(model.trackWidth(), 600);
    EXPECT_DOUBLE_EQ(model.xAt(0), 12);
    EXPECT_DOUBLE_EQ(model.xAt(60), 612);
    EXPECT_DOUBLE_EQ(model.timeAt(312), 30);

    RangeTimelineModel narrow = strip(0, 10, 10);
    narrow.width = 20; // narrower than two grips and a pixel
    // 20 less two margins of 12 would be -4; the width is held at 1, so the end of the media lands
    // at 12 + 1.
    EXPECT_DOUBLE_EQ(narrow.trackWidth(), 1);
    EXPECT_DOUBLE_EQ(narrow.xAt(10), 13);
}

TEST(RangeTimelineModel, DrawsThePlayheadOnlyInsideTheMedia) {
    const RangeTimelineModel model = strip(0, 60);
    EXPECT_FALSE(model.playheadX(std::nullopt));
    EXPECT_FALSE(model.playheadX(-1));
    EXPECT_FALSE(model.playheadX(60.01));
    // The playhead's x lies 1 px left of its time's position: 12 gives 11, and 612 gives 611.
    EXPECT_EQ(model.playheadX(0), 11);
    EXPECT_EQ(model.playheadX(60), 611); // at the right edge of the track
}
