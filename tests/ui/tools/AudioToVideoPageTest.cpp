// The Audio to Video page: the title taken from the recording's name, the request it fills,
// and one video made from the page.
#include "ui/tools/AudioPickers.h"
#include "ui/tools/AudioToVideoModel.h"
#include "ui/tools/CaptionLookEditor.h"
#include "ui/tools/LanguagePickers.h"
#include "ui/tools/MediaPickers.h"
#include "ui/tools/Pages.h"

#include "PageButtons.h"
#include "TestSupport.h"
#include "core/Settings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

// The model is checked alone with plain values first, then the real page is driven through its
// widgets up to a finished job. The page test shows how the parts connect: the session's files
// feed the title field, the format picker and the captions checkbox change the caption editor, and
// the run button starts the session's job. Speech language and output folder sit in the global
// Settings store, so a value written here is removed again for the tests that follow.
TEST(AudioToVideoModel, AnEmptyTitleTakesTheFirstFilesNameOnce) {
    struct Case {
        QString title;
        std::vector<fs::path> files;
        QString filled;
    };
    const std::vector<Case> cases{
        {"", {}, ""},
        {"", {"/a/Episode 7.mp3", "/a/other.mp3"}, "Episode 7"},
        {"", {"/a/mix.final.wav"}, "mix.final"}, // only the last extension goes
        {"", {"/a/voice note"}, "voice note"},
        {"My show", {"/a/Episode 7.mp3"}, "My show"},
        {" ", {"/a/Episode 7.mp3"}, " "}, // blanks were typed: kept
    };
    // A fresh model per row, because a title filled by one row would count as typed text in the
    // next.
    for (const Case& c : cases) {
        AudioToVideoModel model;
        model.title = c.title;
        model.fillTitle(c.files);
        EXPECT_EQ(model.title, c.filled) << c.title.toStdString();
    }
}

TEST(AudioToVideoModel, FillsTheJobsRequest) {
    // Stored before the model is built, so it is in place whenever the model reads it. No known
    // language has this id, and the request then falls back to the preferred language.
    Settings::setString(Settings::kSpeechLanguage, "xx-YY");
    AudioToVideoModel model;
    EXPECT_EQ(model.theme.id, "Sunset");
    EXPECT_EQ(model.previewAspect(), QSize(1080, 1080));
    auto request = model.request("/a/talk.m4a");
    EXPECT_EQ(request.file, fs::path("/a/talk.m4a"));
    EXPECT_EQ(request.cover, std::nullopt);
    EXPECT_EQ(request.aspect, captions::VideoAspect::Square);
    EXPECT_EQ(request.wave, captions::WaveStyle::Bars);
    EXPECT_EQ(request.look, captions::CaptionLook::vertical(captions::CaptionStyle::Karaoke));
    EXPECT_EQ(request.captionLanguage, SpeechLanguage::preferred()) << "unknown id";

    model.title = QStringLiteral("Épisode");
    // The model holds a list of covers but the request takes one path, so the first entry is used
    // and the second ignored.
    model.cover = {"/a/first.png", "/a/second.png"};
    model.aspect = captions::VideoAspect::Wide;
    // Index 3 ties this test to the order of the theme table: the request below must carry
    // "Forest".
    model.theme = captions::VideoTheme::all()[3];
    model.wave = captions::WaveStyle::Circle;
    model.look.progressBar = true;
    model.addCaptions = false;
    EXPECT_EQ(model.previewAspect(), QSize(1920, 1080));
    request = model.request("/a/talk.m4a");
    EXPECT_EQ(request.title, "Épisode");
    EXPECT_EQ(request.cover, fs::path("/a/first.png"));
    EXPECT_EQ(request.theme.id, "Forest");
    EXPECT_EQ(request.wave, captions::WaveStyle::Circle);
    // An empty caption language is how the request says that no captions are wanted.
    EXPECT_EQ(request.captionLanguage, std::nullopt);
    // The look waits for captions to come back.
    model.addCaptions = true;
    EXPECT_TRUE(model.request("/a/talk.m4a").look.progressBar);
    Settings::remove(Settings::kSpeechLanguage);
}

