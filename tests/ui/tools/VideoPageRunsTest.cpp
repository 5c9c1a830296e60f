// Each video page's run through its model, on tiny generated clips; the results are read
// back with the media layer's probe.
#include "../../media/MediaFixtures.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"
#include "ui/tools/VideoPageModels.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

class VideoPageRuns : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::setString(Settings::kOutputFolder, (scratch / "out").string());
        Settings::setBool(Settings::kSaveNextToOriginal, false);
        Settings::setBool(Settings::kRevealWhenDone, false);
    }

    ToolSession& session(ToolID tool, Files files) {
        ToolSession& chosen = store.session(tool);
        chosen.setFiles(std::move(files));
        return chosen;
    }

    // Waits for the job to end and returns its outputs; fails on a failed run.
    static Files finished(Job& job) {
        QElapsedTimer timer;
        timer.start();
        while (job.isRunning() && timer.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(job.phase(), Job::Phase::done) << job.error().value_or("");
        return job.outputs();
    }

    static VideoEngine::VideoInfo facts(const fs::path& file) { return VideoEngine::info(file); }

    test::ScratchDir scratch;
    AppStore store{scratch / "history.json"};
};

TEST_F(VideoPageRuns, TrimSavesTheRangeLosslesslyOrFrameExact) {
    const fs::path clip = test::media::clip();
    ToolSession& trim = session(ToolID::trimVideo, {clip});
    TrimVideoModel model;
    model.info = facts(clip);
    model.start = 0.5;
    model.end = 1.5;
    model.run(trim);
    const Files fast = finished(trim.job());
    ASSERT_EQ(fast.size(), 1u);
    EXPECT_EQ(fast[0].filename(), "clip trimmed.mp4");
    EXPECT_NEAR(media::probe(fast[0]).duration, 1.0, 0.1);

    model.exact = true;
    model.start = 0.3;
    model.end = 1.2;
    model.run(trim);
    model.end = 2; // a change after the press does not reach the run
    const Files exact = finished(trim.job());
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].filename(), "clip trimmed 2.mp4");
    const media::MediaFacts read = media::probe(exact[0]);
    EXPECT_NEAR(read.duration, 0.9, 0.07);
    EXPECT_EQ(read.video->codec, "h264");
    EXPECT_TRUE(read.audio);
}

TEST_F(VideoPageRuns, TrimWithoutFactsDoesNothing) {
    ToolSession& trim = session(ToolID::trimVideo, {test::media::clip()});
    TrimVideoModel model;
    model.end = 1;
    model.run(trim);
    EXPECT_EQ(trim.job().phase(), Job::Phase::idle);
}

TEST_F(VideoPageRuns, CompressEncodesEveryReadableFile) {
    const fs::path clip = test::media::clip();
    const fs::path silent = test::media::silentClip();
    ToolSession& compress = session(ToolID::compressVideo, {clip, scratch / "missing.mp4", silent});
    CompressVideoModel model;
    model.infos = {{clip, facts(clip)}, {silent, facts(silent)}};
    model.resolution = VideoResolution::original;
    model.keepAudio = false;
    model.run(compress);
    EXPECT_EQ(compress.job().inputs(), (Files{clip, silent}));
    const Files outputs = finished(compress.job());
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].filename(), "clip compressed.mp4");
    EXPECT_EQ(outputs[1].filename(), "silent compressed.mp4");
    const media::MediaFacts read = media::probe(outputs[0]);
    ASSERT_TRUE(read.video);
    EXPECT_EQ(read.video->displayWidth, 320);
    EXPECT_FALSE(read.audio) << "sound was not kept";
}

TEST_F(VideoPageRuns, CompressToSizeStaysUnderTheTarget) {
    const fs::path clip = test::media::clip();
    ToolSession& page = session(ToolID::compressToSize, {clip, test::media::silentClip()});
    CompressToSizeModel model;
    model.targetMB = 0.2;
    model.info = facts(clip);
    model.firstFileSize = Format::size(clip);
    ASSERT_TRUE(model.canRun()) << model.planLine()->text.toStdString();
    model.run(page);
    EXPECT_EQ(page.job().inputs(), Files{clip}) << "only the first file";
    const Files outputs = finished(page.job());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].filename(), "clip 200KB.mp4");
    EXPECT_LE(Format::size(outputs[0]), 200'000);
    EXPECT_TRUE(media::probe(outputs[0]).video);
}

TEST_F(VideoPageRuns, GIFTakesTheOptionsOfThePress) {
    const fs::path clip = test::media::clip();
    ToolSession& page = session(ToolID::videoToGIF, {clip, test::media::silentClip()});
    VideoToGIFModel model;
    model.hasVideo = true;
    model.start = 0.5;
    model.end = 1.5;
    model.fps = 10;
    model.width = 240;
    model.run(page);
    model.width = 800;
    EXPECT_EQ(page.job().inputs(), Files{clip});
    const Files outputs = finished(page.job());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].filename(), "clip.gif");
    const media::MediaFacts read = media::probe(outputs[0]);
    ASSERT_TRUE(read.video);
    EXPECT_EQ(read.video->codec, "gif");
    EXPECT_EQ(read.video->displayWidth, 240);
    EXPECT_NEAR(read.duration, 1.0, 0.11);
}

TEST_F(VideoPageRuns, ConvertCopiesH264AndMuteDropsTheSound) {
    const fs::path clip = test::media::clip();
    const fs::path hevc = test::media::hevcClip("hev1");
    ToolSession& convert = session(ToolID::convertToMP4, {clip, hevc});
    ConvertToMP4Model model;
    model.run(convert);
    const Files converted = finished(convert.job());
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[0].filename(), "clip converted.mp4");
    const media::MediaFacts copy = media::probe(converted[0]);
    EXPECT_EQ(copy.video->codec, "h264");
    EXPECT_TRUE(copy.audio);
    EXPECT_EQ(converted[1].filename(), "hevc-hev1 converted.mp4");
    EXPECT_EQ(media::probe(converted[1]).video->codec, "h264") << "'hev1' is re-encoded";

    ToolSession& mute = session(ToolID::removeAudio, {clip, test::media::ntscClip()});
    MuteVideosModel::run(mute);
    const Files muted = finished(mute.job());
    ASSERT_EQ(muted.size(), 2u);
    EXPECT_EQ(muted[1].filename(), "ntsc muted.mp4");
    for (const fs::path& file : muted) {
        const media::MediaFacts read = media::probe(file);
        EXPECT_TRUE(read.video);
        EXPECT_FALSE(read.audio) << file;
    }
}

} // namespace
} // namespace kestrova::ui
