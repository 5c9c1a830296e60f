#include "updater/Relaunch.h"
#include "TestSupport.h"
#include "UpdateFixtures.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;

// Makes a folder with one executable in it. The shell looks the variable up when the program runs,
// so it must be set before the script starts and passes its environment on. The quotes keep a path
// with spaces whole.
void program(const fs::path& folder, const std::string& word) {
    fs::create_directories(folder);
    test::writeFile(folder / "kestrova",
                    "#!/bin/sh\necho " + word + " > \"$KESTROVA_TEST_MARK\"\n");
    fs::permissions(folder / "kestrova", fs::perms::owner_all);
}

// Waits for the script to end (it is our child here) and reads what the started program wrote.
std::string finish(pid_t script, const fs::path& mark) {
    int status = 0;
    ::waitpid(script, &status, 0);
    // The started program may outlive the script, so the file is polled for. The shell creates it
    // empty before `echo` fills it, hence the check on its size.
    test::waitFor([&] { return fs::exists(mark) && fs::file_size(mark) > 0; }, 10000);
    return fs::exists(mark) ? test::readFile(mark) : "";
}

TEST(RelaunchTest, WaitsSwapsAndStartsTheNewProgramWhateverThePathsHold) {
    // Each name would do something else if the script pasted it into a command unquoted: split in
    // two, run `touch`, end the line or be taken for an option.
    const char* names[] = {"plain",
                           "with spaces",
                           "it's \"quoted\"",
                           "$(touch injected)",
                           "`touch injected`",
                           "new\nline",
                           "-starts-with-dash",
                           "semi;colon &"};
    for (const char* name : names) {
        test::ScratchDir scratch;
        const fs::path parent = scratch / name;
        const fs::path app = parent / name;
        // For "plain" this is ".plain-update", beside the app's folder.
        const fs::path staged = parent / (std::string(".") + name + "-update");
        const fs::path mark = scratch / "mark";
        program(app, "old");
        program(staged, "new");
        ::setenv("KESTROVA_TEST_MARK", mark.c_str(), 1);
        test::StandIn running;
        ::chdir(scratch.path().c_str());

        const pid_t script = startRelaunch(running.pid(), app, staged, "kestrova");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_TRUE(test::readFile(app / "kestrova").find("old") != std::string::npos) << name;
        EXPECT_TRUE(fs::exists(staged)) << name;
        running.stop();

        EXPECT_EQ(finish(script, mark), "new\n") << name;
        EXPECT_TRUE(test::readFile(app / "kestrova").find("new") != std::string::npos) << name;
        EXPECT_FALSE(fs::exists(staged)) << name;
        EXPECT_FALSE(fs::exists(parent / (std::string(name) + ".old"))) << name;
        // The working directory is the scratch folder, so a `touch injected` run from a name would
        // leave its file there, or in `parent` if the script had moved there first.
        EXPECT_FALSE(fs::exists(scratch / "injected")) << name;
        EXPECT_FALSE(fs::exists(parent / "injected")) << name;
        ::chdir("/");
    }
}

TEST(RelaunchTest, AFailedMovePutsTheOldVersionBackAndStartsIt) {
    test::ScratchDir scratch;
    const fs::path app = scratch / "kestrova";
    const fs::path mark = scratch / "mark";
    program(app, "old");
    // A plain file stands where the script puts its backup, so it has to be cleared out of the way
    // first.
    test::writeFile(scratch / "kestrova.old", "a backup left by an earlier run");
    ::setenv("KESTROVA_TEST_MARK", mark.c_str(), 1);
    test::StandIn running;
    // The staged folder doesn't exist, so the move fails after the old version was set aside, and
    // the script has to bring that back.
    const pid_t script = startRelaunch(running.pid(), app, scratch / "missing-staged", "kestrova");
    running.stop();
    EXPECT_EQ(finish(script, mark), "old\n");
    EXPECT_TRUE(test::readFile(app / "kestrova").find("old") != std::string::npos);
    EXPECT_FALSE(fs::exists(scratch / "kestrova.old"));
}

} // namespace
} // namespace kestrova::updater
