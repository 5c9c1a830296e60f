/*
 * Checks what VideoModel concludes from the files in its folder, and what it does to them: whether
 * the model counts as installed, whether its runtime is ready, how many bytes are there, and how
 * installing and removing behave. The tests write to the very paths VideoModel returns and then
 * question its static functions, so the folder is state they all share. The fixture clears it
 * after each test; two of these tests running at once on the same folder would disturb each other.
 */
#include "aivideo/VideoModelFolder.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Strings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The size check spots the first pin, when only "[" has been written, so a and b give ["a","b"]
// and no pins give []. Nothing is escaped: a pin must not hold a quote or a backslash.
std::string pinsJson(const std::vector<std::string>& pins) {
    std::string text = "[";
    for (const std::string& pin : pins) {
        text += (text.size() > 1 ? ",\"" : "\"") + pin + "\"";
    }
    return text + "]";
}

// Returns strings of its own, which a test can swap, drop or add to without touching the constant
// list.
std::vector<std::string> thePins() {
    return {VideoModel::packages.begin(), VideoModel::packages.end()};
}

class VideoModelFolderTest : public ::testing::Test {
protected:
    // The owner's rights come back first, since a folder without them can't be emptied. Errors are
    // ignored because the folder often doesn't exist. The install table also calls this between
    // its cases.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(VideoModel::folder(), fs::perms::owner_all, ignored);
        fs::remove_all(VideoModel::folder(), ignored);
    }
    // The mode is set after writing and replaces the one the file was created with, so a case can
    // take the execute right away.
    static void writePython(fs::perms perms = fs::perms::owner_all) {
        fs::create_directories(VideoModel::python().parent_path());
        test::writeFile(VideoModel::python(), "#!/bin/sh\n");
        fs::permissions(VideoModel::python(), perms);
    }
    // extra goes in unchanged before the closing brace, so it has to start with its own comma, as
    // in ,"when":"today".
    static std::string record(const std::string& revision, const std::vector<std::string>& pins,
                              const std::string& extra = "") {
        return "{\"revision\":\"" + revision + "\",\"packages\":" + pinsJson(pins) + extra + "}";
    }
};

TEST_F(VideoModelFolderTest, InstalledNeedsTheExactRecordAndAnExecutablePython) {
    const std::string revision(VideoModel::revision);
    std::vector<std::string> swapped = thePins();
    // Three near misses of the pin list follow: the same pins in another order, one fewer and one
    // more. None may pass for the exact list.
    std::swap(swapped[0], swapped[1]);
    std::vector<std::string> fewer = thePins();
    fewer.pop_back();
    std::vector<std::string> more = thePins();
    more.push_back("extra==1.0");
    // Differs from the revision in letter case alone, to show that the comparison doesn't fold
    // case.
    const std::string upper = Strings::asciiUpper(revision);
    struct Case {
        const char* what;
        std::optional<std::string> record; // none: no file
        bool python;
        // Matters only when python is true; otherwise no file is written that could carry it.
        fs::perms perms;
        bool installed;
    };
    const Case cases[] = {
        {"exact", record(revision, thePins()), true, fs::perms::owner_all, true},
        {"extra keys", record(revision, thePins(), ",\"when\":\"today\""), true,
         fs::perms::owner_all, true},
        {"no record", std::nullopt, true, fs::perms::owner_all, false},
        {"not json", "{revision", true, fs::perms::owner_all, false},
        {"an array", "[" + record(revision, thePins()) + "]", true, fs::perms::owner_all, false},
        {"upper-case revision", record(upper, thePins()), true, fs::perms::owner_all, false},
        {"pins in another order", record(revision, swapped), true, fs::perms::owner_all, false},
        {"one pin less", record(revision, fewer), true, fs::perms::owner_all, false},
        {"one pin more", record(revision, more), true, fs::perms::owner_all, false},
        {"revision a number", "{\"revision\":1,\"packages\":" + pinsJson(thePins()) + "}", true,
         fs::perms::owner_all, false},
        {"no python", record(revision, thePins()), false, fs::perms::owner_all, false},
        {"python not executable", record(revision, thePins()), true,
         fs::perms::owner_read | fs::perms::owner_write, false},
    };
    for (const Case& c : cases) {
        // Without this, a record or a python left by the case before would make "no record" or "no
        // python" look installed.
        TearDown();
        fs::create_directories(VideoModel::folder());
        if (c.record) {
            test::writeFile(VideoModel::marker(), *c.record);
        }
        if (c.python) {
            writePython(c.perms);
        }
        // The model files are never looked at: the model folder stays empty.
        EXPECT_EQ(VideoModel::isInstalled(), c.installed) << c.what;
    }
}

