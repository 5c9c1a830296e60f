#include "app/HistoryView.h"
#include "app/HistoryModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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
    store.record(ToolID::trimVideo, {missing});
    store.record(ToolID::compressVideo, {present});
    std::filesystem::remove(missing);

    HistoryView view(store);
    view.resize(900, 500);
    view.show();
    auto* list = view.findChild<QListView*>("historyList");
    auto* clear = view.findChild<QPushButton*>("clearHistory");
    auto* empty = view.findChild<QWidget*>("historyEmpty");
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

    store.clearHistory();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(present));
    EXPECT_TRUE(view.findChild<QPushButton*>("openOutputFolder")->isEnabled());
}

} // namespace
} // namespace kestrova::app
