#include "StandIn.h"

#include "aivideo/HelperScript.h"
#include "aivideo/ShotGeneration.h"
#include "aivideo/ShotSpeed.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>

namespace fs = std::filesystem;
using namespace kestrova;
using namespace kestrova::VideoModel;
using captions::VideoAspect;

namespace {

const std::string kFirst = "7E0B1C52-6F3D-4C1E-9A8B-0D2E4F6A8C10";
const std::string kSecond = "1C2D3E4F-5A6B-4C7D-8E9F-A0B1C2D3E4F5";

// A run's messages and clips.
struct ShotRun {
    std::vector<double> progress;
    std::vector<std::string> status;
    std::vector<std::string> clips; // ids in the order told
    std::stop_source stop;
    std::shared_ptr<Reporter> reporter;

    // The callback writes through this, so the object must stay in place while its reporter is in
    // use. A message may carry a fraction, a text or both, so entries at the same index of the two
    // lists need not belong together.
    ShotRun() {
        RunContext context;
        context.stopToken = stop.get_token();
        reporter = Reporter::make(
            [this](std::optional<double> fraction, std::optional<std::string> text) {
                if (fraction) {
                    progress.push_back(*fraction);
                }
                if (text) {
                    status.push_back(*text);
                }
            },
            context);
    }
    // The returned map sorts by id, which puts kSecond before kFirst. The order in which shots
    // were announced can therefore only be read from clips, filled by the callback.
    std::map<std::string, fs::path> generate(const HelperSetup& setup,
                                             const std::vector<SceneJob>& jobs) {
        return VideoModel::generate(
            setup, jobs, VideoAspect::Vertical, ShotQuality::Fast,
            [this](const std::string& id, const fs::path&) { clips.push_back(id); }, *reporter);
    }
    bool saw(const std::string& text) const {
        return std::find(status.begin(), status.end(), text) != status.end();
    }
};

std::vector<SceneJob> twoJobs() {
    // Prompt, length and seed all differ, so the two jobs have different cache keys. The lengths
    // also differ so that scaling a learned time from 33 to 49 frames can be tested.
    return {{kFirst, "A fox in the snow", 33, {}, 1}, {kSecond, "A fox asleep", 49, {}, 2}};
}

bool noWorkLeft(const HelperSetup& setup) {
    // A missing folder counts as nothing left, and is tested first because is_empty throws for a
    // path that doesn't exist.
    return !fs::exists(setup.workFolder()) || fs::is_empty(setup.workFolder());
}

struct ShotGeneration : ::testing::Test {
    void SetUp() override { Settings::remove(Settings::kVideoModelSecondsPerStep); }
    void TearDown() override { Settings::remove(Settings::kVideoModelSecondsPerStep); }
};

TEST_F(ShotGeneration, MakesClipsLearnsTheSpeedAndServesThemFromTheCacheNextTime) {
    test::StandIn standIn;
    ShotRun run;
    const auto clips = run.generate(standIn.setup, twoJobs());
    // One encode and one render serve both scenes; the helper isn't started once per scene.
    EXPECT_EQ(standIn.ran(), "encode\nrender\n");
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(run.clips, (std::vector<std::string>{kFirst, kSecond}));
    const auto jobs = twoJobs();
    for (const SceneJob& job : jobs) {
        const fs::path clip = clips.at(job.id);
        // The file name follows from the job, aspect, quality and revision alone, which is how a
        // later run finds the clip again.
        EXPECT_EQ(clip, standIn.setup.clipsFolder() /
                            (cacheKey(job, VideoAspect::Vertical, ShotQuality::Fast,
                                      standIn.setup.revision) +
                             ".mp4"));
        EXPECT_EQ(test::probeVideo(clip, "nb_frames"), std::to_string(job.frames));
    }
    EXPECT_TRUE(noWorkLeft(standIn.setup));
    EXPECT_EQ(test::readFile(standIn.setup.script()), std::string(kHelperScript));

    // Status lines: the stages, then the steps, with the time left from the second step on.
    EXPECT_TRUE(run.saw("Reading the scene descriptions (the first run takes a minute)…"));
    EXPECT_TRUE(run.saw("Scene 1 of 2: starting…"));
    EXPECT_TRUE(run.saw("Scene 1 of 2: step 1 of 12"));
    // Learned 0.5 s a step for 33 frames; 49 frames scale to 0.5 × (13 / 9)^1.5.
    const double left = 10 * 0.5 + 0.5 * std::pow(13.0 / 9, 1.5) * 12 + 4;
    EXPECT_TRUE(run.saw("Scene 1 of 2: step 2 of 12 · about " + duration(left) + " left"));
    // The bar: encoding up to 0.06, rendering in proportion to frames, never 1 here.
    EXPECT_NEAR(run.progress.front(), 0.06 / 3, 1e-9);
    EXPECT_GT(run.progress.back(), 0.96);
    EXPECT_LT(run.progress.back(), 0.98);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    // The learned time outlives the run: 12 steps of 0.5 s and a fixed 25 s give 31 s.
    EXPECT_DOUBLE_EQ(*estimate({33}, VideoAspect::Vertical, ShotQuality::Fast), 0.5 * 12 + 25);

    // Again: every clip from the cache, in job order, and no helper started.
    ShotRun again;
    const auto cached = again.generate(standIn.setup, twoJobs());
    EXPECT_EQ(cached, clips);
    EXPECT_EQ(again.clips, (std::vector<std::string>{kFirst, kSecond}));
    // The log is the one from the first run, so unchanged text means that no further command ran.
    EXPECT_EQ(standIn.ran(), "encode\nrender\n");
    // Not installed: refused first, even with everything cached.
    standIn.setup.installed = false;
    try {
        again.generate(standIn.setup, twoJobs());
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(),
                  "The video model isn't installed. Download it in AI Models (in the sidebar).");
    }
}

