#include "ui/kit/WaveformShape.h"

#include <gtest/gtest.h>

using kestrova::ui::waveformPath;

TEST(WaveformShape, DrawsOneCentredBarPerPeak) {
    const QRectF rect(0, 0, 100, 50);
    EXPECT_TRUE(waveformPath({}, rect).isEmpty());

    // A silent peak still shows as a 1.5 high bar, 65 % of its slot wide, at the left edge.
    const QRectF silent = waveformPath({0.0F}, rect).boundingRect();
    EXPECT_DOUBLE_EQ(silent.left(), 0);
    EXPECT_DOUBLE_EQ(silent.width(), 65);
    EXPECT_DOUBLE_EQ(silent.height(), 1.5);
    EXPECT_DOUBLE_EQ(silent.center().y(), 25);

    // Full peaks fill 92 % of the height; bar i starts at its slot's left edge.
    const QPainterPath full = waveformPath({1.0F, 1.0F, 1.0F, 1.0F}, rect);
    EXPECT_DOUBLE_EQ(full.boundingRect().height(), 46);
    EXPECT_DOUBLE_EQ(full.boundingRect().right(), 75 + 25 * 0.65);
    EXPECT_TRUE(full.contains(QPointF(76, 25)));
    EXPECT_FALSE(full.contains(QPointF(74, 25))); // the gap before the last bar

    // Very many peaks keep bars at least 1 wide.
    const QRectF dense = waveformPath(std::vector<float>(400, 0.5F), rect).boundingRect();
    EXPECT_NEAR(dense.right(), 399 * 0.25 + 1, 1e-9);
}
