/*
 * Checks how CaptionOverlay cuts cues into timed pages and what it answers about a given moment.
 * The constructor gets the cues, a look, the duration and optionally a hook text, and the tests
 * then read the finished object. The style steers both the cut and the page ends: a Classic cue
 * stays on one page, while Highlight and OneWord split it by word count. Nothing is drawn, so no
 * fonts are needed.
 */
#include "captions/CaptionOverlay.h"

#include <gtest/gtest.h>

namespace kestrova::captions {
namespace {

// Times are computed from the index instead of being added up, so one word's end is exactly the
// next one's start: words 0 and 1 meet at 0.3 by default.
std::vector<Word> words(int count, double from = 0, double each = 0.3) {
    std::vector<Word> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back("w" + std::to_string(i), from + i * each, from + (i + 1) * each);
    }
    return out;
}

CaptionLook overlayLook(CaptionStyle style) {
    CaptionLook look;
    look.style = style;
    return look;
}

std::vector<size_t> pageSizes(const CaptionOverlay& overlay) {
    std::vector<size_t> sizes;
    for (const CaptionPage& page : overlay.pages()) {
        sizes.push_back(page.words.size());
    }
    return sizes;
}

TEST(CaptionOverlay, CutsCuesEvenlyByWordsPerPage) {
    struct Case {
        CaptionStyle style;
        int count;
        std::vector<size_t> sizes;
    };
    // Highlight takes at most three words a page but spreads them evenly: 7 words need 3 pages and
    // come out as 3, 2, 2, not 3, 3, 1.
    for (const Case& c :
         {Case{CaptionStyle::Highlight, 7, {3, 2, 2}}, Case{CaptionStyle::Highlight, 6, {3, 3}},
          Case{CaptionStyle::OneWord, 2, {1, 1}}, Case{CaptionStyle::Classic, 12, {12}}}) {
        SCOPED_TRACE(rawValue(c.style) + " " + std::to_string(c.count));
        const auto w = words(c.count);
        const CaptionOverlay overlay({Cue(0, w.back().end, w)}, overlayLook(c.style), 10);
        EXPECT_EQ(pageSizes(overlay), c.sizes);
        for (size_t i = 0; i < overlay.pages().size(); ++i) {
            // The index has to match the place in the list, because page layout and colours are
            // chosen by it, such as the direction of the Beast tilt.
            EXPECT_EQ(overlay.pages()[i].index, int(i));
        }
    }
}

TEST(CaptionOverlay, AdjustsPageEnds) {
    struct Case {
        CaptionStyle style;
        double start, end, nextStart, expectedEnd;
    };
    // A Classic page lasts at least 0.5 s, so 1.0 to 1.2 is stretched to 1.5. A Highlight page
    // lingers 0.35 s, from 2.0 to 2.35. If the next page is 0.8 s away the gap is bridged and the
    // end moves to 2.8, but 1.0 s is too far. A next page at 2.3 cuts the linger short, so the two
    // do not overlap.
    for (const Case& c : {Case{CaptionStyle::Classic, 1.0, 1.2, 5.0, 1.5},
                          Case{CaptionStyle::Classic, 1.0, 3.0, 4.0, 3.0},
                          Case{CaptionStyle::Highlight, 1.5, 2.0, 3.0, 2.35},
                          Case{CaptionStyle::Highlight, 1.5, 2.0, 2.8, 2.8},
                          Case{CaptionStyle::Highlight, 1.5, 2.0, 2.3, 2.3}}) {
        // The next start differs in each row, so it is enough to name the failing one.
        SCOPED_TRACE(c.nextStart);
        const std::vector<Cue> cues{
            Cue(c.start, c.end, {Word("a", c.start, c.end)}),
            Cue(c.nextStart, c.nextStart + 1, {Word("b", c.nextStart, c.nextStart + 1)})};
        const CaptionOverlay overlay(cues, overlayLook(c.style), 3);
        ASSERT_EQ(overlay.pages().size(), 2u);
        EXPECT_NEAR(overlay.pages()[0].end, c.expectedEnd, 1e-9);
        // The last page runs on past the duration.
        EXPECT_NEAR(overlay.pages()[1].end,
                    c.style == CaptionStyle::Classic ? c.nextStart + 1 : c.nextStart + 1.35, 1e-9);
    }
}

TEST(CaptionOverlay, WordlessTwoLineCueKeepsSourceAndTranslationTogether) {
    const Cue cue(10, 14, {}, "one two three four five six\nuno dos tres cuatro cinco seis");
    const CaptionOverlay classic({cue}, overlayLook(CaptionStyle::Classic), 20);
    ASSERT_EQ(classic.pages().size(), 1u);
    const CaptionPage& page = classic.pages()[0];
    EXPECT_EQ(page.start, 10);
    EXPECT_EQ(page.end, 14);
    // Without word timings the words come from the text, six from each line, and the break before
    // word 6 marks where the translation begins.
    ASSERT_EQ(page.words.size(), 12u);
    EXPECT_FALSE(page.words[0].secondary);
    EXPECT_TRUE(page.words[6].breakBefore);
    for (size_t i = 6; i < 12; ++i) {
        EXPECT_TRUE(page.words[i].secondary);
    }
    EXPECT_DOUBLE_EQ(page.words[0].start, 10);
    // Each line is spread over the cue on its own, so the first translated word starts at 10
    // together with the first source word, not after the sixth.
    EXPECT_DOUBLE_EQ(page.words[6].start, 10);

    for (const CaptionStyle style :
         {CaptionStyle::Highlight, CaptionStyle::Karaoke, CaptionStyle::OneWord}) {
        SCOPED_TRACE(rawValue(style));
        // The second cue has real timings; it shows that the times made up for the first one do
        // not upset the order of the pages.
        const CaptionOverlay overlay({cue, Cue(14.5, 15, {Word("next", 14.5, 15)})},
                                     overlayLook(style), 20);
        double lastStart = 0;
        for (const CaptionPage& p : overlay.pages()) {
            EXPECT_GE(p.start, lastStart);
            EXPECT_GE(p.end, p.start);
            lastStart = p.start;
            // The page of the second cue holds a source word only and is left out. The others must
            // pair both languages, even in OneWord.
            if (p.words.size() > 1 || p.words.front().text != "next") {
                const bool hasSource = std::any_of(p.words.begin(), p.words.end(),
                                                   [](const Word& w) { return !w.secondary; });
                const bool hasTranslation = std::any_of(p.words.begin(), p.words.end(),
                                                        [](const Word& w) { return w.secondary; });
                EXPECT_TRUE(hasSource && hasTranslation);
            }
        }
    }
}

TEST(CaptionOverlay, WordlessCueWithBlankOrEmptyText) {
    const CaptionOverlay blank({Cue(1, 2, {}, "hello there\n  \t")},
                               overlayLook(CaptionStyle::Highlight), 5);
    ASSERT_EQ(blank.pages().size(), 1u);
    for (const Word& word : blank.pages()[0].words) {
        EXPECT_FALSE(word.secondary);
    }
    EXPECT_TRUE(CaptionOverlay({Cue(1, 2, {}, "")}, overlayLook(CaptionStyle::Highlight), 5)
                    .pages()
                    .empty());
    // Classic keeps an empty page for a cue without text where Highlight drops it, so code that
    // reads a Classic page must allow for no words.
    const CaptionOverlay classic({Cue(1, 2, {}, "")}, overlayLook(CaptionStyle::Classic), 5);
    ASSERT_EQ(classic.pages().size(), 1u);
    EXPECT_TRUE(classic.pages()[0].words.empty());
}

TEST(CaptionOverlay, FindsThePageWithLookAhead) {
    const std::vector<Cue> cues{Cue(1, 2, {Word("a", 1, 2)}), Cue(5, 6, {Word("b", 5, 6)})};
    const CaptionOverlay overlay(cues, overlayLook(CaptionStyle::Highlight), 10);
    EXPECT_FALSE(overlay.page(0.5));
    // A page is found slightly early: 4.995 is 5 ms before the second one starts.
    ASSERT_TRUE(overlay.page(4.995));
    EXPECT_EQ(overlay.page(4.995)->index, 1);
    EXPECT_EQ(overlay.page(2.35)->index, 0); // exactly its end
    EXPECT_FALSE(overlay.page(3.0));         // the gap
    EXPECT_FALSE(CaptionOverlay({}, overlayLook(CaptionStyle::Highlight), 10).page(1));
}

TEST(CaptionOverlay, ZoomsOnKeyWords) {
    CaptionLook look;
    look.zoomOnKeyWords = true;
    Word key("money", 2.0, 2.5);
    key.emphasis = true;
    const CaptionOverlay overlay({Cue(1, 3, {Word("the", 1, 2), key})}, look, 5);
    ASSERT_EQ(overlay.zoomTimes(), std::vector<double>{2.0});
    struct Case {
        double t, zoom;
    };
    // The values fit a smoothstep rise from 1.95 to 2.14 and a fall until 2.9. At 2.0 the rise is
    // 0.05 / 0.19 = 0.263 along, which smoothstep turns into 0.171, so the zoom is 1 + 0.1 × 0.171
    // = 1.0171. At 2.5 the fall is 0.474 along and leaves 0.539 of the 0.1.
    for (const Case c : {Case{1.94, 1}, Case{1.95, 1}, Case{2.0, 1.0171}, Case{2.14, 1.1},
                         Case{2.5, 1.0539}, Case{2.9, 1}, Case{3.5, 1}}) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(overlay.zoom(c.t), c.zoom, 1e-4);
    }
    look.zoomOnKeyWords = false;
    EXPECT_TRUE(CaptionOverlay({Cue(1, 3, {key})}, look, 5).zoomTimes().empty());
}

TEST(CaptionOverlay, HookAndContent) {
    CaptionLook look;
    EXPECT_FALSE(CaptionOverlay({}, look, 5, "Hook").hook());
    EXPECT_FALSE(CaptionOverlay({}, look, 5, "Hook").hasContent());
    look.progressBar = true;
    EXPECT_TRUE(CaptionOverlay({}, look, 5).hasContent());
    // The bar is switched off again so that hasContent() below rests on the hook alone.
    look.progressBar = false;
    look.hookTitle = true;
    const CaptionOverlay spaces({}, look, 5, "   ");
    ASSERT_TRUE(spaces.hook());
    // Blank text is trimmed to an empty string, yet the hook is still set and counts as content. A
    // set hook therefore does not promise any letters.
    EXPECT_EQ(*spaces.hook(), "");
    EXPECT_TRUE(spaces.hasContent());
    EXPECT_EQ(*CaptionOverlay({}, look, 5, "\n  Big news \n").hook(), "Big news");
}

} // namespace
} // namespace kestrova::captions
