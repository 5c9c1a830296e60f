/*
 * Pins down the small readouts of the photo pages: the quality percentage, the size change badge
 * and the cells of the checkerboard. All are plain function calls with fixed expected values.
 */
#include "ui/tools/PhotoReadouts.h"
#include "ui/kit/FrameModel.h"

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

TEST(PhotoReadouts, QualityReadsItsWholePercentOnEverySliderStep) {
    EXPECT_EQ(qualityReadout(0.85), "85%");
    EXPECT_EQ(qualityReadout(0.70), "70%");
    EXPECT_EQ(qualityReadout(0.859), "85%"); // truncated, not rounded
    // Fractions such as 0.55 have no exact binary form, so plain truncation could read one percent
    // low; each slider step is checked for that.
    for (int step = 30; step <= 100; step += 5) {
        EXPECT_EQ(qualityReadout(step / 100.0), QString::number(step) + "%");
    }
}

// The result rows' size line, which the frame draws for every photo output.
TEST(PhotoReadouts, SizeChangeBadgeTruncatesTowardZero) {
    // 1000 to 1011 is 1.1% and reads 1%; 1009 is 0.9%, which truncates to 0 and gives no badge. An
    // equal size has a text of its own.
    const struct {
        int64_t before;
        int64_t after;
        std::optional<QString> badge;
    } cases[] = {
        {1000, 380, "62% smaller"}, {1000, 1500, "50% bigger"},
        {1000, 1011, "1% bigger"},  {1000, 1009, std::nullopt},
        {1000, 995, std::nullopt},  {1000, 1000, "Already as small as it gets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " → " + std::to_string(c.after));
        const auto change = FrameModel::sizeChange(c.before, c.after);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->badge, c.badge);
    }
    // No percentage can be taken of a size of 0, so there is no change at all.
    EXPECT_FALSE(FrameModel::sizeChange(0, 100));
}

TEST(PhotoReadouts, CheckerboardFillsEvenCellsFromTheTopLeft) {
    // A 25×15 area has three columns and two rows of 10. Cells whose column plus row is even are
    // filled, and the one at x 20 keeps its full width past the edge.
    const std::vector<QRect> expected = {QRect(0, 0, 10, 10), QRect(20, 0, 10, 10),
                                         QRect(10, 10, 10, 10)};
    EXPECT_EQ(checkerboardCells({25, 15}), expected);
    EXPECT_TRUE(checkerboardCells({0, 40}).empty());
}

} // namespace
} // namespace kestrova::ui::tools
