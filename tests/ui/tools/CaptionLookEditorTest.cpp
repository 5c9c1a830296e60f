// The caption look editor: which swatch is ringed, the preview's shape for each frame shape,
// the sample caption, and the panel built offscreen as a person edits with it.
#include "ui/tools/CaptionLookEditor.h"

#include "../../media/MediaFixtures.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

using captions::CaptionLook;
using captions::CaptionStyle;

// The tests climb from plain functions to whole widgets: colour closeness, the preview box for a
// frame shape, the sample cues, then the editor and its preview. Editor tests act by clicking
// tiles, buttons and checkboxes, then read the result back from the look, the lookChanged signal
// and the preview, which must agree. Loading a video's frame finishes later than the call that
// asks for it, so tests wait until isLoadingFrame() turns false before reading shape or
// background.
QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// The d in the rows is the sum of the red, green and blue differences, not the largest of them.
// For 0.92 and 0.139 against 0.9 and 0.1 it is 0.02 + 0.039 = 0.059, which is close. In the second
// row each component is off by just 0.05, but together they make 0.10, which is not.
TEST(CaptionColours, AreCloseWhenTheirComponentsDifferByLessThanSixHundredths) {
    const struct {
        QColor a, b;
        bool close;
    } cases[] = {
        {rgb(1, 0.92, 0.12), rgb(1, 0.9, 0.1), true},   // d = 0.04
        {rgb(1, 0.95, 0.15), rgb(1, 0.9, 0.1), false},  // d = 0.10
        {rgb(1, 0.92, 0.139), rgb(1, 0.9, 0.1), true},  // d = 0.059
        {rgb(1, 0.92, 0.141), rgb(1, 0.9, 0.1), false}, // d = 0.061
        {rgb(1, 1, 1), QColor(Qt::white), true},
        {rgb(1, 1, 1, 0.2), rgb(1, 1, 1), true},                      // alpha not compared
        {QColor::fromHsvF(0, 0, 1), rgb(1, 1, 1), true},              // other models convert
        {QColor::fromCmykF(0, 0, 0, 0), rgb(0.98, 0.98, 0.99), true}, // d = 0.05
        {QColor(), QColor(), false},                                  // no colour at all
        {QColor(), rgb(0, 0, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(captions::isClose(c.a, c.b), c.close)
            << c.a.name().toStdString() << " " << c.b.name().toStdString();
    }
}

TEST(CaptionColours, SwatchesRingOnlyTheCloseColour) {
    // One widget goes through all the rows, so setting a colour must also clear the ring left by
    // the row before: "Yellow" is followed by no mark, and so is "Cyan".
    ColorSwatches swatches;
    const struct {
        QColor color;
        std::optional<std::string> marked;
    } cases[] = {
        {rgb(1, 0.92, 0.12), "Yellow"}, {rgb(1, 0.95, 0.15), std::nullopt},
        {QColor(Qt::white), "White"},   {rgb(0.2, 0.9, 1), "Cyan"},
        {QColor(), std::nullopt},
    };
    for (const auto& c : cases) {
        swatches.setColor(c.color);
        EXPECT_EQ(swatches.marked(), c.marked) << c.color.name().toStdString();
    }
}

// Only portrait, square or landscape counts, not the exact ratio. The height follows from the
// box's own width and ratio, rounded: 300 / (640 / 360) = 168.75 gives 169, and 200 / 0.5625 =
// 355.6 gives 356. That is why 4:3 gets the same 169 as 16:9.
TEST(CaptionPreviewShape, PortraitSquareAndLandscapeEachHaveOneBox) {
    const struct {
        QSizeF aspect;
        PreviewShape shape;
        int height;
    } cases[] = {
        {{16, 9}, {QSize(640, 360), 300, 640.0 / 360.0}, 169},
        {{4, 3}, {QSize(640, 360), 300, 640.0 / 360.0}, 169}, // shown 16:9, cropped
        {{1920, 1080}, {QSize(640, 360), 300, 640.0 / 360.0}, 169},
        {{9, 16}, {QSize(360, 640), 200, 0.5625}, 356},
        {{1080, 1920}, {QSize(360, 640), 200, 0.5625}, 356},
        {{3, 4}, {QSize(360, 640), 200, 0.5625}, 356},
        {{1, 1}, {QSize(480, 480), 300, 1}, 300},
        {{720, 720}, {QSize(480, 480), 300, 1}, 300},
    };
    for (const auto& c : cases) {
        const PreviewShape shape = previewShape(c.aspect);
        EXPECT_EQ(shape, c.shape) << c.aspect.width() << "×" << c.aspect.height();
        EXPECT_EQ(shape.height(), c.height);
    }
}

TEST(CaptionPreviewSample, MarksTheFirstCaptionsWordWhenTheLookAsksForKeyWords) {
    // Sets the three fields that decide whether a key word is marked and leaves the rest at their
    // defaults.
    const auto look = [](CaptionStyle style, bool emphasis, bool zoom) {
        CaptionLook l;
        l.style = style;
        l.emphasis = emphasis;
        l.zoomOnKeyWords = zoom;
        return l;
    };
    const struct {
        CaptionLook look;
        bool marked;
    } cases[] = {
        {look(CaptionStyle::Highlight, false, false), false},
        {look(CaptionStyle::Highlight, true, false), true},
        {look(CaptionStyle::Highlight, false, true), true},
        {look(CaptionStyle::Creator, false, false), true}, // its style asks for key words
    };
    for (const auto& c : cases) {
        const std::vector<Cue> cues =
            previewCues(c.look, "Captions, here then captions again and CAPTIONS");
        // An ASSERT, because the lines below index into the first cue and would read past the end
        // of an empty list.
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_DOUBLE_EQ(cues[0].start, 0.3);
        EXPECT_DOUBLE_EQ(cues[0].end, 4.3);
        const auto& words = cues[0].words;
        // The words are "Captions,", "here", "then", "captions", "again", "and", "CAPTIONS", so
        // the plain match sits at index 3.
        ASSERT_EQ(words.size(), 7u);
        EXPECT_EQ(words[3].emphasis, c.marked) << captions::rawValue(c.look.style);
        // The emoji comes and goes together with the emphasis.
        EXPECT_EQ(words[3].emoji, c.marked ? std::optional<std::string>("🔥") : std::nullopt);
        // "Captions," is not "captions"; only the first match is marked.
        for (size_t i : {0u, 1u, 2u, 4u, 5u, 6u}) {
            EXPECT_FALSE(words[i].emphasis) << i;
        }
    }
    // The default sample marks its fifth word.
    const std::vector<Cue> sample =
        previewCues(look(CaptionStyle::Highlight, true, false), CaptionPreview::kSample);
    EXPECT_TRUE(sample.at(0).words.at(4).emphasis);
}

// Matches the exact text and finds hidden buttons too, so callers that care about visibility check
// it themselves. Gives null when nothing matches.
QPushButton* editorButton(QWidget& parent, const QString& text) {
    for (QPushButton* candidate : parent.findChildren<QPushButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// Asks isHidden() because these editors are never shown: isVisible() would be false for every
// child of an unshown parent. isHidden() reports the label's own state, so a label inside a hidden
// container would still count as present.
bool hasLabel(QWidget& parent, const QString& text) {
    for (QLabel* label : parent.findChildren<QLabel*>()) {
        if (label->text() == text && !label->isHidden()) {
            return true;
        }
    }
    return false;
}

// Keeps the order in which findChildren returns the tiles, which lets a test name the first tile
// of the grid.
std::vector<StyleTile*> shownTiles(QWidget& parent) {
    std::vector<StyleTile*> shown;
    for (StyleTile* tile : parent.findChildren<StyleTile*>()) {
        if (!tile->isHidden()) {
            shown.push_back(tile);
        }
    }
    return shown;
}

// Unlike shownTiles this searches hidden tiles too, so a style outside the short grid can still be
// reached.
StyleTile* tile(QWidget& parent, CaptionStyle style) {
    for (StyleTile* candidate : parent.findChildren<StyleTile*>()) {
        if (candidate->style() == style) {
            return candidate;
        }
    }
    return nullptr;
}

TEST(CaptionLookEditor, GridShowsTwelveStylesUntilThePersonAsksForAll) {
    CaptionLookEditor editor;
    CaptionLook late;
    late.style = CaptionStyle::Headline; // the last of the table
    // Setting a look whose style lies outside the first twelve must not unfold the grid by itself.
    editor.setLook(late);
    EXPECT_EQ(shownTiles(editor).size(), 12u);
    EXPECT_EQ(shownTiles(editor).front()->style(), CaptionStyle::Classic);
    for (StyleTile* shown : shownTiles(editor)) {
        EXPECT_FALSE(shown->isSelected()); // the chosen style is not among them
    }
    // The chosen style's hint is shown even while its tile is folded away.
    EXPECT_TRUE(hasLabel(editor, QString::fromStdString(captions::spec(late.style).hint)));
    // The count is part of the button's text, so adding a style changes both this line and the 28
    // tiles expected below. The same button folds the grid again, so the pointer stays good while
    // its text changes.
    QPushButton* more = editorButton(editor, QStringLiteral("All 28 styles…"));
    ASSERT_NE(more, nullptr);
    more->click();
    EXPECT_EQ(shownTiles(editor).size(), 28u);
    EXPECT_TRUE(tile(editor, CaptionStyle::Headline)->isSelected());
    EXPECT_EQ(more->text(), QStringLiteral("Fewer styles"));
    more->click();
    EXPECT_EQ(shownTiles(editor).size(), 12u);
}

TEST(CaptionLookEditor, EditsReachTheLookAndEveryEditIsSignalled) {
    CaptionLookEditor editor;
    // Connected before setLook, so a signal sent by that call would be counted.
    QSignalSpy changes(&editor, &CaptionLookEditor::lookChanged);
    CaptionLook start;
    // A custom highlight is what brings up the "Style colour" button; once the tile below drops
    // the highlight, the button hides.
    start.highlight = QColor(Qt::red);
    editor.setLook(start);
    EXPECT_EQ(changes.count(), 0); // the page's own look is not an edit
    QPushButton* styleColour = editorButton(editor, QStringLiteral("Style colour"));
    ASSERT_NE(styleColour, nullptr);
    EXPECT_FALSE(styleColour->isHidden());

    // A tile sets its style and drops the custom highlight.
    tile(editor, CaptionStyle::Box)->click();
    EXPECT_EQ(editor.look().style, CaptionStyle::Box);
    EXPECT_EQ(editor.look().highlight, std::nullopt);
    EXPECT_TRUE(styleColour->isHidden());
    ASSERT_EQ(changes.count(), 1);
    // The signal carries the whole new look as its first argument, not just the field that
    // changed.
    EXPECT_EQ(changes.last().at(0).value<CaptionLook>(), editor.look());
    EXPECT_TRUE(hasLabel(editor, QStringLiteral("Highlight")));

    // Classic has no highlight row.
    tile(editor, CaptionStyle::Classic)->click();
    EXPECT_FALSE(hasLabel(editor, QStringLiteral("Highlight")));
    tile(editor, CaptionStyle::Pill)->click();
    EXPECT_TRUE(hasLabel(editor, QStringLiteral("Highlight")));

    // The toggles write their own fields.
    for (QCheckBox* box : editor.findChildren<QCheckBox*>()) {
        // Each box starts unticked, so one click turns it on. Going through all of them needs no
        // labels, and the order does not matter.
        box->click();
    }
    const CaptionLook& look = editor.look();
    EXPECT_TRUE(look.zoomOnKeyWords && look.emphasis && look.hookTitle && look.progressBar);
    // Three tile clicks and four checkbox clicks, one signal each.
    EXPECT_EQ(changes.count(), 3 + 4);
    EXPECT_EQ(editor.preview()->overlay().look(), look);
}

TEST(CaptionLookEditor, HidesTheEffectsAndPositionWhenThePageSaysSo) {
    CaptionLookEditor full;
    EXPECT_TRUE(hasLabel(full, QStringLiteral("Reels effects")));
    EXPECT_TRUE(hasLabel(full, QStringLiteral("Position")));
    EXPECT_EQ(full.findChildren<QCheckBox*>().size(), 4);

    // Video and aspect stay empty so that the two switches are what sets this editor apart from
    // the default one above.
    CaptionLookEditor bare({.video = std::nullopt,
                            .aspect = std::nullopt,
                            .showEffects = false,
                            .showPosition = false});
    EXPECT_FALSE(hasLabel(bare, QStringLiteral("Reels effects")));
    EXPECT_FALSE(hasLabel(bare, QStringLiteral("Position")));
    EXPECT_TRUE(bare.findChildren<QCheckBox*>().empty());
}

TEST(CaptionLookEditor, PreviewTakesTheVideosShapeAndFrameUnlessAnAspectIsGiven) {
    CaptionLookEditor editor;
    // No video and no aspect: 16:9 over the gradient.
    EXPECT_EQ(editor.preview()->shape().width, 300);
    EXPECT_EQ(editor.preview()->shape().bitmap, QSize(640, 360));
    EXPECT_TRUE(editor.preview()->background().isNull());

    // Stored 320×240, shown upright 240×320.
    editor.setVideo(test::media::rotatedClip());
    ASSERT_TRUE(test::waitFor([&] { return !editor.isLoadingFrame(); }));
    // The shape follows the upright size: 240 by 320 is portrait, so the box is 360 by 640 drawn
    // 200 wide.
    EXPECT_EQ(editor.previewAspect(), QSizeF(240, 320));
    EXPECT_EQ(editor.preview()->shape().bitmap, QSize(360, 640));
    EXPECT_EQ(editor.preview()->width(), 200);
    const QImage frame = editor.preview()->background();
    ASSERT_FALSE(frame.isNull());
    // The pixels must be turned as well, not just the reported size.
    EXPECT_LT(frame.width(), frame.height());

    // No video: the frame goes, the shape stays.
    editor.setVideo(std::nullopt);
    EXPECT_TRUE(editor.preview()->background().isNull());
    EXPECT_EQ(editor.preview()->shape().width, 200);

    // A fixed aspect wins over the video's own.
    CaptionLookEditor fixed({.video = test::media::rotatedClip(),
                             .aspect = QSize(16, 9),
                             .showEffects = true,
                             .showPosition = true});
    ASSERT_TRUE(test::waitFor([&] { return !fixed.isLoadingFrame(); }));
    EXPECT_FALSE(fixed.preview()->background().isNull());
    EXPECT_EQ(fixed.preview()->shape().bitmap, QSize(640, 360));
    // No second wait: the video's own shape is already known from the load above and takes over as
    // soon as the fixed one is cleared.
    fixed.setAspect(std::nullopt);
    EXPECT_EQ(fixed.preview()->shape().bitmap, QSize(360, 640));
}

TEST(CaptionLookEditor, AVideoThatCannotBeReadLeavesTheGradientAndTheLastShape) {
    test::ScratchDir dir;
    test::writeFile(dir / "broken.mp4", "not a video");
    // Starts in portrait so that the 200 checked below can be told from the 300 of an editor with
    // no video or aspect.
    CaptionLookEditor editor(
        {.video = std::nullopt, .aspect = QSize(9, 16), .showEffects = true, .showPosition = true});
    editor.setVideo(dir / "broken.mp4");
    // The loading state must end on failure too, or this wait would time out.
    ASSERT_TRUE(test::waitFor([&] { return !editor.isLoadingFrame(); }));
    EXPECT_TRUE(editor.preview()->background().isNull());
    EXPECT_EQ(editor.preview()->shape().width, 200);
    EXPECT_TRUE(editor.preview()->frame(2).has_value());
}

TEST(CaptionPreview, DrawsTheHookOnlyInTheFirstSecondsAndLeavesTheRestClear) {
    CaptionPreview preview;
    preview.setAspect(QSizeF(9, 16));
    CaptionLook look;
    // Both baselines are taken before the hook is switched on, at a time inside its showing and
    // one after it.
    const QImage plainEarly = *preview.frame(1);
    const QImage plainLate = *preview.frame(4);
    look.hookTitle = true;
    preview.setLook(look);
    EXPECT_NE(*preview.frame(1), plainEarly);
    EXPECT_EQ(*preview.frame(4), plainLate);
    // Without a frame the gradient shows through where nothing is drawn.
    EXPECT_EQ(plainEarly.size(), QSize(360, 640));
    // A point near the left edge at half height, away from the caption, must stay fully
    // transparent.
    EXPECT_EQ(qAlpha(plainEarly.pixel(5, 320)), 0);
}

} // namespace
} // namespace kestrova::ui::tools
