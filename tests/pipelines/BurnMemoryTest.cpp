// The memory a burn takes comes back when its job ends: the same burn run three times as
// the window runs it (a Job on its own thread, recognising then burning) does not keep
// growing the process.
#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/Job.h"
#include "core/Settings.h"
#include "pipelines/AutoSubtitlesJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

TEST(BurnMemory, TheThirdBurnTakesNoMoreThanTheSecond) {
    test::ScratchDir folder;
    const fs::path out = folder / "out";
    fs::create_directories(out);
    Settings::setString(Settings::kOutputFolder, out.string());
    const fs::path video = test::speechVideo(
        folder.path(), "Captions make every video easier to follow, even with the sound off.",
        "640x360");
    Job job(ToolID::autoSubtitles, nullptr);
    std::vector<double> after;
    for (int round = 0; round < 3; ++round) {
        job.start({video}, [video](Reporter& reporter) {
            pipelines::AutoSubtitlesRequest request;
            request.file = video;
            request.files = {};
            request.burn = true;
            return pipelines::addSubtitles(request, reporter).files;
        });
        ASSERT_TRUE(test::waitFor([&] { return !job.isRunning(); }, 120000));
        ASSERT_EQ(job.phase(), Job::Phase::done) << job.error().value_or("");
        after.push_back(residentMB());
    }
    EXPECT_LT(after[2] - after[1], 50)
        << "after each burn: " << after[0] << ", " << after[1] << ", " << after[2] << " MB";
    Settings::remove(Settings::kOutputFolder);
}

} // namespace
} // namespace kestrova
