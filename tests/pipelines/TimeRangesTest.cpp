/*
 * Runs tables of ranges, in seconds, through merged and subtract and compares the results exactly.
 * That works with doubles because every expected end is a number already present in the input.
 */
#include "pipelines/AIPipelines.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using Ranges = std::vector<SecondsRange>;

// The name is shown when a row fails, so it should say what the row is about.
struct MergeCase {
    const char* name;
    Ranges input;
    Ranges expected;
};

TEST(TimeRanges, MergedSortsAndJoinsOverlappingAndTouchingRanges) {
    const std::vector<MergeCase> cases = {
        {"empty", {}, {}},
        {"overlap", {{0, 5}, {3, 10}}, {{0, 10}}},
        {"out of order", {{40, 50}, {0, 10}}, {{0, 10}, {40, 50}}},
        {"touching", {{0, 5}, {5, 8}}, {{0, 8}}},
        {"contained", {{0, 20}, {5, 8}, {30, 31}}, {{0, 20}, {30, 31}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pipelines::merged(c.input), c.expected);
    }
}

struct SubtractCase {
    const char* name;
    Ranges ranges;
    Ranges removing;
    Ranges expected;
};

// Cutting 0.05–9.96 out of 0–10 leaves 0.05 s and 0.04 s, and both go. The length test also
// applies to a range that is merely touched. With nothing to remove, the ranges come back as
// given, overlaps included.
TEST(TimeRanges, SubtractKeepsWhatIsLeftAndDropsTinyPieces) {
    const std::vector<SubtractCase> cases = {
        {"nothing to remove keeps overlaps", {{0, 5}, {3, 9}}, {}, {{0, 5}, {3, 9}}},
        {"middle", {{0, 60}}, {{10, 20}}, {{0, 10}, {20, 60}}},
        {"start", {{0, 60}}, {{0, 10}}, {{10, 60}}},
        {"two cuts in turn", {{0, 60}}, {{10, 20}, {30, 40}}, {{0, 10}, {20, 30}, {40, 60}}},
        {"remnant of 0.05 s dropped", {{0, 10}}, {{0.05, 9.96}}, {}},
        {"touching at an end keeps full length", {{0, 10}}, {{10, 12}}, {{0, 10}}},
        {"short range touched disappears", {{0, 0.05}}, {{0.05, 1}}, {}},
        {"outside", {{0, 10}}, {{20, 30}}, {{0, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pipelines::subtract(c.ranges, c.removing), c.expected);
    }
}

} // namespace
} // namespace kestrova
