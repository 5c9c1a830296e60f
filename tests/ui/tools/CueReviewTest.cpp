// The cue review editor: edits through retime, rows named by their line in the full list
// under a search, the line under the playhead, the frame's shape, and the editor built
// offscreen with a real video and no sound device.
#include "ui/tools/CueReviewEditor.h"
#include "ui/tools/CueReviewModel.h"

#include "../../media/MediaFixtures.h"
#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

Cue line(double start, double end, const std::string& text) {
    std::vector<Word> words;
    size_t from = 0;
    while (from < text.size()) {
        const size_t space = text.find(' ', from);
        const size_t to = space == std::string::npos ? text.size() : space;
        words.emplace_back(text.substr(from, to - from), start, end);
        from = to + 1;
    }
    return Cue(start, end, std::move(words));
}

std::vector<Cue> sample() {
    return {line(0, 2, "The cat sat"), line(2, 4, "on the mat"), line(4, 6, "A CATALOGUE of cats"),
            line(5.5, 7, "overlapping words"), line(9, 10, "after a pause")};
}

std::vector<std::string> texts(const std::vector<Cue>& cues) {
    std::vector<std::string> all;
    for (const Cue& cue : cues) {
        all.push_back(cue.text);
    }
    return all;
}

TEST(CueListModel, EditsGoThroughRetimeAndKeepTheLinesTimes) {
    const struct {
        const char* typed;
        bool changes;
        std::string text;
        size_t words;
    } cases[] = {
        {"  on the mat \n", false, "on the mat", 3}, // only white space at the ends
        {"on  the   hat", true, "on the hat", 3},    // inner runs become one space
        {"  ", true, "", 0},                         // cleared: the line stays, empty
        {"a much longer line now", true, "a much longer line now", 5},
    };
    for (const auto& c : cases) {
        CueListModel model;
        model.setCues(sample());
        EXPECT_EQ(model.edit(1, QString::fromUtf8(c.typed)), c.changes) << c.typed;
        const Cue& edited = model.cues()[1];
        EXPECT_EQ(edited.text, c.text) << c.typed;
        EXPECT_EQ(edited.words.size(), c.words) << c.typed;
        EXPECT_EQ(edited.start, 2);
        EXPECT_EQ(edited.end, 4);
        EXPECT_EQ(model.cues().size(), 5u);
        EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString().toStdString(), c.text);
        if (c.changes && !edited.words.empty()) {
            // Spread over the line's span, in order.
            EXPECT_GE(edited.words.front().start, 2);
            EXPECT_LE(edited.words.back().end, 4);
            EXPECT_LE(edited.words.front().end, edited.words.back().start);
        }
    }
}

TEST(CueListModel, RowsUnderASearchNameTheirLineInTheFullList) {
    CueListModel model;
    model.setCues(sample());
    model.setSearch(QStringLiteral("CAT"));
    EXPECT_EQ(model.rows(), (std::vector<int>{0, 2}));
    model.setSearch(QStringLiteral(" ")); // used as typed: every line with a space
    EXPECT_EQ(model.rowCount(), 5);
    model.setSearch(QStringLiteral("ca"));
    EXPECT_EQ(model.rows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(model.rowOf(2), 1);
    EXPECT_EQ(model.rowOf(1), std::nullopt);

    // Row 1 under the search is line 2: its edit and delete touch line 2 only.
    EXPECT_TRUE(model.edit(1, QStringLiteral("A catalogue, edited")));
    EXPECT_EQ(texts(model.cues()),
              (std::vector<std::string>{"The cat sat", "on the mat", "A catalogue, edited",
                                        "overlapping words", "after a pause"}));
    model.remove(1);
    EXPECT_EQ(texts(model.cues()),
              (std::vector<std::string>{"The cat sat", "on the mat", "overlapping words",
                                        "after a pause"}));
    EXPECT_EQ(model.rows(), (std::vector<int>{0}));
    EXPECT_EQ(model.data(model.index(0), CueListModel::indexRole).toInt(), 0);
    model.setSearch(QStringLiteral("PAUSE"));
    EXPECT_EQ(model.data(model.index(0), CueListModel::indexRole).toInt(), 3);
    model.remove(0); // the last match: an empty list, one line fewer
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(texts(model.cues()),
              (std::vector<std::string>{"The cat sat", "on the mat", "overlapping words"}));
    model.setSearch({});
    EXPECT_EQ(model.rows(), (std::vector<int>{0, 1, 2}));
}

TEST(CueListModel, TheLineUnderThePlayheadAndTheRowTheListFollows) {
    const std::vector<Cue> cues = sample();
    const struct {
        double t;
        std::vector<bool> current;
    } cases[] = {
        {0, {true, false, false, false, false}},  {1.99, {true, false, false, false, false}},
        {2, {false, true, false, false, false}},  // the end belongs to the next line
        {5.6, {false, false, true, true, false}}, // overlapping lines are both current
        {8, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < cues.size(); ++i) {
            EXPECT_EQ(isCurrentCue(cues[i], c.t), c.current[i]) << c.t << " line " << i;
        }
    }
    CueListModel model;
    model.setCues(cues);
    QSignalSpy repaint(&model, &QAbstractItemModel::dataChanged);
    model.setTime(5.6);
    EXPECT_EQ(repaint.count(), 3); // line 0 left, lines 2 and 3 came
    EXPECT_TRUE(model.data(model.index(3), CueListModel::currentRole).toBool());
    EXPECT_EQ(model.followRow(5.6, true), 2);
    EXPECT_EQ(model.followRow(5.6, false), std::nullopt); // paused: the list stays
    EXPECT_EQ(model.followRow(8, true), std::nullopt);
    model.setSearch(QStringLiteral("words"));
    EXPECT_EQ(model.followRow(5.6, true), std::nullopt); // the current line is filtered out
    EXPECT_EQ(model.followRow(6.5, true), 0);
}

TEST(CueReviewShape, FrameWidthAndCaptionCanvasFollowTheVideo) {
    const struct {
        QSize aspect;
        int width;
        QSize canvas;
    } cases[] = {
        {{1920, 1080}, 340, {640, 360}}, {{1080, 1920}, 220, {360, 640}},
        {{1080, 1080}, 340, {640, 640}}, // square counts as landscape
        {{640, 480}, 340, {640, 480}},   {{0, 0}, 340, {640, 360}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CueFrameShape::frameWidth(c.aspect), c.width) << c.aspect.width();
        EXPECT_EQ(CueFrameShape::canvas(c.aspect), c.canvas) << c.aspect.width();
    }
    EXPECT_EQ(cueCountText(12), "12 lines");
    EXPECT_EQ(cueCountText(1), "1 line");
    EXPECT_EQ(cueTimeText(65.4), "1:05");
}

// Counts the pixels of an image that are not transparent.
int painted(const QImage& image) {
    int count = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            count += qAlpha(row[x]) > 0 ? 1 : 0;
        }
    }
    return count;
}

