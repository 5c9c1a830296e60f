/*
 * Covers what a history row shows and how the list model passes it on. relativeDate() and
 * describe() take the current time and locale as arguments, so their texts do not hang on the
 * clock or the machine's language. The model reads its rows from an AppStore, while presence and
 * size come from the files in a scratch folder, which the tests create and delete to move a row
 * between its two states.
 */
#include "app/HistoryModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

namespace kestrova::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

struct DateCase {
    std::chrono::milliseconds offset; // from now; negative is in the past
    const char* locale;
    const char* text;
};

TEST(RelativeDate, NamesTheLargestWholeUnit) {
    const Clock::time_point now = Clock::from_time_t(1'800'000'000);
    // Units are cut, not rounded: 119 seconds hold one whole minute, 3 h 59 min stay 3 hours, and
    // 20 days are 2 weeks with 6 days dropped. A single day, week, month or year gets its own
    // wording, so 30 hours read as "yesterday". Less than a second counts as "now".
    const DateCase cases[] = {
        {0s, "en", "now"},
        {-400ms, "en", "now"},
        {-30s, "en", "30 seconds ago"},
        {-119s, "en", "1 minute ago"},
        {-3h - 59min, "en", "3 hours ago"},
        {-30h, "en", "yesterday"},
        {-3 * 24h, "en", "3 days ago"},
        {-8 * 24h, "en", "last week"},
        {-20 * 24h, "en", "2 weeks ago"},
        {-40 * 24h, "en", "last month"},
        {-400 * 24h, "en", "last year"},
        {-800 * 24h, "en", "2 years ago"},
        {2h, "en", "in 2 hours"},
        {-30h, "de", "gestern"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset.count()) + " ms, " + c.locale);
        EXPECT_EQ(relativeDate(now + c.offset, now, c.locale).toStdString(), c.text);
    }
}

TEST(HistoryRow, ShowsSizeForPresentFilesAndNothingForMissingOnes) {
    test::ScratchDir scratch;
    const auto present = scratch / "Clip compressed.mp4";
    test::writeFile(present, "12345");
    const Clock::time_point now = Clock::now();
    // Both items are dated from the same now that describe() gets later, so the age is exactly
    // three hours however long the test takes.
    const HistoryItem made{"A", ToolID::compressVideo, now - 3h, present.string()};
    const HistoryItem gone{"B", ToolID::compressVideo, now - 3h, (scratch / "gone.mp4").string()};

    const HistoryRowInfo shown = describe(made, now, "en");
    EXPECT_EQ(shown.name, "Clip compressed.mp4");
    EXPECT_EQ(shown.tool.toStdString(), ToolIDs::info(ToolID::compressVideo).title);
    EXPECT_EQ(shown.date, "3 hours ago");
    EXPECT_TRUE(shown.exists);
    EXPECT_EQ(shown.size, QString("5 bytes"));

    const HistoryRowInfo missing = describe(gone, now, "en");
    EXPECT_FALSE(missing.exists);
    // A missing file has no size at all, which keeps it apart from an empty file of 0 bytes.
    EXPECT_FALSE(missing.size.has_value());

    // Existence is read anew: a file put back shows as present again.
    test::writeFile(gone.path, "1");
    EXPECT_TRUE(describe(gone, now, "en").exists);
}

TEST(HistoryListModel, FollowsTheStoreAndDragsOnlyPresentFiles) {
    test::ScratchDir scratch;
    AppStore store(scratch / "history.json");
    HistoryListModel model(store);
    const auto kept = scratch / "kept.mp4";
    const auto removed = scratch / "removed.mp4";
    test::writeFile(kept, "x");
    test::writeFile(removed, "x");
    store.record(ToolID::compressVideo, {kept, removed});
    // Deleted after recording: the entry stays in the list and only its state changes.
    std::filesystem::remove(removed);
    ASSERT_EQ(model.rowCount(), 2);

    const QModelIndex first = model.index(0);
    const QModelIndex second = model.index(1);
    EXPECT_EQ(model.data(first).toString(), "kept.mp4");
    EXPECT_TRUE(model.data(first, HistoryListModel::ExistsRole).toBool());
    EXPECT_EQ(model.data(first, HistoryListModel::SizeRole).toString(), "1 byte");
    EXPECT_FALSE(model.data(second, HistoryListModel::ExistsRole).toBool());
    EXPECT_TRUE(model.data(second, HistoryListModel::SizeRole).toString().isEmpty());

    // mimeData() returns a new object that the caller owns, hence the unique_ptr.
    const std::unique_ptr<QMimeData> present(model.mimeData({first}));
    ASSERT_EQ(present->urls().size(), 1);
    EXPECT_EQ(present->urls().front().toLocalFile().toStdString(), kept.string());
    // Dragging a missing file still gives an object, but one without URLs, so there is nothing to
    // drop.
    const std::unique_ptr<QMimeData> missing(model.mimeData({second}));
    EXPECT_TRUE(missing->urls().isEmpty());

    store.removeHistory(store.history().front());
    ASSERT_EQ(model.rowCount(), 1);
    // The index is made anew because first and second date from before the removal. The entry that
    // was in row 1 has moved up to row 0.
    EXPECT_EQ(model.data(model.index(0)).toString(), "removed.mp4");
    EXPECT_TRUE(std::filesystem::exists(kept)); // only the list changes
}

} // namespace
} // namespace kestrova::app
