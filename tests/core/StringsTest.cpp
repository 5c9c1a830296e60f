/*
 * Pins down the byte-level text helpers with tables of inputs and results and a few single calls.
 * The helpers take text as UTF-8 bytes and change or strip ASCII; the control filter alone also
 * drops two-byte C1 characters. Table rows run under SCOPED_TRACE, so a failure names the text it
 * came from.
 */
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
    // A byte above 0x7F comes back as it was, so a piece of a longer UTF-8 sequence is not changed
    // on its own.
    EXPECT_EQ(Strings::asciiUpper('\xC9'), '\xC9');
}

TEST(Strings, TrimmedDropsOnlyTheGivenBytesAtTheEnds) {
    struct Case {
        const char* text;
        std::string_view blanks;
        const char* trimmed;
    };
    // The blanks are a set of bytes, not a prefix: "**bold*" loses two stars in front and one
    // behind. With kBlanks the line feed ends the trimming, so the space before it stays too.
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
    // Four commas in ",a,,b," give five pieces. Separators are matched from the left without
    // overlap, so "---" is one "--" and a hyphen left on "-c". An empty separator cuts nothing.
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
    // No pieces and one empty piece both join to "", so joining cannot tell them apart.
    EXPECT_EQ(Strings::joined({}, ", "), "");
}

TEST(Strings, SpacedWordsAreRunsBetweenSpacesOnly) {
    EXPECT_EQ(Strings::spacedWordCount(""), 0);
    EXPECT_EQ(Strings::spacedWordCount("   "), 0);
    EXPECT_EQ(Strings::spacedWordCount(" one  two three "), 3);
    EXPECT_EQ(Strings::spacedWordCount("a\tb c"), 2); // a tab is inside a word
    // The spaces between the words kept stay; blanks at the ends of a cut go.
    EXPECT_EQ(Strings::firstWords(" one  two three ", 2), "one  two");
    // The text has just the two words asked for, so nothing is cut.
    EXPECT_EQ(Strings::firstWords("a\tb c", 2), "a\tb c");
    EXPECT_EQ(Strings::firstWords("", 2), "");
}

// The last literal stops before the c because a hex escape takes in each hex digit after it, and
// \x85c would be read as one escape.
TEST(Strings, Utf8IsCheckedAndControlsDropped) {
    EXPECT_TRUE(Strings::isValidUtf8(""));
    EXPECT_TRUE(Strings::isValidUtf8("\u00e9\u20ac\U0001F600"));
    // Counting continuation bytes would not catch them all: C0 AF spells "/" in two bytes, ED A0
    // 80 is U+D800 and F4 90 80 80 is U+110000.
    for (const std::string_view bad : {
             "\xC3",             // cut short
             "\xC0\xAF",         // overlong
             "\xED\xA0\x80",     // a surrogate
             "\xF4\x90\x80\x80", // past U+10FFFF
             "\x80",             // a continuation byte alone
         }) {
        EXPECT_FALSE(Strings::isValidUtf8(bad)) << bad;
    }
    // Tab and line feed stay; C0, DEL and C1 (U+0085 is 0xC2 0x85) go.
    EXPECT_EQ(Strings::withoutControls("a\tb\n\r\x1b[1m\x7f\u00e9\xC2\x85"
                                       "c"),
              "a\tb\n[1m\u00e9c");
}

} // namespace
} // namespace kestrova
