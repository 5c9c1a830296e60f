/*
 * Checks that a prepared copy is found only while its original is unchanged and the copy still
 * exists, and that a file which needs no preparing comes back under its own path. The cache test
 * uses small text files in a scratch folder and takes one entry through storing, rewriting and
 * deleting in that order.
 */
#include "agent/PrepCache.h"

#include "MediaFixtures.h"
#include "TestSupport.h"
#include "core/Reporter.h"

#include <gtest/gtest.h>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;

TEST(PrepCache, EntriesBelongToOneVersionOfAFile) {
    const kestrova::test::ScratchDir dir;
    // A file that does not exist still gets a key, its path followed by zeros.
    EXPECT_EQ(PrepCache::key(dir / "none.mkv"), (dir / "none.mkv").string() + "|0.0|0");

    const fs::path original = dir / "talk.mkv";
    const fs::path copy = dir / "talk.mp4";
    kestrova::test::writeFile(original, "v1");
    kestrova::test::writeFile(copy, "copy");
    PrepCache cache;
    cache.put(original, copy);
    EXPECT_EQ(cache.get(original), copy);

    // A rewritten original is a new version; the old entry is no longer found.
    kestrova::test::writeFile(original, "version 2");
    EXPECT_EQ(cache.get(original), std::nullopt);

    // Storing again ties the copy to the rewritten original, so the miss below comes from the
    // deleted copy alone.
    cache.put(original, copy);
    fs::remove(copy);
    EXPECT_EQ(cache.get(original), std::nullopt);
}

TEST(PrepCache, ReadableFilesAreUsedAsTheyAre) {
    const fs::path mkv = kestrova::test::media::mkvClip();
    std::vector<std::string> statuses;
    auto reporter = Reporter::make([&](std::optional<double>, std::optional<std::string> text) {
        if (text) {
            statuses.push_back(*text);
        }
    });
    EXPECT_EQ(prepared(mkv, *reporter), mkv);
    EXPECT_TRUE(statuses.empty());
}

} // namespace
} // namespace kestrova::agent
