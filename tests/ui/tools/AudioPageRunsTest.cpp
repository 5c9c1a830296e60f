// An audio page's run, started through its page model on a tiny generated sound, checked
// with the media layer's probe.
#include "ui/tools/BoostVolumeModel.h"

#include "MediaFixtures.h"
#include "TestSupport.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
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

} // namespace
} // namespace kestrova::ui::tools