TEST_F(VideoModelFolderTest, RuntimeReadyNeedsTheMarkerExactly) {
    // Pins are joined by line breaks with none after the last, so two pins give "a\nb".
    std::string pins;
    for (std::string_view pin : VideoModel::packages) {
        pins += (pins.empty() ? "" : "\n") + std::string(pin);
    }
    writePython();
    test::writeFile(VideoModel::packagesMarker(), pins);
    EXPECT_TRUE(VideoModel::runtimeReady());
    // One line break at the end is already enough to make the marker wrong.
    test::writeFile(VideoModel::packagesMarker(), pins + "\n");
    EXPECT_FALSE(VideoModel::runtimeReady());
    // The right text goes back first, so that the missing python is the only reason left for the
    // last check to fail.
    test::writeFile(VideoModel::packagesMarker(), pins);
    fs::remove(VideoModel::python());
    EXPECT_FALSE(VideoModel::runtimeReady());
}

TEST_F(VideoModelFolderTest, SizesAndGigabytes) {
    // The two differ by 2,600,000,000 bytes, in line with the 2.6 GB expected for the runtime
    // below.
    EXPECT_EQ(VideoModel::modelBytes, 19'037'105'642);
    EXPECT_EQ(VideoModel::totalBytes, 21'637'105'642);
    // A gigabyte here is 1,000,000,000 bytes, shown with one decimal: 21,637,105,642 gives 21.6,
    // where units of 1024 would give 20.2. 50,000,000 is 0.05 and rounds up to 0.1, while 999,999
    // vanishes into 0.0.
    const std::pair<std::int64_t, const char*> cases[] = {
        {VideoModel::totalBytes, "21.6 GB"},
        {VideoModel::modelBytes, "19.0 GB"},
        {VideoModel::runtimeBytes, "2.6 GB"},
        {0, "0.0 GB"},
        {999'999, "0.0 GB"},
        {50'000'000, "0.1 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(VideoModel::gb(bytes), text) << bytes;
    }
    // These two depend on the machine, so only their sign can be checked.
    EXPECT_GT(VideoModel::memoryGB(), 0);
    EXPECT_GT(VideoModel::freeBytes(), 0);
}

TEST_F(VideoModelFolderTest, CountsDownloadedBytesAndDiskUsage) {
    EXPECT_EQ(VideoModel::downloadedModelBytes(), 0);
    EXPECT_EQ(VideoModel::diskUsage(), 0); // no folder
    const fs::path model = VideoModel::modelFolder();
    fs::create_directories(model / "vae");
    // The finished index counts with its 408 bytes and hides its own leftover part of 100. The
    // config in vae has only a part so far, which counts with 300, so the sum is 708.
    test::writeFile(model / "model_index.json", std::string(408, 'x'));
    test::writeFile(model / "model_index.json.part", std::string(100, 'x')); // ignored
    test::writeFile(model / "vae/config.json.part", std::string(300, 'x'));
    EXPECT_EQ(VideoModel::downloadedModelBytes(), 408 + 300);
    EXPECT_EQ(VideoModel::size(model / "vae/config.json.part"), 300);
    // A missing file has no size at all, which differs from a size of 0.
    EXPECT_EQ(VideoModel::size(model / "missing"), std::nullopt);

    test::writeFile(VideoModel::folder() / ".hidden", std::string(100'000, 'x'));
    const std::int64_t used = VideoModel::diskUsage();
    EXPECT_GE(used, 100'000); // allocated blocks, hidden files included
    // The upper limit leaves room for rounding up to whole blocks, for the folders themselves and
    // for the small files written above.
    EXPECT_LT(used, 200'000);
}

TEST_F(VideoModelFolderTest, InstallingFailsAtOnceAndTouchesNoDisk) {
    const std::optional<std::string> reason = VideoModel::unsupportedReason();
    // The text is dereferenced in the handler below, so the test can't go on without one.
    ASSERT_TRUE(reason);
    bool called = false;
    try {
        VideoModel::install([&](const std::string&, double) { called = true; }, {});
        // Reached only if install returns, which would otherwise let the test pass without any
        // error thrown.
        ADD_FAILURE() << "installed";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), *reason);
    }
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(VideoModel::folder()));
}

TEST_F(VideoModelFolderTest, RemovesOnlyItsOwnFolder) {
    // Removing a folder that doesn't exist is no error.
    EXPECT_NO_THROW(VideoModel::remove()); // never made
    writePython();
    fs::create_directories(VideoModel::clipsFolder());
    test::writeFile(VideoModel::clipsFolder() / "a.mp4", "clip");
    VideoModel::remove();
    EXPECT_FALSE(fs::exists(VideoModel::folder()));

    // A link in its place to another folder: nothing there is deleted.
    test::ScratchDir elsewhere;
    test::writeFile(elsewhere / "keep.txt", "mine");
    fs::create_directories(VideoModel::folder().parent_path());
    fs::create_directory_symlink(elsewhere.path(), VideoModel::folder());
    // The link must be refused, not followed: following it would delete keep.txt, which belongs to
    // someone else.
    EXPECT_THROW(VideoModel::remove(), KestrovaError);
    EXPECT_EQ(test::readFile(elsewhere / "keep.txt"), "mine");
    // fs::remove takes the link itself and not its target, so the next test finds nothing in the
    // folder's place.
    fs::remove(VideoModel::folder());
}

} // namespace
} // namespace kestrova
