/*
 * Drives the history page as a real widget over a store in a scratch folder. One test records a
 * present and a deleted file, checks the rows, then clears the store and expects the view to
 * switch to its empty state by itself. The other selects a row and inspects the drawn pixels to
 * see that its buttons stand out. Child widgets are found by object name, so renaming one in the
 * view breaks these tests.
 */
#include "app/HistoryView.h"
#include "app/HistoryModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>

namespace kestrova::app {
namespace {

TEST(HistoryView, ShowsPresentAndMissingEntriesThenTheEmptyState) {
    test::ScratchDir scratch;
    AppStore store(scratch / "history.json");
    const auto present = scratch / "Talk compressed.mp4";
    const auto missing = scratch / "Talk trimmed.mp4";
    test::writeFile(present, std::string(2000, 'x'));
    test::writeFile(missing, "x");
    // Recorded first, yet expected in row 1 below: the newest entry comes first.
    store.record(ToolID::trimVideo, {missing});
    store.record(ToolID::compressVideo, {present});
    std::filesystem::remove(missing);

    HistoryView view(store);
    view.resize(900, 500);
    // isVisible() is true only once the parents are shown too, so the checks below need this call.
    view.show();
    auto* list = view.findChild<QListView*>("historyList");
    auto* clear = view.findChild<QPushButton*>("clearHistory");
    auto* empty = view.findChild<QWidget*>("historyEmpty");
    // findChild() gives null for an unknown name; stopping here avoids using a null pointer below.
    ASSERT_TRUE(list && clear && empty);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(clear->isEnabled());

    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "Talk compressed.mp4");
    EXPECT_TRUE(model->index(0, 0).data(HistoryListModel::ExistsRole).toBool());
    EXPECT_EQ(model->index(0, 0).data(HistoryListModel::SizeRole).toString(), "2 KB");
    EXPECT_FALSE(model->index(1, 0).data(HistoryListModel::ExistsRole).toBool());
    // Drawing both kinds of row works (the missing one carries its badge).
    EXPECT_FALSE(view.grab().isNull());

    // Clears the store, not the view, so the changes below show that the view follows it. The
    // output file stays on disk, and the folder button stays usable with an empty list.
    store.clearHistory();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(present));
    EXPECT_TRUE(view.findChild<QPushButton*>("openOutputFolder")->isEnabled());
}

// The folder and tool-menu buttons stay visible on the selected row's fill.
TEST(HistoryView, SelectedRowKeepsItsButtons) {
    test::ScratchDir scratch;
    AppStore store(scratch / "history.json");
    const auto file = scratch / "Talk.mp4";
    test::writeFile(file, "x");
    store.record(ToolID::trimVideo, {file});
    HistoryView view(store);
    view.resize(900, 500);
    view.show();
    // An active window and a focused list are needed because styles may draw a selection
    // differently without them.
    QApplication::setActiveWindow(&view);
    auto* list = view.findChild<QListView*>("historyList");
    ASSERT_NE(list, nullptr);
    list->setFocus();
    const QModelIndex index = list->model()->index(0, 0);
    list->setCurrentIndex(index);
    ASSERT_TRUE(list->selectionModel()->isSelected(index));

    const QImage shot = list->viewport()->grab().toImage();
    // The image is measured in device pixels but the rectangles in logical ones, so each
    // coordinate is multiplied by this ratio before a pixel is read.
    const qreal ratio = shot.devicePixelRatio();
    const QRect row = list->visualRect(index);
    // Repeats the layout of the row: two buttons of 22 with a gap of 6, ending 12 before the right
    // edge. With row.right() at 899 the area starts at 837 and is 50 wide. A change to the drawn
    // layout has to be made here too.
    const QRect buttons(row.right() - 12 - 2 * 22 - 6, row.center().y() - 11, 2 * 22 + 6, 22);
    // Sampled 30 to the left of the buttons, where the row should show nothing but its fill.
    const QColor fill =
        shot.pixelColor(int((buttons.left() - 30) * ratio), int(row.center().y() * ratio));
    int marked = 0;
    for (int y = int(buttons.top() * ratio); y < int(buttons.bottom() * ratio); ++y) {
        for (int x = int(buttons.left() * ratio); x < int(buttons.right() * ratio); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // Adds up the differences of the three channels; a pixel counts above 120. White on a
            // fill of (50, 100, 200) gives 205 + 155 + 55 = 415 and counts, while slight shading
            // does not.
            marked += std::abs(pixel.red() - fill.red()) + std::abs(pixel.green() - fill.green()) +
                                  std::abs(pixel.blue() - fill.blue()) >
                              120
                          ? 1
                          : 0;
        }
    }
    EXPECT_GT(marked, 40);
}

} // namespace
} // namespace kestrova::app
