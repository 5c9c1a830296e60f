/*
 * Checks what wordEffect returns for one word at one moment: animation values, visibility,
 * markings, colours and emoji scale. Scene pairs a look with the spec of its style, and its at()
 * turns a word index, the spoken index and a time into one call. The tests share no state: they
 * build their own scenes, and some change the look between calls to see the result follow. Times
 * are absolute, so with the default word starting at 1 s a time of 1.16 means 0.16 s into it.
 */
#include "captions/CaptionEffects.h"

#include <gtest/gtest.h>

namespace kestrova::captions {
namespace {

// A round base size keeps the relative expectations readable: 0.28 * kBs is 28 and 0.05 * kBs is
// 5.
constexpr double kBs = 100;

// The row is looked up once, from the style given to the constructor. Other fields of look may be
// changed afterwards, since at() passes the current look, but a new look.style would leave row on
// the old style.
struct Scene {
    CaptionLook look;
    CaptionStyleSpec row;
    explicit Scene(CaptionStyle style) {
        look.style = style;
        row = spec(style);
    }
    // Word `index` of a page whose spoken word is `current`, at t; the word runs 1…2 s.
    WordEffect at(int index, int current, double t, int pageIndex = 0,
                  Word word = Word("hello", 1, 2)) const {
        // WordInput takes page, spoken word, word index, while at() takes word index, spoken word
        // and, last, page. All three are ints, so the compiler accepts a swapped pair.
        return wordEffect(WordInput{look, row, kBs, pageIndex, current, index, t, 5}, word);
    }
};

TEST(CaptionEffects, AnimationValues) {
    struct Case {
        CaptionStyle style;
        int index, current;
        double t;
        double alpha, scale, dx, dy;
    };
    // Each row fixes all four values, so a row for a fade also proves that the scale stays put.
    // The bounce scales are written out in parts: 1 + 0.04 + 0.04 × 0.84 = 1.0736 at the top and 1
    // + 0.04 + 0.04 × 0.2 = 1.048 on landing.
    for (const Case& c : {
             // spotlight: others dimmed, the spoken word pops to 1.07 and settles at 1.04
             Case{CaptionStyle::Spotlight, 0, 1, 1.06, 0.35, 1, 0, 0},
             Case{CaptionStyle::Spotlight, 1, 1, 1.06, 1, 1.07, 0, 0},
             Case{CaptionStyle::Spotlight, 1, 1, 1.5, 1, 1.04, 0, 0},
             // hype: slams from 1.6 at alpha 0.3 and shakes, still from 0.3 s
             Case{CaptionStyle::Hype, 0, 0, 1.0, 0.3, 1.6, 0, 0.05 * kBs},
             Case{CaptionStyle::Hype, 0, 0, 1.3, 1, 1, 0, 0},
             // bounce: top of the jump at 0.16 s, landed from 0.32 s
             Case{CaptionStyle::Bounce, 0, 0, 1.16, 1,
                  1.0 + 0.08 * 0.5 + 0.08 * 0.5 * (1 - 4 * 0.04), 0, 0.28 * kBs},
             Case{CaptionStyle::Bounce, 0, 0, 1.32, 1,
                  1.0 + 0.08 * 0.5 + 0.08 * 0.5 * (1 - 4 * 0.2), 0, 0},
             // cinematic: fades in rising from below
             Case{CaptionStyle::Cinematic, 0, 0, 1.15, 0.5, 1, 0, -0.075 * kBs},
             Case{CaptionStyle::Cinematic, 0, 1, 1.15, 1, 1, 0, 0},
             // oneWord grows from 0.85
             Case{CaptionStyle::OneWord, 0, 0, 1.0, 1, 0.85, 0, 0},
             // reveal grows from 0.9 over 0.1 s
             Case{CaptionStyle::Reveal, 0, 0, 1.0, 1, 0.9, 0, 0},
         }) {
        SCOPED_TRACE(rawValue(c.style) + " t=" + std::to_string(c.t) +
                     " i=" + std::to_string(c.index));
        const WordEffect e = Scene(c.style).at(c.index, c.current, c.t);
        EXPECT_NEAR(e.alpha, c.alpha, 1e-9);
        EXPECT_NEAR(e.scale, c.scale, 1e-9);
        EXPECT_NEAR(e.dx, c.dx, 1e-9);
        EXPECT_NEAR(e.dy, c.dy, 1e-9);
    }
}

TEST(CaptionEffects, VisibilityAndMarking) {
    const Scene cinematic(CaptionStyle::Cinematic);
    EXPECT_FALSE(cinematic.at(2, 1, 1.15).drawn);
    EXPECT_TRUE(cinematic.at(0, 1, 1.15).drawn);
    // OneWord hides a word whose turn has not come. Before the first word is reached the spoken
    // index is -1, and word 0 is drawn then.
    EXPECT_FALSE(Scene(CaptionStyle::OneWord).at(1, 0, 1).drawn);
    EXPECT_TRUE(Scene(CaptionStyle::OneWord).at(0, -1, 0.5).drawn);

    // typewriter: 1 letter at progress 0, 2 at 0.3, all five past 0.615
    const Scene typewriter(CaptionStyle::Typewriter);
    EXPECT_EQ(typewriter.at(0, 0, 1.0).typed, 1);
    EXPECT_EQ(typewriter.at(0, 0, 1.3).typed, 2);
    EXPECT_EQ(typewriter.at(0, 0, 1.62).typed, 5);
    // A word already spoken reports -1 instead of a letter count, even at a time inside its own 1
    // to 2 s: the spoken index decides, not the clock.
    EXPECT_EQ(typewriter.at(0, 1, 1.3).typed, -1);

    // highlighter: f = 0.875 at progress 0.3125 with black text; future words keep the stroke
    const Scene highlighter(CaptionStyle::Highlighter);
    const WordEffect sweeping = highlighter.at(0, 0, 1.3125);
    // The assertion ends the test here, before the next line could dereference an empty optional.
    ASSERT_TRUE(sweeping.marker);
    EXPECT_NEAR(*sweeping.marker, 0.875, 1e-9);
    EXPECT_EQ(sweeping.color, QColor(Qt::black));
    EXPECT_FALSE(sweeping.outline);
    // A spoken word keeps a full marker of 1, while a word to come has no marker at all, which is
    // not the same as 0.
    EXPECT_EQ(*highlighter.at(0, 1, 1.5).marker, 1);
    EXPECT_FALSE(highlighter.at(2, 1, 1.5).marker);
    EXPECT_TRUE(highlighter.at(2, 1, 1.5).outline);
    EXPECT_EQ(highlighter.at(2, 1, 1.5).color, QColor(Qt::white));

    // karaoke: half filled at progress 0.5, earlier words full, future words none
    const Scene karaoke(CaptionStyle::Karaoke);
    EXPECT_NEAR(*karaoke.at(0, 0, 1.5).karaokeFill, 0.5, 1e-9);
    EXPECT_EQ(*karaoke.at(0, 1, 1.5).karaokeFill, 1);
    EXPECT_FALSE(karaoke.at(2, 1, 1.5).karaokeFill);

    // glitch: no copies on every third tick of 1/24 s
    const Scene glitch(CaptionStyle::Glitch);
    // 1.0 s is tick 24, a multiple of three; 1.05 s is 25.2 ticks and so falls in tick 25. Even on
    // that tick word 1, which is not being spoken, gets no copies.
    EXPECT_FALSE(glitch.at(0, 0, 1.0).glitchCopies);
    EXPECT_TRUE(glitch.at(0, 0, 1.05).glitchCopies);
    EXPECT_FALSE(glitch.at(1, 0, 1.05).glitchCopies);

    EXPECT_TRUE(Scene(CaptionStyle::Box).at(0, 0, 1).box);
    EXPECT_FALSE(Scene(CaptionStyle::Box).at(1, 0, 1).box);
    EXPECT_NEAR(*Scene(CaptionStyle::Underline).at(0, 0, 1.18).underline, 1, 1e-9);
    // Here the mark is on the waiting word: it is hollow, and the spoken one is filled.
    EXPECT_TRUE(Scene(CaptionStyle::Outline).at(1, 0, 1).hollow);
    EXPECT_FALSE(Scene(CaptionStyle::Outline).at(0, 0, 1).hollow);
}

TEST(CaptionEffects, Colours) {
    const QColor yellow = hex("#FFE600");
    Scene classic(CaptionStyle::Classic);
    Word secondary("hola", 1, 2);
    secondary.secondary = true;
    EXPECT_EQ(classic.at(0, 0, 1.5, 0, secondary).color, classicColors()[1].color);
    EXPECT_EQ(classic.at(0, 0, 1.5).color, QColor(Qt::white));
    // With the text colour set to the very colour secondary words use, those words switch to
    // white, so the two languages can still be told apart.
    classic.look.textColor = classicColors()[1].color;
    EXPECT_EQ(classic.at(0, 0, 1.5, 0, secondary).color, QColor(Qt::white));
    EXPECT_EQ(classic.at(0, 0, 1.5).color, classicColors()[1].color);
    EXPECT_FALSE(classic.at(0, 0, 1.5).shadow);

    Scene pill(CaptionStyle::Pill);
    // The red must show in neither word: the spoken one stays yellow and the waiting one white.
    pill.look.textColor = QColor(Qt::red);
    EXPECT_EQ(pill.at(0, 0, 1.5).color, yellow);
    EXPECT_EQ(pill.at(1, 0, 1.5).color, QColor(Qt::white));
    EXPECT_FALSE(pill.at(0, 0, 1.5).outline);

    const Scene rainbow(CaptionStyle::Rainbow);
    // Word 1 is the spoken one, so word 0 is past and word 2 still to come, yet each has its own
    // colour. Pages 0 and 5 must agree.
    for (const int page : {0, 5}) {
        EXPECT_EQ(rainbow.at(0, 1, 1.5, page).color, hex("#FF4D4D"));
        EXPECT_EQ(rainbow.at(1, 1, 1.5, page).color, hex("#FFE600"));
        EXPECT_EQ(rainbow.at(2, 1, 1.5, page).color, hex("#4ADE80"));
    }

    Scene hustle(CaptionStyle::Hustle);
    EXPECT_EQ(hustle.at(0, 0, 1.5, 4).color, hex("#4ADE80"));
    EXPECT_EQ(hustle.at(1, 0, 1.5, 4).color, QColor(Qt::white));
    // A highlight chosen in the look wins over the green that the spoken word has on page 4 by
    // default.
    hustle.look.highlight = QColor(Qt::blue);
    EXPECT_EQ(hustle.at(0, 0, 1.5, 4).color, QColor(Qt::blue));

    const Scene headline(CaptionStyle::Headline);
    EXPECT_EQ(headline.at(0, 0, 1.5).color, QColor(Qt::black));
    EXPECT_FALSE(headline.at(0, 0, 1.5).shadow);
    EXPECT_FALSE(headline.at(0, 0, 1.5).outline);

    const Scene neon(CaptionStyle::Neon);
    ASSERT_TRUE(neon.at(0, 0, 1.5).shadow);
    EXPECT_NEAR(neon.at(0, 0, 1.5).shadow->blur, 0.55 * kBs, 1e-9);
    EXPECT_NEAR(neon.at(1, 0, 1.5).shadow->blur, 0.3 * kBs, 1e-9);
    const auto drop = Scene(CaptionStyle::Highlight).at(0, 0, 1.5).shadow;
    ASSERT_TRUE(drop);
    // Caption coordinates point up, so an offset of -5 puts the shadow below the text.
    EXPECT_NEAR(drop->offset.y(), -0.05 * kBs, 1e-9);
    EXPECT_EQ(Scene(CaptionStyle::OneWord).at(0, 0, 1.5).color, QColor(Qt::white));
}

TEST(CaptionEffects, KeyWordsAndTheirEmoji) {
    Word key("money", 1, 2);
    key.emphasis = true;
    key.emoji = "💰";
    const Scene creator(CaptionStyle::Creator);
    EXPECT_EQ(creator.at(1, 0, 1.5, 0, key).color, hex("#FFE600"));
    EXPECT_FALSE(creator.at(1, 0, 0.9, 0, key).emojiScale); // not reached yet
    // 0.1 s after the word starts the pop stands at ease(0.5), half way through 0.2 s.
    EXPECT_NEAR(*creator.at(0, 0, 1.1, 0, key).emojiScale, ease(0.5), 1e-9);
    EXPECT_NEAR(*creator.at(0, 1, 1.5, 0, key).emojiScale, 1, 1e-9);

    Scene zoomOnly(CaptionStyle::Highlight);
    // Zooming alone leaves the word plain, with no emoji and no key colour. In the Highlight style
    // those need look.emphasis, while Creator above shows them without it.
    zoomOnly.look.zoomOnKeyWords = true;
    EXPECT_FALSE(zoomOnly.at(0, 0, 1.5, 0, key).emojiScale);
    EXPECT_EQ(zoomOnly.at(0, 1, 1.5, 0, key).color, QColor(Qt::white));
    Scene switched(CaptionStyle::Highlight);
    switched.look.emphasis = true;
    EXPECT_TRUE(switched.at(0, 0, 1.5, 0, key).emojiScale);
}

} // namespace
} // namespace kestrova::captions
