/*
 * Drives the range widget with simulated mouse and keyboard input and watches its signals. Every
 * test starts from the same shown widget with the range 10 to 40 s, sends pointer events to its
 * inner layer or keys to the widget itself, then reads back the range. Together they show that a
 * grip moves alone, stays within its bounds, and that presses elsewhere leave the range as it was.
 */
#include "ui/kit/RangeTimeline.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using kestrova::ui::RangeTimeline;

namespace {

// 624 wide: a 600 wide track, 10 px per second of a 60 s media.
struct Timeline {
    Timeline() {
        widget.resize(624, 72);
        widget.setDuration(60);
        widget.setRange(10, 40);
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
        // Found by position, so the widget needs its size first; childAt gives null when no child
        // lies there.
        surface = widget.childAt(300, 30);
    }
    RangeTimeline widget;
    QWidget* surface = nullptr; // the layer that takes the pointer
};

QPoint centre(const QRectF& rect) {
    return rect.center().toPoint();
}

} // namespace

TEST(RangeTimeline, DraggingAGripWritesAndScrubsOnlyThatGrip) {
    Timeline t;
    ASSERT_NE(t.surface, nullptr);
    QSignalSpy starts(&t.widget, &RangeTimeline::startEdited);
    QSignalSpy ends(&t.widget, &RangeTimeline::endEdited);
    QSignalSpy scrubs(&t.widget, &RangeTimeline::scrubbed);

    // The start grip sits just left of x(10) = 112.
    QTest::mousePress(t.surface, Qt::LeftButton, {},
                      centre(t.widget.gripRect(RangeTimeline::Grip::start)));
    QTest::mouseMove(t.surface, {206, 30});  // inner edge at 212: 20 s
    QTest::mouseMove(t.surface, {5000, 30}); // past the end grip: held at 39.9
    QTest::mouseRelease(t.surface, Qt::LeftButton, {}, {5000, 30});

    EXPECT_NEAR(t.widget.start(), 39.9, 1e-9);
    EXPECT_DOUBLE_EQ(t.widget.end(), 40);
    EXPECT_TRUE(ends.isEmpty());
    ASSERT_GE(starts.size(), 2);
    // The last report belongs to the move to 5000 and the one before it to the move to 206. The
    // count has only a lower bound, so an extra report on the press would pass, while one on the
    // release would shift this index.
    EXPECT_NEAR(starts.at(starts.size() - 2).at(0).toDouble(), 20, 1e-9);
    EXPECT_EQ(scrubs.size(), starts.size());
    EXPECT_NEAR(scrubs.last().at(0).toDouble(), 39.9, 1e-9);
}

TEST(RangeTimeline, ThePointerOffTheGripsChangesNothing) {
    Timeline t;
    QSignalSpy scrubs(&t.widget, &RangeTimeline::scrubbed);
    QTest::mousePress(t.surface, Qt::LeftButton, {}, {300, 30}); // inside the range
    QTest::mouseMove(t.surface, {500, 30});
    QTest::mouseRelease(t.surface, Qt::LeftButton, {}, {500, 30});
    QTest::mouseClick(t.surface, Qt::LeftButton, {}, {50, 30}); // on the dimmed track
    EXPECT_TRUE(scrubs.isEmpty());
    EXPECT_DOUBLE_EQ(t.widget.start(), 10);
    EXPECT_DOUBLE_EQ(t.widget.end(), 40);
}

TEST(RangeTimeline, ArrowKeysMoveTheFocusedGripWithinItsBounds) {
    Timeline t;
    // The range is 30 s long, so the start can go back no further than 40 - 31 = 9.
    t.widget.setMaxLength(31);
    t.widget.setFocus(Qt::TabFocusReason);
    QSignalSpy ends(&t.widget, &RangeTimeline::endEdited);

    // Focus gained by Tab begins on the start grip. A plain arrow moves 0.1 s and one with Shift 1
    // s, so the start goes 10, 10.1, 9.1, and then 8.1 is held at 9.
    QTest::keyClick(&t.widget, Qt::Key_Right);
    EXPECT_NEAR(t.widget.start(), 10.1, 1e-9);
    QTest::keyClick(&t.widget, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(t.widget.start(), 9.1, 1e-9);
    QTest::keyClick(&t.widget, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(t.widget.start(), 9, 1e-9); // held by the 31 s maximum
    EXPECT_TRUE(ends.isEmpty());

    QTest::keyClick(&t.widget, Qt::Key_Tab);
    EXPECT_EQ(t.widget.focusedGrip(), RangeTimeline::Grip::end);
    QTest::keyClick(&t.widget, Qt::Key_Right);
    EXPECT_NEAR(t.widget.end(), 40, 1e-9); // already 31 s long
    QTest::keyClick(&t.widget, Qt::Key_Left);
    EXPECT_NEAR(t.widget.end(), 39.9, 1e-9);
    EXPECT_NEAR(t.widget.start(), 9, 1e-9);
}
