/*
 * Checks which files count as foreign, how a working copy is traced back to its original, and
 * which folders of prepared copies are removed. Aliases form a chain that original() follows to
 * its start. The folder tests work in the real temporary folder, so they must leave it usable for
 * the tests that come after.
 */
#include "core/MediaPrep.h"
#include "TestSupport.h"
#include "core/Output.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrova {
namespace {

TEST(MediaPrep, SetsAndCopyMap) {
    EXPECT_EQ(MediaPrep::foreignVideo().size(), 20u);
    EXPECT_EQ(MediaPrep::foreignAudio().size(), 12u);
    EXPECT_TRUE(MediaPrep::isForeignVideo("/a/Party.MKV"));
    EXPECT_FALSE(MediaPrep::isForeignVideo("/a/song.ogg"));
    EXPECT_EQ(MediaPrep::original("/never/converted.mov"), "/never/converted.mov");
    MediaPrep::alias("/tmp/prepared/U/name.mp4", "/home/me/name.mkv");
    // The cut was made from the prepared copy, so the lookup takes two steps: cut.mp4 to name.mp4
    // to name.mkv.
    MediaPrep::alias("/tmp/cut.mp4", "/tmp/prepared/U/name.mp4");
    EXPECT_EQ(MediaPrep::original("/tmp/cut.mp4"), "/home/me/name.mkv");
}

TEST(MediaPrep, AgentFolderRemovesOnlyFoldersOfEndedProcesses) {
    const fs::path base = Output::tempFolder();
    // A pid far above pid_max cannot belong to a running process.
    const fs::path stale = base / "Kestrova-prepared-agent-2147483000";
    // The parent process is still running while this test runs, so its folder must stay.
    const fs::path alive = base / ("Kestrova-prepared-agent-" + std::to_string(::getppid()));
    const fs::path odd = base / "Kestrova-prepared-agent-abc";
    for (const auto& folder : {stale, alive, odd}) {
        fs::create_directories(folder / "X");
    }
    MediaPrep::useAgentFolder();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_EQ(MediaPrep::folderName(), "Kestrova-prepared-agent-" + std::to_string(::getpid()));
    fs::create_directories(MediaPrep::folder() / "Y");
    MediaPrep::cleanUp();
    EXPECT_FALSE(fs::exists(MediaPrep::folder()));
}

TEST(MediaPrep, FolderCleanUpNeverThrowsWhenTheTemporaryFolderIsUnsafe) {
    const fs::path folder = Output::tempFolder();
    fs::remove_all(folder);
    test::ScratchDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), folder);
    EXPECT_NO_THROW(MediaPrep::cleanUp());
    EXPECT_NO_THROW(MediaPrep::useAgentFolder());
    // Removes the link itself and not its target, so that later tests can have a real folder here
    // again.
    fs::remove(folder);
}

} // namespace
} // namespace kestrova