TEST_F(ShotGeneration, JunkLinesAndUnusableEventsChangeNothing) {
    test::StandIn standIn("junk");
    ShotRun run;
    const auto clips = run.generate(standIn.setup, twoJobs());
    EXPECT_EQ(clips.size(), 2u);
    // A step of zero steps would fill the bar and say "of 0".
    EXPECT_LT(*std::max_element(run.progress.begin(), run.progress.end()), 0.98);
    for (const std::string& line : run.status) {
        EXPECT_EQ(line.find(" of 0"), std::string::npos) << line;
        EXPECT_EQ(line.find("Scene 100"), std::string::npos) << line;
    }
    EXPECT_EQ(run.clips.size(), 2u);
}

TEST_F(ShotGeneration, TwoJobsOfOneKeyShareTheirClip) {
    test::StandIn standIn;
    auto jobs = twoJobs();
    // Only the id differs after this copy, and the id is not part of the cache key, so both jobs
    // lead to one file.
    jobs[1] = jobs[0];
    jobs[1].id = kSecond;
    ShotRun run;
    const auto clips = run.generate(standIn.setup, jobs);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips.at(kFirst), clips.at(kSecond));
    EXPECT_TRUE(fs::exists(clips.at(kFirst)));
}

TEST_F(ShotGeneration, AFailedRenderFailsAndKeepsTheShotsItFinished) {
    struct Case {
        const char* mode;
        const char* message;
    };
    const Case cases[] = {
        {"selfkill", "The computer ran out of memory making this scene. Close other apps, or "
                     "choose Fast quality, and try again."},
        {"error", "The video model stopped: The stand-in model broke"},
        // Ends "done" without the last shot: never a video with a hole and success.
        {"short", "The video model ended without making every scene. Try again."},
    };
    for (const Case& c : cases) {
        test::StandIn standIn(c.mode);
        ShotRun run;
        try {
            run.generate(standIn.setup, twoJobs());
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would return from
            // the test.
            ADD_FAILURE() << c.mode << ": no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message) << c.mode;
        }
        // The first shot was announced as soon as it was finished, before the run failed.
        EXPECT_EQ(run.clips, std::vector<std::string>{kFirst}) << c.mode;
        EXPECT_TRUE(noWorkLeft(standIn.setup)) << c.mode;
        // The finished shot is served from the cache next time; only the other is made.
        standIn.setMode("normal");
        ShotRun again;
        EXPECT_EQ(again.generate(standIn.setup, twoJobs()).size(), 2u);
        EXPECT_EQ(again.clips, (std::vector<std::string>{kFirst, kSecond})) << c.mode;
    }
}

TEST_F(ShotGeneration, CancellingAHangingHelperEndsTheRun) {
    test::StandIn standIn("hang");
    ShotRun run;
    // This reporter replaces the collecting one so that the stop is requested from inside a status
    // message, once rendering is known to have begun. Its context takes the token of the same stop
    // source, or the request would not reach the run.
    run.reporter = Reporter::make(
        [&run](std::optional<double>, std::optional<std::string> text) {
            if (text && text->starts_with("Scene 1 of 2: step 1")) {
                run.stop.request_stop();
            }
        },
        RunContext{run.stop.get_token(), std::nullopt});
    EXPECT_THROW(run.generate(standIn.setup, twoJobs()), Cancelled);
    // The helper logged the signal, so it was asked to end and had time to react.
    EXPECT_NE(standIn.ran().find("SIGTERM"), std::string::npos);
    EXPECT_TRUE(noWorkLeft(standIn.setup));
}

TEST_F(ShotGeneration, ASceneIdThatIsNoUuidNamesNoFolder) {
    test::StandIn standIn;
    auto jobs = twoJobs();
    // The bad id is in the second job, so an empty log and an absent model folder show that all
    // ids are checked before any work starts on the first.
    jobs[1].id = "../../escape";
    ShotRun run;
    try {
        run.generate(standIn.setup, jobs);
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(),
                  "A scene of this video has a damaged id, so its shot can't be made.");
    }
    EXPECT_EQ(standIn.ran(), "");
    EXPECT_FALSE(fs::exists(standIn.setup.folder));
}

} // namespace
