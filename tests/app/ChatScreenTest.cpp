#include "TestSupport.h"

#include "app/ChatItems.h"
#include "app/ChatScreen.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace kestrova;
using namespace kestrova::app;
using chat::ChatModel;
namespace fs = std::filesystem;

namespace {

QPushButton* button(QWidget& root, const QString& text) {
    for (auto* candidate : root.findChildren<QPushButton*>()) {
        if (candidate->text() == text && !candidate->isHidden()) {
            return candidate;
        }
    }
    return nullptr;
}

const ClaudeLink::Ready kReady{"/opt/claude", "2.1.3"};

} // namespace

TEST(ChatScreen, BodyAndSubtitleFollowTheStatus) {
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    struct Case {
        ClaudeLink::Status status;
        bool consented;
        QString body, subtitle;
    } cases[] = {
        {ClaudeLink::Checking{}, true, "checking", ""},
        {ClaudeLink::NotInstalled{}, true, "setup",
         "Uses Claude Code on this computer, with your own Claude plan. No API key."},
        {ClaudeLink::SignedOut{"/opt/claude"}, false, "setup",
         "Claude Code is installed. Sign in to start."},
        {kReady, false, "consent", "Claude Code 2.1.3 \u00b7 uses your Claude plan"},
        {kReady, true, "conversation", "Claude Code 2.1.3 \u00b7 uses your Claude plan"},
    };
    for (const Case& c : cases) {
        chat.setConsented(c.consented);
        chat.setStatus(c.status);
        EXPECT_EQ(screen.body(), c.body);
        EXPECT_EQ(ChatScreen::subtitle(chat), c.subtitle);
    }
    chat.handle({{"type", "result"}, {"usage", {{"output_tokens", 1500}}}});
    EXPECT_EQ(ChatScreen::subtitle(chat),
              "Claude Code 2.1.3 \u00b7 uses your Claude plan \u00b7 this chat 2k tokens");
}

TEST(ChatScreen, SetupStepsByStatus) {
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    chat.setStatus(ClaudeLink::NotInstalled{});
    ASSERT_TRUE(button(screen, "Install Claude Code"));
    EXPECT_TRUE(button(screen, "Install Claude Code")->isEnabled());
    EXPECT_FALSE(button(screen, "Sign in to Claude")->isEnabled());
    EXPECT_TRUE(button(screen, "Claude Code is somewhere else\u2026"));
    // Installing shows the command to copy; nothing is downloaded or run.
    button(screen, "Install Claude Code")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), ClaudeLink::kInstallCommand);
    bool shown = false;
    for (auto* label : screen.findChildren<QLabel*>()) {
        shown |= label->text().toStdString() == ClaudeLink::installAdvice() && !label->isHidden();
    }
    EXPECT_TRUE(shown);

    chat.setStatus(ClaudeLink::SignedOut{"/opt/my tools/claude"});
    EXPECT_FALSE(button(screen, "Install Claude Code")->isEnabled());
    EXPECT_TRUE(button(screen, "Sign in to Claude")->isEnabled());
    EXPECT_FALSE(button(screen, "Claude Code is somewhere else\u2026"));
    // The sign-in command keeps a path with blanks one word.
    EXPECT_EQ(ClaudeLink::signInScript("/opt/my tools/claude"),
              "'/opt/my tools/claude' auth login");
}

TEST(ChatScreen, ConsentAcceptsOrLeaves) {
    ChatModel chat(nullptr);
    int left = 0;
    ChatScreen screen(chat, [&] { ++left; });
    chat.setStatus(kReady);
    ASSERT_EQ(screen.body(), "consent");
    button(screen, "Not Now")->click();
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(Settings::boolValue(Settings::kClaudeConsent, false));
    button(screen, "Start Using Claude")->click();
    EXPECT_TRUE(Settings::boolValue(Settings::kClaudeConsent, false));
    EXPECT_EQ(screen.body(), "conversation");
}

TEST(ChatScreen, ComposerAndSuggestions) {
    test::ScratchDir dir;
    Settings::setBool(Settings::kClaudeConsent, true);
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    chat.setStatus(kReady);
    EXPECT_FALSE(button(screen, "New Chat")->isEnabled());
    // A suggestion fills the field; nothing is sent.
    button(screen, "Shrink this video under 25 MB for email")->click();
    EXPECT_EQ(screen.field()->toPlainText(), "Shrink this video under 25 MB for email");
    EXPECT_TRUE(chat.items().empty());

    const std::pair<QString, bool> drafts[] = {
        {"", false}, {" \t ", false}, {"\n", true}, {"Hi", true}};
    for (const auto& [draft, enabled] : drafts) {
        screen.field()->setPlainText(draft);
        EXPECT_EQ(screen.sendButton()->isEnabled(), enabled) << draft.toStdString();
    }
    screen.field()->setPlainText("  ");
    chat.attach({QUrl::fromLocalFile(QString::fromStdString((dir / "a.mp4").string()))});
    EXPECT_TRUE(screen.sendButton()->isEnabled());
}

TEST(ChatScreen, RowsFollowTheItems) {
    test::ScratchDir dir;
    const fs::path made = dir / "made.mp3";
    test::writeFile(made, "x");
    Settings::setBool(Settings::kClaudeConsent, true);
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    screen.resize(900, 700);
    screen.show();
    chat.setStatus(kReady);
    chat.handle({{"type", "assistant"},
                 {"message",
                  {{"content",
                    {{{"type", "text"}, {"text", "Made **one** file"}},
                     {{"type", "tool_use"},
                      {"id", "t1"},
                      {"name", "mcp__kestrova__convert_audio"},
                      {"input", {{"files", {"/x/a.wav"}}}}}}}}}});
    chat.handle({{"type", "user"},
                 {"message",
                  {{"content",
                    {{{"type", "tool_result"},
                      {"tool_use_id", "t1"},
                      {"content", "Saved 1 file:\n\u2022 " + made.string() + " \u2014 MP3"}}}}}}});
    const auto cards = screen.conversation()->findChildren<OutputCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->file().path, made);
    bool bold = false;
    for (auto* label : screen.conversation()->findChildren<QLabel*>()) {
        bold |= label->text() == "Made <b>one</b> file";
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(button(screen, "New Chat")->isEnabled());
    button(screen, "New Chat")->click();
    EXPECT_TRUE(screen.conversation()->findChildren<OutputCard*>().isEmpty());
}

TEST(ChatScreen, OutputCardPreviewsAndDragsTheFile) {
    test::ScratchDir dir;
    const fs::path picture = dir / "a picture with a long name.png";
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    const fs::path notes = dir / "notes.txt";
    test::writeFile(notes, "words");

    OutputCard card({picture, "320\u00d7200 \u00b7 2 KB"});
    EXPECT_TRUE(test::waitFor([&] {
        QApplication::processEvents();
        return card.hasThumbnail();
    }));
    OutputCard text({notes, "1 words"});
    QApplication::processEvents();
    EXPECT_FALSE(text.hasThumbnail());
}
