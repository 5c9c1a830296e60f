/*
 * Pins the filler words to exactly eleven lower-case entries, matched by case, so adding, dropping
 * or capitalising one fails the test.
 */
#include "pipelines/AIPipelines.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(TextHelpers, FillersAreTheElevenLowerCaseWords) {
    const auto& fillers = pipelines::fillers();
    EXPECT_EQ(fillers.size(), 11u);
    for (const char* word :
         {"um", "umm", "uh", "uhh", "uhm", "erm", "er", "ah", "hmm", "mm", "mhm"}) {
        EXPECT_TRUE(fillers.contains(word)) << word;
    }
    EXPECT_FALSE(fillers.contains("Um"));
}

} // namespace
} // namespace kestrova
