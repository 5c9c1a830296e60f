#include "pipelines/AIPipelines.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using Lines = std::vector<std::string>;

TEST(TextHelpers, SentencesAreTrimmedAndKeepAbbreviationsAndWrappedLines) {
    struct Case {
        const char* name;
        const char* text;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"padded", "  First one.   Second one!  ", {"First one.", "Second one!"}},
        {"empty", "", {}},
        {"blank", " \n\t \n", {}},
        {"abbreviation", "Mr. Smith went home. He slept.", {"Mr. Smith went home.", "He slept."}},
        {"hard wrapped",
         "This line was\nwrapped by hand. Next.",
         {"This line was wrapped by hand.", "Next."}},
        {"paragraphs", "A title\n\nThe body.", {"A title", "The body."}},
        {"question", "Ready? Go.", {"Ready?", "Go."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIPipelines::sentences(c.text), c.expected);
    }
}

TEST(TextHelpers, FillersAreTheElevenLowerCaseWords) {
    const auto& fillers = AIPipelines::fillers();
    EXPECT_EQ(fillers.size(), 11u);
    for (const char* word :
         {"um", "umm", "uh", "uhh", "uhm", "erm", "er", "ah", "hmm", "mm", "mhm"}) {
        EXPECT_TRUE(fillers.contains(word)) << word;
    }
    EXPECT_FALSE(fillers.contains("Um"));
}

} // namespace
} // namespace kestrova
