#include "ui/tools/PhotoReadouts.h"

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

TEST(PhotoReadouts, QualityReadsItsWholePercentOnEverySliderStep) {
    EXPECT_EQ(qualityReadout(0.85), "85%");
    EXPECT_EQ(qualityReadout(0.70), "70%");
    EXPECT_EQ(qualityReadout(0.859), "85%"); // truncated, not rounded
    for (int step = 30; step <= 100; step += 5) {
        EXPECT_EQ(qualityReadout(step / 100.0), QString::number(step) + "%");
    }
}

TEST(PhotoReadouts, SizeLineBadges) {
    const struct {
        int64_t before;
        int64_t after;
        std::optional<SizeBadge> badge;
    } cases[] = {
        {1000, 380, SizeBadge{"62% smaller", SizeTone::smaller}},
        {1000, 1500, SizeBadge{"50% bigger", SizeTone::bigger}},
        {1000, 1011, SizeBadge{"1% bigger", SizeTone::bigger}},
        {1000, 1009, std::nullopt},
        {1000, 1000, SizeBadge{"Already as small as it gets", SizeTone::same}},
        {1000, 995, std::nullopt},
        {1000, 0, SizeBadge{"100% smaller", SizeTone::smaller}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " → " + std::to_string(c.after));
        const auto line = sizeLine(c.before, c.after);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->badge, c.badge);
    }
    EXPECT_EQ(sizeLine(2'500'000, 380)->sizes, "2.5 MB → 380 bytes");
    EXPECT_FALSE(sizeLine(0, 100));
    EXPECT_FALSE(sizeLine(-1, 100));
}

TEST(PhotoReadouts, CheckerboardFillsEvenCellsFromTheTopLeft) {
    const std::vector<QRect> expected = {QRect(0, 0, 10, 10), QRect(20, 0, 10, 10),
                                         QRect(10, 10, 10, 10)};
    EXPECT_EQ(checkerboardCells({25, 15}), expected);
    EXPECT_TRUE(checkerboardCells({0, 40}).empty());
}

} // namespace
} // namespace kestrova::ui
