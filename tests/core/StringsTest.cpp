#include "core/Strings.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using Pieces = std::vector<std::string>;

TEST(Strings, CaseChangesTouchAsciiLettersOnly) {
    struct Case {
        const char* text;
        const char* lower;
        const char* upper;
    };
    for (const Case& c : {
             Case{"", "", ""},
             Case{"MiXeD-09_z", "mixed-09_z", "MIXED-09_Z"},
             Case{"@[`{", "@[`{", "@[`{"}, // the neighbours of A–Z and a–z
             Case{"\u00c9t\u00e9 \u00c9T\u00c9", "\u00c9t\u00e9 \u00c9t\u00c9",
                  "\u00c9T\u00e9 \u00c9T\u00c9"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Strings::asciiLower(c.text), c.lower);
        EXPECT_EQ(Strings::asciiUpper(c.text), c.upper);
    }
    EXPECT_EQ(Strings::asciiLower('Q'), 'q');
    EXPECT_EQ(Strings::asciiUpper('\xC9'), '\xC9');
}

TEST(Strings, TrimmedDropsOnlyTheGivenBytesAtTheEnds) {
    struct Case {
        const char* text;
        std::string_view blanks;
        const char* trimmed;
    };
    for (const Case& c : {
             Case{"", Strings::kWhiteSpace, ""},
             Case{" \t\n\v\f\r", Strings::kWhiteSpace, ""},
             Case{"\n a  b \r\n", Strings::kWhiteSpace, "a  b"},
             Case{"x", Strings::kWhiteSpace, "x"},
             Case{"\t a\nb \n", Strings::kBlanks, "a\nb \n"},
             Case{"\u00a0a\u00a0", Strings::kWhiteSpace, "\u00a0a\u00a0"}, // not ASCII
             Case{"**bold*", "*", "bold"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Strings::trimmed(c.text, c.blanks), c.trimmed);
    }
}

TEST(Strings, SplitKeepsEmptyPiecesAndJoinedUndoesIt) {
    struct Case {
        const char* text;
        const char* separator;
        Pieces pieces;
        Pieces nonEmpty;
    };
    for (const Case& c : {
             Case{"", ",", {""}, {}},
             Case{"a", ",", {"a"}, {"a"}},
             Case{",a,,b,", ",", {"", "a", "", "b", ""}, {"a", "b"}},
             Case{"a--b---c", "--", {"a", "b", "-c"}, {"a", "b", "-c"}},
             Case{"a b", "", {"a b"}, {"a b"}},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Strings::split(c.text, c.separator), c.pieces);
        EXPECT_EQ(Strings::splitNonEmpty(c.text, c.separator), c.nonEmpty);
        if (*c.separator) {
            EXPECT_EQ(Strings::joined(c.pieces, c.separator), c.text);
        }
    }
    EXPECT_EQ(Strings::joined({}, ", "), "");
}

} // namespace
} // namespace kestrova
