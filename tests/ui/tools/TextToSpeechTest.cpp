// The Text to Speech page: its readouts and limits, the voices it offers, and one saved file
// from the page as a person uses it.
#include "ui/tools/Pages.h"
#include "ui/tools/TextToSpeechModel.h"
#include "ui/tools/Voices.h"

#include "TestSupport.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <iterator>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;

TEST(TextToSpeechModel, KeepsTenThousandCharactersAndCountsThemAsPeopleDo) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TextToSpeechModel model;
    model.text = TextToSpeechModel::limited(QString(12'000, u'a'));
    EXPECT_EQ(model.text.size(), 10'000);
    EXPECT_EQ(model.counter(), "10,000 / 10,000");
    // A flag is one character of four code units: the cut never splits it.
    const QString flag = QString::fromUtf8("🇮🇳");
    const QString flags = TextToSpeechModel::limited(flag.repeated(10'001));
    EXPECT_EQ(TextToSpeechModel::characterCount(flags), 10'000);
    EXPECT_EQ(flags.size(), 10'000 * flag.size());
    EXPECT_EQ(TextToSpeechModel::characterCount(QStringLiteral("नमस्ते")), 3);
}

TEST(TextToSpeechModel, NoteEstimatesTheSpokenLengthAndRunNeedsWords) {
    const QString twentyFive = QStringLiteral("word ").repeated(25);
    const struct {
        QString text;
        double speed;
        std::optional<QString> note;
        bool canRun;
    } cases[] = {
        {QString(), 1, std::nullopt, false},
        {QStringLiteral("    "), 1, QStringLiteral("0 words, about 0:00"), false},
        // Only spaces part words: a line break or a tab joins its neighbours.
        {QStringLiteral("line one\nline two "), 1, QStringLiteral("3 words, about 0:01"), true},
        {QStringLiteral("a\tb c"), 1, QStringLiteral("2 words, about 0:00"), true},
        {twentyFive, 1, QStringLiteral("25 words, about 0:10"), true},
        {twentyFive, 0.6, QStringLiteral("25 words, about 0:16"), true}, // 16.7 s, cut
        {QStringLiteral("two  words"), 1.6, QStringLiteral("2 words, about 0:00"), true},
    };
    for (const auto& c : cases) {
        TextToSpeechModel model;
        model.text = c.text;
        model.speed = c.speed;
        EXPECT_EQ(model.note(), c.note) << c.text.toStdString();
        EXPECT_EQ(model.canRun(), c.canRun) << c.text.toStdString();
    }
}

TEST(TextToSpeechModel, PreviewSampleAndRequestComeFromThePage) {
    TextToSpeechModel model;
    EXPECT_EQ(model.sample(), VoiceChooser::defaultSample());
    model.text = QString(200, u'x');
    EXPECT_EQ(model.sample(), QString(160, u'x'));
    model.voiceID = "espeak-ng:hi";
    model.speed = 1.3;
    model.pitch = 0.8;
    model.format = AudioFormat::flac;
    model.hinglish = true;
    const pipelines::TextToSpeechRequest request = model.request();
    EXPECT_EQ(request.text, std::string(200, 'x'));
    EXPECT_EQ(request.voiceID, "espeak-ng:hi");
    EXPECT_FLOAT_EQ(request.speed, 1.3f);
    EXPECT_FLOAT_EQ(request.pitch, 0.8f);
    EXPECT_EQ(request.format, AudioFormat::flac);
    EXPECT_TRUE(request.hinglish);
    model.voiceID.clear();
    EXPECT_EQ(model.request().voiceID, std::nullopt); // the default voice
}

TEST(Voices, TheChosenVoiceStaysWhileItBelongsToTheLanguage) {
    const std::vector<Voice> english = voiceList("en-US");
    ASSERT_GE(english.size(), 2u);
    EXPECT_EQ(keptVoice(english, english[1].identifier), english[1].identifier);
    EXPECT_EQ(keptVoice(english, ""), english[0].identifier);
    const std::vector<Voice> french = voiceList("fr-FR");
    ASSERT_FALSE(french.empty());
    EXPECT_EQ(keptVoice(french, english[1].identifier), french[0].identifier);
    // Hinglish is read by the Hindi voices; a language nobody speaks leaves no voice.
    const std::vector<Voice> hindi = voiceList("hi-Latn");
    ASSERT_FALSE(hindi.empty());
    EXPECT_EQ(hindi[0].language.substr(0, 2), "hi");
    EXPECT_TRUE(voiceList("xx-YY").empty());
    EXPECT_EQ(keptVoice({}, english[0].identifier), "");
}

std::size_t threadCount() {
    const fs::directory_iterator tasks("/proc/self/task");
    return std::size_t(std::distance(fs::begin(tasks), fs::end(tasks)));
}

// A preview is made on a thread the speaker owns: ending the speaker while a long text is
// being spoken cancels that thread and waits for it, so nothing outlives the page.
TEST(Speaker, EndingWhileAPreviewIsMadeLeavesNoThreadBehind) {
    const QString longText = QStringLiteral("This preview takes a while to speak. ").repeated(200);
    // A first short preview lets the speech libraries start whatever they keep.
    {
        Speaker speaker;
        speaker.say(QStringLiteral("Hi."), "");
    }
    const std::size_t before = threadCount();
    for (int round = 0; round < 3; ++round) {
        {
            Speaker speaker;
            speaker.say(longText, "");
            speaker.say(longText, ""); // the first one is cancelled
            ASSERT_TRUE(test::waitFor([&] { return threadCount() > before; }, 5000));
        }
        EXPECT_EQ(threadCount(), before) << "round " << round;
    }
}

TEST(TextToSpeechPage, SavesTheTypedTextAsAudio) {
    test::ScratchDir folder;
    Settings::setString(Settings::kOutputFolder, folder.path().string());
    ToolSession session(ToolID::textToSpeech, nullptr);
    std::unique_ptr<QWidget> page(
        makeToolPage(ToolIDs::info(ToolID::textToSpeech), session, nullptr));
    ASSERT_TRUE(page);
    page->resize(900, 800);
    page->show();
    auto* text = page->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    QPushButton* save = nullptr;
    for (auto* button : page->findChildren<QPushButton*>()) {
        if (button->text() == "Save Audio") {
            save = button;
        }
    }
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    text->setPlainText(QStringLiteral("Hello from the page"));
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(test::waitFor([&] { return !session.job().isRunning(); }, 60000));
    Settings::remove(Settings::kOutputFolder);
    ASSERT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
    ASSERT_EQ(session.job().outputs(), Job::Files{folder / "Hello from the page.m4a"});
    EXPECT_GT(media::probe(session.job().outputs()[0]).duration, 0.5);
}

} // namespace
} // namespace kestrova::ui::tools
