// Each video page's run through its model: the request it fills from what the page shows,
// and the files the session's job takes. The jobs themselves are tested with the pipelines.
#include "../../media/MediaFixtures.h"
#include "core/Settings.h"
#include "ui/tools/VideoPageModels.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch folder and store, so history and results do not carry over from
// one test to the next.
class VideoPageRuns : public ::testing::Test {
protected:
    // Results go into the scratch folder and not beside the source clips, and nothing is revealed
    // on the desktop when a job ends.
    void SetUp() override {
        Settings::setString(Settings::kOutputFolder, (scratch / "out").string());
        Settings::setBool(Settings::kSaveNextToOriginal, false);
        Settings::setBool(Settings::kRevealWhenDone, false);
    }

    // The session belongs to the store, so the reference is good for as long as the fixture lives.
    // Any files it held are replaced.
    ToolSession& session(ToolID tool, Files files) {
        ToolSession& chosen = store.session(tool);
        chosen.setFiles(std::move(files));
        return chosen;
    }

    // Waits for the job to end and returns its outputs; fails on a failed run.
    static Files finished(Job& job) {
        QElapsedTimer timer;
        timer.start();
        // The loop keeps handling Qt events, so that work posted to this thread can go on while it
        // waits. After 60 seconds it gives up and the phase check reports it.
        while (job.isRunning() && timer.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(job.phase(), Job::Phase::done) << job.error().value_or("");
        return job.outputs();
    }

    // The files the job took; the job is stopped at once.
    static Files taken(Job& job) {
        // The inputs are read before the cancel. The job may take a moment to stop, so the loop
        // waits for it before the test goes on.
        const Files inputs = job.inputs();
        job.cancel();
        QElapsedTimer timer;
        timer.start();
        while (job.isRunning() && timer.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return inputs;
    }

    // The order matters: the store's path is built from the scratch folder, and members are
    // destroyed in reverse, so the store goes before the folder does.
    test::ScratchDir scratch;
    AppStore store{scratch / "history.json"};
};

TEST_F(VideoPageRuns, RequestsCarryWhatThePageShows) {
    TrimVideoModel trim;
    trim.start = 0.3;
    trim.end = 1.2;
    trim.exact = true;
    trim.info = VideoEngine::VideoInfo{};
    trim.info->duration = 2;
    const auto cut = trim.request("/in/a.mp4");
    EXPECT_EQ(cut.file, "/in/a.mp4");
    EXPECT_EQ(cut.start, 0.3);
    EXPECT_EQ(cut.end, 1.2);
    EXPECT_EQ(cut.mode, pipelines::TrimMode::exact);
    ASSERT_TRUE(cut.info);
    EXPECT_EQ(cut.info->duration, 2) << "the facts the page read travel with the request";
    // An untouched model asks for the fast mode; exact is a choice the person makes.
    EXPECT_EQ(TrimVideoModel{}.request("/in/a.mp4").mode, pipelines::TrimMode::fast);

    VideoToGIFModel gif;
    gif.start = 0.5;
    gif.end = 1.5;
    gif.fps = 10;
    gif.width = 240;
    gif.speed = 2;
    gif.loop = false;
    gif.smaller = true;
    const auto animation = gif.request("/in/a.mp4");
    EXPECT_EQ(animation.start, 0.5);
    EXPECT_EQ(animation.end, 1.5);
    EXPECT_EQ(animation.fps, 10);
    EXPECT_EQ(animation.width, 240);
    EXPECT_EQ(animation.speed, 2);
    EXPECT_FALSE(animation.loop);
    EXPECT_TRUE(animation.smaller);

    CompressToSizeModel size;
    // Megabytes are decimal here, so 0.2 becomes 200'000 bytes. The later 1e20 has no 64-bit byte
    // count, and so there is no request at all.
    size.targetMB = 0.2;
    size.keepAudio = false;
    const auto fit = size.request("/in/a.mp4");
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->targetBytes, 200'000);
    EXPECT_FALSE(fit->keepAudio);
    EXPECT_FALSE(fit->range) << "the page compresses the whole video";
    size.targetMB = 1e20;
    EXPECT_FALSE(size.request("/in/a.mp4"));

    ConvertToMP4Model convert;
    EXPECT_EQ(convert.request({"/in/a.mkv"}).video, MP4Video::copyWhenPossible);
    convert.forceH264 = true;
    EXPECT_EQ(convert.request({"/in/a.mkv"}).video, MP4Video::alwaysH264);
}

TEST_F(VideoPageRuns, TrimWithoutFactsDoesNothing) {
    ToolSession& trim = session(ToolID::trimVideo, {test::media::clip()});
    TrimVideoModel model;
    // The range is a valid one, so the missing facts are what keeps the job idle.
    model.end = 1;
    model.run(trim);
    EXPECT_EQ(trim.job().phase(), Job::Phase::idle);
}

TEST_F(VideoPageRuns, JobsTakeTheFirstFileOrTheReadableOnes) {
    const fs::path clip = test::media::clip();
    const fs::path silent = test::media::silentClip();
    // The middle file does not exist and gets no facts below, so the job must take the two around
    // it.
    ToolSession& compress = session(ToolID::compressVideo, {clip, scratch / "missing.mp4", silent});
    CompressVideoModel readable;
    readable.infos = {{clip, VideoEngine::info(clip)}, {silent, VideoEngine::info(silent)}};
    readable.run(compress);
    EXPECT_EQ(taken(compress.job()), (Files{clip, silent}));

    // This page and the GIF page work on one video, so the second file must be left out.
    ToolSession& size = session(ToolID::compressToSize, {clip, silent});
    CompressToSizeModel fit;
    fit.run(size);
    EXPECT_EQ(taken(size.job()), Files{clip});

    ToolSession& gif = session(ToolID::videoToGIF, {clip, silent});
    VideoToGIFModel animation;
    // A new model's range may be empty, so an end is set to give the GIF some length.
    animation.end = 1;
    animation.run(gif);
    EXPECT_EQ(taken(gif.job()), Files{clip});
}

TEST_F(VideoPageRuns, ARunKeepsTheOptionsOfThePress) {
    const fs::path clip = test::media::clip();
    ToolSession& trim = session(ToolID::trimVideo, {clip});
    TrimVideoModel model;
    model.info = VideoEngine::info(clip);
    model.start = 0.5;
    model.end = 1.5;
    model.run(trim);
    model.end = 2; // a change after the press does not reach the run
    const Files fast = finished(trim.job());
    ASSERT_EQ(fast.size(), 1u);
    EXPECT_EQ(fast[0].filename(), "clip trimmed.mp4");
    // From 0.5 to 1.5 is one second. Had the later end of 2 reached the run, the clip would last
    // 1.5 seconds, well outside the tolerance of 0.1.
    EXPECT_NEAR(VideoEngine::info(fast[0]).duration, 1.0, 0.1);

    ToolSession& mute = session(ToolID::removeAudio, {clip});
    // Muting has no options to carry, so the run is a static call that needs just the session.
    MuteVideosModel::run(mute);
    const Files muted = finished(mute.job());
    ASSERT_EQ(muted.size(), 1u);
    EXPECT_EQ(muted[0].filename(), "clip muted.mp4");
}

} // namespace
} // namespace kestrova::ui::tools
