/*
 * Checks how the history of made files is saved, read back and repaired, and how routes compare.
 * Most tests go through an AppStore bound to a file in a scratch folder, then look at the raw
 * bytes or load the file again. Damaged content must cost as little as possible: good entries
 * survive and the original bytes are kept beside the file with ".bad" added. The list runs from
 * newest to oldest, since a new record goes in front.
 */
#include "core/History.h"
#include "TestSupport.h"
#include "core/AppStore.h"
#include "core/Output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unordered_set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace kestrova {
namespace {

// Builds one entry as raw JSON, so tests can write content that the saving code would not produce.
// Nothing is escaped: a quote or backslash in an argument would break the JSON. std::to_string
// writes six decimals and no exponent, so 1000.5 becomes 1000.500000 and 1e300 a very long number.
std::string entry(const std::string& id, const std::string& tool, double date,
                  const std::string& path) {
    return R"({"id":")" + id + R"(","tool":")" + tool + R"(","date":)" + std::to_string(date) +
           R"(,"path":")" + path + R"("})";
}

const std::string kId1 = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string kId2 = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

TEST(History, WritesTheFileFormatAndReadsItBack) {
    test::ScratchDir scratch;
    const fs::path file = scratch / "history.json";
    {
        // The inner block ends this store's life, so what follows depends on the file alone.
        AppStore store(file);
        // Two outputs of one run become two entries in the given order, sharing one date.
        store.record(ToolID::compressVideo, {"/tmp/a b/one.mp4", "/tmp/two.mp4"});
        ASSERT_EQ(store.history().size(), 2u);
        EXPECT_EQ(store.history()[0].path, "/tmp/a b/one.mp4");
        EXPECT_EQ(store.history()[0].date, store.history()[1].date);
    }
    const std::string text = test::readFile(file);
    // Slashes are expected in their escaped form. JSON parsers read "\/" and "/" alike, so parsing
    // could not reveal a change here; only the raw text can.
    EXPECT_NE(text.find(R"(\/tmp\/a b\/one.mp4)"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
    EXPECT_EQ(text.find("\": "), std::string::npos) << "compact";
    const json root = json::parse(text);
    ASSERT_TRUE(root.is_array());
    const json& first = root[0];
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(first["tool"], "compressVideo");
    const std::string id = first["id"];
    // 36 characters is the length of a UUID with its four hyphens; the next check wants its
    // letters in upper case.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id, QString::fromStdString(id).toUpper().toStdString());
    const double since2001 = first["date"];
    const double expected = History::toReferenceSeconds(std::chrono::system_clock::now());
    // A minute of tolerance absorbs a slow machine, while a wrong starting point for the date
    // scale would be off by far more.
    EXPECT_NEAR(since2001, expected, 60);

    AppStore reopened(file);
    ASSERT_EQ(reopened.history().size(), 2u);
    EXPECT_EQ(reopened.history()[1].path, "/tmp/two.mp4");
}

TEST(History, KeepsTheEntriesThatDecodeAndSavesTheFileAside) {
    test::ScratchDir scratch;
    const fs::path file = scratch / "history.json";
    // The first and last entries are good. The second names an unknown tool and the third has an
    // id that is no UUID, so each must be dropped without taking its neighbours along.
    const std::string original = "[" + entry(kId1, "trimVideo", 1000.5, "/a.mp4") + "," +
                                 entry(kId2, "notATool", 1001, "/b.mp4") + "," +
                                 R"({"id":"x","tool":"trimVideo","date":1,"path":"/c"})" + "," +
                                 entry(kId2, "cutAudio", 1002, "/d.m4a") + "]";
    test::writeFile(file, original);
    const auto items = History::load(file);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, kId1);
    EXPECT_EQ(items[1].tool, ToolID::cutAudio);
    EXPECT_NEAR(History::toReferenceSeconds(items[0].date), 1000.5, 1e-6);
    // The copy must equal the input byte for byte, including the two entries that were dropped,
    // because the next save writes just the survivors.
    EXPECT_EQ(test::readFile(scratch / "history.json.bad"), original);
}

TEST(History, MovesAnUnreadableFileAsideBeforeAnythingOverwritesIt) {
    test::ScratchDir scratch;
    const fs::path file = scratch / "history.json";
    test::writeFile(file, "{not json");
    AppStore store(file);
    EXPECT_TRUE(store.history().empty());
    EXPECT_EQ(test::readFile(scratch / "history.json.bad"), "{not json");
    // The first record overwrites the history file, so the copy must already exist by then and
    // must stay as it was.
    store.record(ToolID::trimVideo, {"/x.mp4"});
    EXPECT_EQ(test::readFile(scratch / "history.json.bad"), "{not json");
}

TEST(History, LoadsLongFilesWholeAndTrimsToFiveHundredOnRecord) {
    test::ScratchDir scratch;
    const fs::path file = scratch / "history.json";
    std::vector<HistoryItem> many;
    for (int i = 0; i < 600; ++i) {
        // Entry i has the path "/f" plus i and a date of i seconds, which makes the survivors easy
        // to name.
        many.push_back({Output::newUUID(), ToolID::trimVideo, History::fromReferenceSeconds(i),
                        "/f" + std::to_string(i)});
    }
    History::save(file, many);
    AppStore store(file);
    // Loading does not trim; the limit takes effect with the next record.
    EXPECT_EQ(store.history().size(), 600u);
    store.record(ToolID::cutAudio, {"/new1", "/new2", "/new3"});
    ASSERT_EQ(store.history().size(), 500u);
    EXPECT_EQ(store.history()[0].path, "/new1");
    EXPECT_EQ(store.history()[2].path, "/new3");
    // Three new entries leave room for 497 old ones, /f0 to /f496, so position 499 holds /f496.
    // The cut goes by position and not by date: /f0 has the earliest date and still stays.
    EXPECT_EQ(store.history()[499].path, "/f496");
}

// The first and third entries share an id, so removing one takes both and leaves kId2. The made
// file must outlive both removal and clearing, because history holds paths and does not own the
// files.
TEST(History, RemoveDropsEveryEntryWithTheIdAndClearWritesAnEmptyArray) {
    test::ScratchDir scratch;
    const fs::path file = scratch / "history.json";
    test::writeFile(scratch / "made.mp4", "keep me");
    test::writeFile(file, "[" + entry(kId1, "trimVideo", 1, (scratch / "made.mp4").string()) + "," +
                              entry(kId2, "trimVideo", 2, "/b") + "," +
                              entry(kId1, "trimVideo", 3, "/c") + "]");
    AppStore store(file);
    ASSERT_EQ(store.history().size(), 3u);
    store.removeHistory(store.history()[0]);
    ASSERT_EQ(store.history().size(), 1u);
    EXPECT_EQ(store.history()[0].id, kId2);
    store.clearHistory();
    EXPECT_EQ(test::readFile(file), "[]");
    EXPECT_EQ(test::readFile(scratch / "made.mp4"), "keep me");
}

TEST(History, APathThatIsNotUTF8IsSavedWithoutThrowing) {
    test::ScratchDir scratch;
    const fs::path file = scratch / "history.json";
    AppStore store(file);
    store.record(ToolID::trimVideo, {"/tmp/ok.mp4"});
    // The lone byte E9 is not valid UTF-8, and nlohmann::json throws by default when it has to
    // write such a string. The save must cope with that, or one odd file name would cost the whole
    // history.
    EXPECT_NO_THROW(store.record(ToolID::trimVideo, {"/tmp/caf\xe9.mp4"}));
    ASSERT_EQ(store.history().size(), 2u);
    EXPECT_EQ(store.history()[0].path, "/tmp/caf\xe9.mp4") << "the list in memory is exact";
    const auto saved = History::load(file);
    ASSERT_EQ(saved.size(), 2u) << "both entries reach the file";
    // The older entry must come back exactly. The odd path's saved form is left open, as its bytes
    // cannot be written to JSON unchanged.
    EXPECT_EQ(saved[1].path, "/tmp/ok.mp4");
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

// A date of 1e300 seconds lies far beyond what the system clock type can hold, so converting it
// needs a bound. The entry still counts as readable, and so does the all-zero id: neither may be
// dropped or cause a ".bad" copy.
TEST(History, AcceptsTheNilIdAndSurvivesDatesOutOfRange) {
    test::ScratchDir scratch;
    const fs::path file = scratch / "history.json";
    test::writeFile(
        file,
        "[" + entry("00000000-0000-0000-0000-000000000000", "trimVideo", 1e300, "/a.mp4") + "]");
    const auto items = History::load(file);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(fs::exists(scratch / "history.json.bad"));
}

TEST(Routes, AreEqualAndHashableByKindAndTool) {
    // Six routes go in and four remain. The repeated trimVideo page accounts for one, so exactly
    // one more must equal another route. Equal routes must also hash alike, or the set could keep
    // both.
    const std::unordered_set<Route> routes{Route{},
                                           Route::toolPage(ToolID::trimVideo),
                                           Route::toolPage(ToolID::trimVideo),
                                           Route::toolPage(ToolID::cutAudio),
                                           Route{Route::Kind::history, ToolID::cutAudio},
                                           Route{Route::Kind::history, ToolID::trimVideo}};
    EXPECT_EQ(routes.size(), 4u);
}

} // namespace
} // namespace kestrova
