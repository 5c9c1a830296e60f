// The sound clean-up pages: Noise Remover, Music Mixer and Vocal Remover.
#include "ui/tools/CleanupModels.h"
#include "ui/tools/Pages.h"

#include "TestSupport.h"
#include "core/Settings.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// Each model is first checked by value: its fields are set directly, then its titles, labels, run
// switch or request are read back. The last test drives two real pages, one to show that the run
// button follows the chosen mode, the other to run a separation and check the files it saves. That
// test points the output folder at a scratch directory through the global Settings store and
// clears it once the job has ended.
TEST(NoiseRemoverModel, StudioStrengthNamesItsOwnRun) {
    NoiseRemoverModel model;
    EXPECT_EQ(model.strength, DSP::Strength::medium);
    EXPECT_EQ(model.runTitle(), "Remove Noise");
    EXPECT_TRUE(model.help().startsWith("Voice suits speech"));
    model.strength = DSP::Strength::studio;
    EXPECT_EQ(model.runTitle(), "Make It Studio Quality");
    EXPECT_TRUE(model.help().startsWith("Studio voice cleans the noise"));
    EXPECT_EQ(model.request("a.mp4").strength, DSP::Strength::studio);
    // Leaving studio must bring the plain title back: it follows the current strength rather than
    // the first change.
    model.strength = DSP::Strength::light;
    EXPECT_EQ(model.runTitle(), "Remove Noise");
}

TEST(MusicMixerModel, EachModeShowsItsRowAndRunsWithinItsRange) {
    using Mode = MusicMixerModel::Mode;
    MusicMixerModel model;
    EXPECT_EQ(model.runTitle(), "Remove Music");
    // No value here means the mode has no level row to show.
    EXPECT_EQ(model.levelLabel(), std::nullopt);

    model.mode = Mode::lower;
    EXPECT_EQ(model.runTitle(), "Mix Music");
    EXPECT_EQ(model.levelLabel(), "Music level");
    EXPECT_EQ(model.levelText(), "25%");
    model.mode = Mode::duck;
    EXPECT_EQ(model.levelLabel(), "Music while speaking");

    // Replace needs a track; its volume goes up to 100 %.
    model.mode = Mode::replace;
    EXPECT_EQ(model.levelLabel(), "Track volume");
    EXPECT_FALSE(model.canRun());
    // The model holds the track as a list, while the request carries a single path.
    model.track = {"song.mp3"};
    EXPECT_TRUE(model.canRun());
    // The top of the range for replace, and above what the music modes allow, which sets up the
    // check below.
    model.level = 1.0;
    EXPECT_EQ(model.levelText(), "100%");
    EXPECT_FLOAT_EQ(model.request("talk.mp4").level, 1.0f);
    EXPECT_EQ(model.request("talk.mp4").track, fs::path("song.mp3"));

    // Back in a music mode, the level held is brought into that mode's range, shown and run.
    model.mode = Mode::lower;
    // The 1.0 left over from replace reads as 80%, the most that lower allows. Text and request
    // must agree, or the page would show one level and run another.
    EXPECT_EQ(model.levelText(), "80%");
    EXPECT_FLOAT_EQ(model.request("talk.mp4").level, 0.8f);
    model.level = 0.01;
    model.mode = Mode::replace;
    // The limit works at the bottom too: 0.01 is raised to 0.05.
    EXPECT_FLOAT_EQ(model.request("talk.mp4").level, 0.05f);
}

TEST(VocalRemoverModel, RunsOnlyWithAStemChosen) {
    VocalRemoverModel model;
    EXPECT_TRUE(model.canRun());
    // Both stems start chosen, so the run is refused after the second one is switched off, not the
    // first.
    model.instrumental = false;
    EXPECT_TRUE(model.canRun());
    model.vocals = false;
    EXPECT_FALSE(model.canRun());
    model.instrumental = true;
    model.format = AudioFormat::wav;
    const auto request = model.request("song.mp3");
    EXPECT_TRUE(request.instrumental);
    EXPECT_FALSE(request.vocals);
    EXPECT_EQ(request.format, AudioFormat::wav);
}

// Compares the exact text and ignores visibility; the result is null when no button matches.
QAbstractButton* cleanupButton(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// A song of two instruments panned apart under a centred tone.
fs::path stereoSong() {
    // The 220 and 330 Hz tones become the left and right channels, and the 440 Hz tone is copied
    // equally to both before amix blends them. The fixture's name matters, as the saved stems are
    // named after it.
    return test::fixture("cleanup-song.wav",
                         {"-f", "lavfi", "-i", "sine=frequency=220:duration=3", "-f", "lavfi", "-i",
                          "sine=frequency=330:duration=3", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=3", "-filter_complex",
                          "[0][1]join=inputs=2:channel_layout=stereo[m];[2]pan=stereo|c0=c0|c1="
                          "c0[v];[m][v]amix=inputs=2"});
}

TEST(CleanupPages, MusicMixerWaitsForATrackAndVocalRemoverSavesBothStems) {
    test::ScratchDir folder;
    Settings::setString(Settings::kOutputFolder, folder.path().string());
    {
        // The inner scope destroys this page and its session before the second pair is made.
        // Nothing is run here.
        ToolSession session(ToolID::removeMusic, nullptr);
        session.setFiles({stereoSong()});
        std::unique_ptr<QWidget> page(
            makeToolPage(ToolIDs::info(ToolID::removeMusic), session, nullptr));
        ASSERT_TRUE(page);
        page->show();
        QAbstractButton* run = cleanupButton(*page, "Remove Music");
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(run->isEnabled());
        cleanupButton(*page, "Use my own track")->click();
        // The same button is retitled in place, so the pointer found under the old text stays
        // good.
        EXPECT_EQ(run->text(), "Mix Music");
        EXPECT_FALSE(run->isEnabled());
        EXPECT_NE(cleanupButton(*page, "Choose…"), nullptr);
    }
    ToolSession session(ToolID::vocalRemover, nullptr);
    session.setFiles({stereoSong()});
    std::unique_ptr<QWidget> page(
        makeToolPage(ToolIDs::info(ToolID::vocalRemover), session, nullptr));
    ASSERT_TRUE(page);
    page->show();
    QAbstractButton* run = cleanupButton(*page, "Separate");
    ASSERT_NE(run, nullptr);
    run->click();
    ASSERT_TRUE(test::waitFor([&] { return !session.job().isRunning(); }, 60000));
    // Cleared after the job has finished but before its result is checked, so a failed job does
    // not leave the setting behind.
    Settings::remove(Settings::kOutputFolder);
    ASSERT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
    // The order is part of the check: instrumental first, then vocals. With no format chosen, both
    // are saved as m4a.
    EXPECT_EQ(session.job().outputs(), (Job::Files{folder / "cleanup-song instrumental.m4a",
                                                   folder / "cleanup-song vocals.m4a"}));
}

} // namespace
} // namespace kestrova::ui::tools
