#include "ui/kit/LazyColumn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include <map>
#include <optional>

using namespace kestrova::ui;

namespace {

// Rows of a fixed height each (every seventh is tall), counting how often each is made.
struct Rows {
    std::map<int, int> made;
    std::map<int, int> heights;
    int height(int index) const {
        const auto found = heights.find(index);
        return found != heights.end() ? found->second : (index % 7 == 0 ? 90 : 30);
    }
    LazyColumn::Factory factory() {
        return [this](int index, QWidget* parent) {
            ++made[index];
            auto* label = new QLabel(QString::number(index), parent);
            label->setFixedHeight(height(index));
            return label;
        };
    }
};

void settle(int turns = 50) {
    for (int i = 0; i < turns; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A 400-pixel column with margins of 10 and rows 5 apart, in a view 300 high.
void shown(LazyColumn& column, int count) {
    column.setColumn(400, QMargins(10, 10, 10, 10), 5);
    column.resize(500, 300);
    column.show();
    column.reset(count);
    settle();
}

int builtCount(const LazyColumn& column) {
    int count = 0;
    for (int i = 0; i < column.count(); ++i) {
        count += column.built(i) != nullptr;
    }
    return count;
}

// Where row `index` shows in the view, or none when it is not made.
std::optional<int> shownAt(const LazyColumn& column, int index) {
    QWidget* row = column.built(index);
    return row ? std::optional(row->y()) : std::nullopt;
}

} // namespace

// Thousands of rows cost a few screens of widgets; the far ones are made as they scroll
// near and dropped again, and the content is as tall as the rows measured.
TEST(LazyColumn, MakesOnlyTheRowsNearTheView) {
    Rows rows;
    LazyColumn column(rows.factory());
    shown(column, 2000);
    EXPECT_TRUE(column.isAtBottom());
    EXPECT_NE(column.built(1999), nullptr);
    EXPECT_EQ(column.built(0), nullptr);
    EXPECT_LT(builtCount(column), 40);
    EXPECT_EQ(column.built(1999)->height(), rows.height(1999));
    EXPECT_EQ(column.built(1999)->width(), 400) << "the column's widest extent";
    EXPECT_EQ(column.built(1999)->x(), (column.viewport()->width() - 400) / 2) << "centred";

    column.verticalScrollBar()->setValue(0);
    settle();
    ASSERT_NE(column.built(0), nullptr);
    EXPECT_EQ(shownAt(column, 0), 10);
    EXPECT_EQ(shownAt(column, 1), 10 + 90 + 5);
    EXPECT_EQ(column.built(1999), nullptr);
    EXPECT_LT(builtCount(column), 40);
    EXPECT_FALSE(column.isAtBottom());

    // Every row measured: the scroll range is the real content height.
    for (int v = 0; v < column.verticalScrollBar()->maximum(); v += 250) {
        column.verticalScrollBar()->setValue(v);
        settle(2);
    }
    int content = 10 + 10 - 5;
    for (int i = 0; i < 2000; ++i) {
        content += rows.height(i) + 5;
    }
    EXPECT_EQ(column.verticalScrollBar()->maximum(), content - column.viewport()->height());
}

// At the bottom, new rows stay in view; scrolled up, new rows and rows changing height above
// the view leave what the person reads where it is.
TEST(LazyColumn, FollowsTheBottomOnlyUntilScrolledUp) {
    Rows rows;
    LazyColumn column(rows.factory());
    shown(column, 100);
    column.insert(100);
    settle();
    ASSERT_NE(column.built(100), nullptr);
    EXPECT_EQ(column.built(100)->geometry().bottom() + 1, column.viewport()->height() - 10);

    column.verticalScrollBar()->setValue(column.verticalScrollBar()->maximum() / 2);
    settle();
    int reading = -1;
    for (int i = 0; i < column.count() && reading < 0; ++i) {
        if (auto at = shownAt(column, i); at && *at >= 0) {
            reading = i;
        }
    }
    ASSERT_GE(reading, 0);
    const int before = *shownAt(column, reading);
    column.insert(101);
    // Wholly above the view (the row before it may show its lower part).
    rows.heights[reading - 2] = 200;
    column.change(reading - 2);
    settle();
    EXPECT_EQ(shownAt(column, reading), before);
    EXPECT_EQ(column.built(101), nullptr);

    // A changed row is made again with its new content.
    const int made = rows.made[reading];
    column.change(reading);
    settle();
    EXPECT_EQ(rows.made[reading], made + 1);

    column.remove(0);
    column.scrollToBottom();
    settle();
    EXPECT_NE(column.built(100), nullptr) << "the last row, after a removal";
    EXPECT_TRUE(column.isAtBottom());
}

// The leading and trailing widgets are laid out as rows while shown and take no room hidden.
TEST(LazyColumn, LeadingAndTrailingTakeRoomOnlyWhenShown) {
    Rows rows;
    LazyColumn column(rows.factory());
    column.setColumn(400, QMargins(10, 10, 10, 10), 5);
    column.resize(500, 300);
    auto* empty = new QLabel(QStringLiteral("Nothing yet"));
    empty->setFixedHeight(50);
    auto* working = new QLabel(QStringLiteral("Working"));
    working->setFixedHeight(20);
    column.setLeading(empty);
    column.setTrailing(working);
    column.show();
    column.reset(2);
    settle();
    EXPECT_EQ(empty->y(), 10);
    EXPECT_EQ(shownAt(column, 0), 10 + 50 + 5);
    EXPECT_EQ(working->y(), 10 + 50 + 5 + 90 + 5 + 30 + 5);

    empty->hide();
    working->hide();
    settle();
    EXPECT_EQ(shownAt(column, 0), 10);
    working->show();
    settle();
    EXPECT_EQ(working->y(), 10 + 90 + 5 + 30 + 5);
}
