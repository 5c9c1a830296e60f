#include "language/Text.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(Text, ShortensAtAWordBoundaryWithAnEllipsis) {
    struct Case {
        const char* text;
        int64_t count;
        const char* shortened;
    };
    for (const Case& c : {
             Case{"come to the store", 17, "come to the store"},
             Case{"come to the store all about", 20, "come to the store\u2026"},
             // A cut right after a whole word keeps it; a clause mark before the cut goes.
             Case{"come to the, store", 12, "come to the\u2026"},
             Case{"\u00e9t\u00e9 \u00e9t\u00e9 \u00e9t\u00e9", 6, "\u00e9t\u00e9\u2026"},
             // One word longer than the limit is all there is to cut.
             Case{"supercalifragilistic", 6, "super\u2026"},
         }) {
        SCOPED_TRACE(c.text);
        const std::string shortened = Text::shortened(c.text, c.count);
        EXPECT_EQ(shortened, c.shortened);
        EXPECT_LE(Text::characterCount(shortened), c.count);
    }
}

TEST(Text, TrimmedOfDropsWholeCharactersAtTheEnds) {
    // Curly quotes are one character each, not three bytes to drop one by one.
    EXPECT_EQ(Text::trimmedOf("\u201c\u201a\u201d", "\u201c\u201d"), "\u201a");
    EXPECT_EQ(Text::trimmedOf("\u201c\u00e9t\u00e9\u201d* ", "\u201c\u201d* "), "\u00e9t\u00e9");
    EXPECT_EQ(Text::trimmedOf("\u201c\u201d", "\u201c\u201d"), "");
    EXPECT_EQ(Text::trimmedOf("*a*b*", "*"), "a*b");
}

TEST(Text, SentencesAreTrimmedAndKeepAbbreviationsAndWrappedLines) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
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
        EXPECT_EQ(Text::sentences(c.text), c.expected);
    }
}

} // namespace
} // namespace kestrova
