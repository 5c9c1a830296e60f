// The Auto Subtitles page: its titles and run switch in each state, what it hands the
// subtitles job, and a check run then a save run from the page on a spoken video.
#include "ui/tools/AutoSubtitlesModel.h"
#include "ui/tools/AutoSubtitlesView.h"
#include "ui/tools/CaptionLookEditor.h"
#include "ui/tools/CueReviewEditor.h"
#include "ui/tools/Pages.h"
#include "ui/tools/SpokenLanguageSetting.h"

#include "../../pipelines/SpeechVideo.h"
#include "TestSupport.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;
using SF = pipelines::SubtitleFile;

TEST(AutoSubtitlesModel, TitlesAndRunSwitchFollowTheState) {
    const struct {
        bool reviewing, review, burn;
        std::set<SF> files;
        const char* title;
        bool canRun;
    } cases[] = {
        {false, true, true, {SF::srt, SF::vtt}, "Write Subtitles", true},
        {false, false, true, {SF::srt, SF::vtt}, "Add Subtitles", true},
        {false, false, false, {SF::srt}, "Make Subtitle Files", true},
        {false, true, false, {SF::txt}, "Write Subtitles", true},
        {true, true, true, {}, "Burn Captions", true},
        {true, true, false, {SF::vtt}, "Save Subtitle Files", true},
        {true, false, false, {SF::vtt}, "Save Subtitle Files", true},
        // Nothing to make: never runnable, not even to listen first.
        {false, true, false, {}, "Write Subtitles", false},
        {false, false, false, {}, "Make Subtitle Files", false},
        {true, true, false, {}, "Save Subtitle Files", false},
    };
    for (const auto& c : cases) {
        AutoSubtitlesModel model;
        model.review = c.review;
        model.burn = c.burn;
        model.files = c.files;
        if (c.reviewing) {
            model.cues = std::vector<Cue>{};
        }
        EXPECT_EQ(model.runTitle(), QString::fromUtf8(c.title)) << c.title;
        EXPECT_EQ(model.canRun(), c.canRun) << c.title;
        EXPECT_EQ(model.speechTitle(), c.reviewing ? "1. Speech" : "");
        EXPECT_EQ(model.lookTitle(), c.reviewing ? "3. Look and files" : "");
    }
}

TEST(AutoSubtitlesModel, RomanisesOnlyHindiAndKeepsTheSwitchForIt) {
    AutoSubtitlesModel model;
    model.hinglish = true;
    const struct {
        const char* language;
        bool shown, romanised;
    } cases[] = {{"hi-IN", true, true},
                 {"en-US", false, false},
                 {"hi", true, true},
                 {"his", true, true},
                 {"", false, false}};
    for (const auto& c : cases) {
        model.language = c.language;
        EXPECT_EQ(model.showsHinglish(), c.shown) << c.language;
        EXPECT_EQ(model.request("v.mp4").hinglish, c.romanised) << c.language;
        EXPECT_TRUE(model.hinglish); // the switch keeps its place when hidden
    }
}

TEST(AutoSubtitlesModel, FillsTheJobsRequestWithThePagesValues) {
    AutoSubtitlesModel model;
    model.setLanguage("de-DE");
    EXPECT_EQ(SpokenLanguageSetting::saved(), "de-DE");
    model.burn = false;
    model.setFile(SF::vtt, false);
    model.setFile(SF::txt, true);
    model.look.style = captions::CaptionStyle::Karaoke;
    model.look.hookTitle = true;
    model.hook = "  Watch me ";
    const auto request = model.request("/videos/a.mp4");
    EXPECT_EQ(request.file, "/videos/a.mp4");
    EXPECT_EQ(request.language, SpeechLanguage::byID("de-DE"));
    EXPECT_FALSE(request.burn);
    EXPECT_EQ(request.files, (std::set<SF>{SF::srt, SF::txt}));
    EXPECT_EQ(request.look, model.look);
    EXPECT_EQ(request.hook, "  Watch me ");
    EXPECT_EQ(request.cues, std::nullopt); // nothing reviewed: the job listens
    model.cues = std::vector<Cue>{Cue(0, 1, {Word("hi", 0, 1)})};
    EXPECT_EQ(model.request("/videos/a.mp4").cues, model.cues);
    Settings::remove(Settings::kSpeechLanguage);
}