TEST(CueReviewEditor, WithoutAVideoOnlyTheListShows) {
    CueReviewEditor editor;
    editor.resize(700, 400);
    editor.setCues(sample());
    editor.setVideo(std::nullopt, 10);
    editor.show();
    EXPECT_FALSE(editor.videoView()->isVisible());
    EXPECT_EQ(editor.findChild<QLabel*>()->text(), "5 lines");
    EXPECT_EQ(editor.searchField()->placeholderText(), QString::fromUtf8("Find…"));
    EXPECT_EQ(editor.currentRow(), 0); // time stays 0: the first line stays current
    editor.seekToRow(4);
    EXPECT_EQ(editor.player().time(), 0);
    editor.searchField()->setText(QStringLiteral("cat"));
    EXPECT_EQ(editor.list()->model()->rowCount(), 2);

    // Typing into the second match edits line 2 as it goes, and the field closes on Return.
    QSignalSpy edits(&editor, &CueReviewEditor::cuesChanged);
    QListView* list = editor.list();
    const QRect row = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(90, 10));
    QPlainTextEdit* field = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (field = list->findChild<QPlainTextEdit*>()); }));
    QTest::keyClicks(field, " too");
    EXPECT_EQ(editor.cues()[2].text, "A CATALOGUE of cats too");
    EXPECT_EQ(editor.cues()[0].text, "The cat sat");
    EXPECT_EQ(edits.count(), 3); // the typed space alone changes nothing
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(editor.cues()[2].text, "A CATALOGUE of cats too");
}

TEST(CueReviewEditor, PlaysARealVideoWithCaptionsAtThePlayhead) {
    CueReviewEditor editor;
    editor.resize(800, 400);
    editor.setCues({line(0.2, 0.9, "First words here"), line(1.0, 1.9, "Second line of speech")});
    editor.setVideo(test::media::clip(), 2);
    editor.show();
    ASSERT_TRUE(test::waitFor([&] { return editor.aspect() == QSize(320, 240); }));
    EXPECT_TRUE(editor.videoView()->isVisible());
    EXPECT_EQ(editor.videoView()->size(), QSize(340, 255));

    // A click on the second line's time moves the playhead just inside it, paused.
    QSignalSpy edits(&editor, &CueReviewEditor::cuesChanged);
    QListView* list = editor.list();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.topLeft() + QPoint(14, 10));
    ASSERT_TRUE(test::waitFor([&] { return std::abs(editor.player().time() - 1.01) < 0.02; }));
    EXPECT_FALSE(editor.player().isPlaying());
    EXPECT_EQ(editor.currentRow(), 1);
    EXPECT_TRUE(list->model()->index(1, 0).data(CueListModel::currentRole).toBool());
    EXPECT_GT(painted(editor.captionImage()), 200);
    EXPECT_EQ(edits.count(), 0);

    // Deleting that line takes its caption off the picture at once.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(second.right() - 12, second.top() + 10));
    ASSERT_TRUE(test::waitFor([&] { return edits.count() == 1; }));
    EXPECT_EQ(editor.cues().size(), 1u);
    EXPECT_EQ(editor.cues().front().text, "First words here");
    EXPECT_EQ(painted(editor.captionImage()), 0);

    // Playing with no sound device moves the playhead.
    editor.player().playPause();
    const double from = editor.player().time();
    EXPECT_TRUE(test::waitFor([&] { return editor.player().time() > from + 0.2; }, 10000));
    editor.player().pause();
}

} // namespace
} // namespace kestrova::ui::tools