TEST(AudioToVideoPage, FillsTheTitleHidesCaptionRowsAndMakesTheVideo) {
    const test::ScratchDir inputs;
    // A 1.2 second tone with no speech in it. Its file name matters: the filled title and the name
    // of the finished video both come from it.
    const fs::path tone =
        test::fixture("Episode 7.wav", {"-f", "lavfi", "-i", "sine=frequency=330:duration=1.2"});
    const fs::path cover = inputs / "cover.png";
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(cover.string())));

    // Declared before the page, which is built on a reference to it, so the page is destroyed
    // first.
    ToolSession session(ToolID::audioToVideo, nullptr);
    session.setFiles({tone});
    std::unique_ptr<QWidget> page(
        makeToolPage(ToolIDs::info(ToolID::audioToVideo), session, nullptr));
    ASSERT_TRUE(page);
    page->show();
    // Takes the first line edit found in the page, so another one placed ahead of the title would
    // be picked up instead.
    auto* title = page->findChild<QLineEdit*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Episode 7") << "filled when shown";

    // A later file leaves a filled title alone; cleared, the title takes the new name.
    session.setFiles({inputs / "Other.wav"});
    EXPECT_EQ(title->text(), "Episode 7");
    // Real key events clear the field as a person would; setText would not emit textEdited.
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(title, Qt::Key_Backspace);
    // Other.wav is not written to disk, so the title is filled from the path alone, and from the
    // first of the two files.
    session.setFiles({inputs / "Other.wav", tone});
    EXPECT_EQ(title->text(), "Other");
    // The run needs a file that exists. The title already holds "Other" and is not refilled, yet
    // the output below is still named after the recording.
    session.setFiles({tone});

    auto* language = page->findChild<SpeechLanguagePicker*>();
    ASSERT_NE(language, nullptr);
    EXPECT_FALSE(language->isHidden());
    auto* look = page->findChild<CaptionLookEditor*>();
    ASSERT_NE(look, nullptr);
    EXPECT_FALSE(look->isHidden());
    EXPECT_EQ(look->previewAspect(), QSizeF(1080, 1080));
    EXPECT_EQ(test::buttonTitled(*page, "Top"), nullptr) << "no position row";
    // 16:9 redraws the caption preview in a wide frame.
    auto* format = page->findChild<ChoicePicker*>();
    ASSERT_NE(format, nullptr);
    // Calls chosen with the enum's int value, so the test does not depend on how the choices are
    // drawn.
    format->chosen(int(captions::VideoAspect::Wide));
    EXPECT_EQ(look->previewAspect(), QSizeF(1920, 1080));
    format->chosen(int(captions::VideoAspect::Square));
    auto* captions =
        qobject_cast<QCheckBox*>(test::buttonTitled(*page, "Add captions from the speech"));
    ASSERT_NE(captions, nullptr);
    // The box starts ticked, so one click turns captions off. The run below then needs no speech
    // recognition.
    captions->click();
    EXPECT_TRUE(language->isHidden());
    EXPECT_TRUE(look->isHidden());
    page->findChild<ImageListPicker*>()->chosen({cover});

    const test::ScratchDir folder;
    Settings::setString(Settings::kOutputFolder, folder.path().string());
    QAbstractButton* run = test::buttonTitled(*page, "Make Video");
    ASSERT_NE(run, nullptr);
    run->click();
    // Read straight after the click, before the wait below gives the job time to finish.
    EXPECT_FALSE(run->isEnabled()) << "disabled while the job runs";
    ASSERT_TRUE(test::waitFor([&] { return !session.job().isRunning(); }, 60000));
    Settings::remove(Settings::kOutputFolder);
    ASSERT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
    EXPECT_EQ(session.job().outputs(), Job::Files{folder / "Episode 7 video.mp4"});
}

} // namespace
} // namespace kestrova::ui::tools