QPushButton* subtitlesButton(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QPushButton*>()) {
        if (candidate->text() == text && candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

bool waitForJob(ToolSession& session) {
    return test::waitFor([&] { return !session.job().isRunning(); }, 120000);
}

// Check run: the lines wait on the page and nothing is saved; the save run burns them in;
// another file drops them.
TEST(AutoSubtitlesPage, ListensThenSavesTheCheckedLines) {
    test::ScratchDir folder;
    const fs::path video = test::speechVideo(folder.path());
    const fs::path out = folder / "out";
    fs::create_directories(out);
    Settings::setString(Settings::kOutputFolder, out.string());
    Settings::setString(Settings::kSpeechLanguage, "en-US");
    ToolSession session(ToolID::autoSubtitles, nullptr);
    session.setFiles({video});
    std::unique_ptr<QWidget> widget(
        makeToolPage(ToolIDs::info(ToolID::autoSubtitles), session, nullptr));
    auto* page = dynamic_cast<AutoSubtitlesView*>(widget.get());
    ASSERT_NE(page, nullptr);
    page->resize(1000, 900);
    page->show();
    AutoSubtitlesModel& model = page->model();
    model.burn = false; // side files only: quick, and shows the burn switch reaching the job
    model.files = {SF::srt};

    QPushButton* write = subtitlesButton(*page, QStringLiteral("Write Subtitles"));
    ASSERT_NE(write, nullptr);
    write->click();
    ASSERT_TRUE(waitForJob(session));
    ASSERT_TRUE(test::waitFor([&] { return model.isReviewing(); }, 5000))
        << session.job().error().value_or("");
    EXPECT_EQ(session.job().phase(), Job::Phase::idle);
    EXPECT_TRUE(fs::is_empty(out));
    ASSERT_FALSE(model.cues->empty());
    EXPECT_GT(model.duration, 1);

    ASSERT_NE(page->reviewEditor(), nullptr);
    EXPECT_TRUE(page->reviewEditor()->isVisible());
    EXPECT_EQ(page->reviewEditor()->cues(), *model.cues);

    // The person fixes a line in the editor before saving.
    std::vector<Cue> checked = *model.cues;
    checked.front() = pipelines::retime(checked.front(), "Fixed words");
    emit page->reviewEditor()->cuesChanged(checked);
    EXPECT_EQ(model.cues, checked);
    QPushButton* save = subtitlesButton(*page, QStringLiteral("Save Subtitle Files"));
    ASSERT_NE(save, nullptr);
    save->click();
    ASSERT_TRUE(waitForJob(session));
    ASSERT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
    ASSERT_EQ(session.job().outputs(), Job::Files{out / "talk.srt"});
    EXPECT_NE(test::readFile(out / "talk.srt").find("Fixed words"), std::string::npos);
    EXPECT_TRUE(model.isReviewing()); // the lines stay for another save

    // Saving again with the same settings writes a second set.
    subtitlesButton(*page, QStringLiteral("Save Subtitle Files"))->click();
    ASSERT_TRUE(waitForJob(session));
    EXPECT_EQ(session.job().outputs(), Job::Files{out / "talk 2.srt"});

    // Another file ends the review at once.
    const fs::path other = folder / "other.mov";
    fs::copy_file(video, other);
    session.setFiles({other});
    EXPECT_FALSE(model.isReviewing());
    EXPECT_FALSE(page->reviewEditor()->isVisible());
    ASSERT_NE(subtitlesButton(*page, QStringLiteral("Write Subtitles")), nullptr);

    // Lines heard from a file that is no longer chosen never come up for review.
    subtitlesButton(*page, QStringLiteral("Write Subtitles"))->click();
    ASSERT_TRUE(session.job().isRunning());
    session.setFiles({video});
    ASSERT_TRUE(waitForJob(session));
    test::waitFor([] { return false; }, 300); // lets the lines arrive, if they would
    EXPECT_FALSE(model.isReviewing());
    Settings::remove(Settings::kOutputFolder);
    Settings::remove(Settings::kSpeechLanguage);
}

} // namespace
} // namespace kestrova::ui::tools
