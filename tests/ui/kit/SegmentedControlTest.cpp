#include "ui/kit/SegmentedControl.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

using namespace kestrova::ui;

namespace {

QList<QPushButton*> segments(SegmentedControl& control) {
    return control.findChildren<QPushButton*>();
}

} // namespace

// Clicks report their index, also of the chosen segment; the owner's setCurrent moves the
// choice quietly, and an index beyond the segments changes nothing.
TEST(SegmentedControl, ClicksReportAndSetCurrentIsQuiet) {
    SegmentedControl control(
        {QStringLiteral("Fit"), QStringLiteral("Fill & crop"), QStringLiteral("Stretch")});
    QSignalSpy changed(&control, &SegmentedControl::currentChanged);
    ASSERT_EQ(segments(control).size(), 3);
    EXPECT_EQ(control.current(), 0) << "the first is chosen to begin with";
    EXPECT_EQ(segments(control)[1]->text(), QString("Fill && crop")) << "no shortcut letter";

    segments(control)[2]->click();
    EXPECT_EQ(control.current(), 2);
    segments(control)[2]->click();
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toInt(), 2);
    EXPECT_EQ(changed[1][0].toInt(), 2);

    control.setCurrent(1);
    EXPECT_EQ(control.current(), 1);
    control.setCurrent(7);
    EXPECT_EQ(control.current(), 1);
    EXPECT_EQ(changed.size(), 2);
}
