// Each audio page's run, started through its page model on a tiny generated sound, checked
// with the media layer's probe.
#include "ui/tools/AudioConvertModel.h"
#include "ui/tools/AudioCutterModel.h"
#include "ui/tools/BoostVolumeModel.h"
#include "ui/tools/CompressAudioModel.h"

#include "MediaFixtures.h"
#include "TestSupport.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

// Waits, handling events, until the job has left the running phase.
void finish(Job& job) {
    QElapsedTimer clock;
    clock.start();
    while (job.isRunning() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(job.isRunning());
}

class AudioPageRuns : public ::testing::Test {
protected:
    void SetUp() override { Settings::setBool(Settings::kSaveNextToOriginal, true); }
    void TearDown() override { Settings::setBool(Settings::kSaveNextToOriginal, false); }

    // A copy of `source` under `name` in the scratch folder; results land beside it.
    fs::path input(const fs::path& source, const std::string& name) {
        const fs::path copy = m_folder / name;
        fs::copy_file(source, copy);
        return copy;
    }
    static fs::path song() {
        return test::fixture("song-3s.m4a",
                             test::media::join({test::media::sound(3), test::media::kAac}));
    }
    Job& run(ToolID tool, std::vector<fs::path> files,
             const std::function<void(ToolSession&)>& go) {
        m_session = std::make_unique<ToolSession>(tool, nullptr);
        m_session->setFiles(std::move(files));
        go(*m_session);
        finish(m_session->job());
        return m_session->job();
    }

    test::ScratchDir m_folder;
    std::unique_ptr<ToolSession> m_session;
};

TEST_F(AudioPageRuns, ConvertWritesEachFileWithoutOverwritingTheInput) {
    AudioConvertModel model;
    model.bitrate = 128000;
    const auto songFile = input(song(), "song.m4a");
    const auto videoFile = input(test::media::clip(), "Talk.mp4");
    Job& job = run(ToolID::convertAudio, {songFile, videoFile},
                   [&](ToolSession& session) { model.run(session); });
    ASSERT_EQ(job.phase(), Job::Phase::done) << job.error().value_or("");
    ASSERT_EQ(job.outputs(), (Job::Files{m_folder / "song 2.m4a", m_folder / "Talk.m4a"}));
    for (const auto& output : job.outputs()) {
        const auto facts = media::probe(output);
        ASSERT_TRUE(facts.audio);
        EXPECT_EQ(facts.audio->codec, "aac");
        EXPECT_FALSE(facts.video);
    }
    EXPECT_NEAR(media::probe(job.outputs()[0]).duration, 3, 0.1);

    AudioConvertModel flac;
    flac.format = AudioFormat::flac;
    Job& second =
        run(ToolID::convertAudio, {songFile}, [&](ToolSession& session) { flac.run(session); });
    ASSERT_EQ(second.outputs(), Job::Files{m_folder / "song.flac"});
    EXPECT_EQ(media::probe(second.outputs()[0]).audio->codec, "flac");
}

TEST_F(AudioPageRuns, CutMakesARingtoneOfTheSelection) {
    AudioCutterModel model;
    model.setDuration(3);
    model.setFormat(AudioFormat::m4r);
    model.setStart(0.5);
    model.setEnd(2);
    model.fadeOut = true;
    const auto file = input(song(), "Song.m4a");
    Job& job = run(ToolID::cutAudio, {file}, [&](ToolSession& session) { model.run(session); });
    ASSERT_EQ(job.phase(), Job::Phase::done) << job.error().value_or("");
    ASSERT_EQ(job.outputs(), Job::Files{m_folder / "Song ringtone.m4r"});
    const auto facts = media::probe(job.outputs()[0]);
    EXPECT_EQ(facts.audio->codec, "aac");
    EXPECT_NEAR(facts.duration, 1.5, 0.1);
}

TEST_F(AudioPageRuns, VolumeKeepsTheKindOfFileAndStopsAtTheFirstFailure) {
    BoostVolumeModel model;
    model.gain = -6;
    const auto tone = input(test::media::toneWav(), "Talk.wav");
    Job& job = run(ToolID::boostVolume, {tone}, [&](ToolSession& session) { model.run(session); });
    ASSERT_EQ(job.phase(), Job::Phase::done) << job.error().value_or("");
    ASSERT_EQ(job.outputs(), Job::Files{m_folder / "Talk quieter.wav"});
    EXPECT_EQ(media::probe(job.outputs()[0]).audio->codec.rfind("pcm_", 0), 0u);

    // A silent video second: the run fails with its message and records nothing.
    const auto silent = input(test::media::silentClip(), "Silent.mp4");
    model.mode = BoostVolumeModel::Mode::peak;
    Job& failed =
        run(ToolID::boostVolume, {tone, silent}, [&](ToolSession& session) { model.run(session); });
    EXPECT_EQ(failed.phase(), Job::Phase::failed);
    EXPECT_EQ(failed.error(), "This video has no sound.");
    EXPECT_TRUE(failed.outputs().empty());
    EXPECT_TRUE(fs::exists(m_folder / "Talk normalized.wav")); // stays on disk, unrecorded
}

TEST_F(AudioPageRuns, CompressWritesSmallerFilesInOrder) {
    CompressAudioModel model;
    model.bitrate = 32000;
    const auto tone = input(test::media::toneWav(), "Memo.wav");
    const auto clip = input(test::media::clip(), "Clip.mp4");
    Job& job =
        run(ToolID::compressAudio, {tone, clip}, [&](ToolSession& session) { model.run(session); });
    ASSERT_EQ(job.phase(), Job::Phase::done) << job.error().value_or("");
    ASSERT_EQ(job.outputs(),
              (Job::Files{m_folder / "Memo compressed.m4a", m_folder / "Clip compressed.m4a"}));
    const auto facts = media::probe(job.outputs()[0]);
    EXPECT_EQ(facts.audio->codec, "aac");
    EXPECT_LT(fs::file_size(job.outputs()[0]), fs::file_size(tone));
}

} // namespace
} // namespace kestrova::ui
