/*
 * Drives the chat screen as a person would and reads back what its widgets show, from setup and
 * consent to the composer, the rows and the links in answers. Most tests put a ChatScreen on a
 * ChatModel, change the model with setStatus, handle or attach, and expect the screen to follow
 * without being told. Tests that need the conversation first store the consent in Settings, which
 * outlives any single model. Rows are also built alone with makeChatItemView, to check how outside
 * text and links are treated.
 */
#include "ShownText.h"
#include "TestSupport.h"

#include "app/ChatItems.h"
#include "app/ChatScreen.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace kestrova;
using namespace kestrova::app;
using chat::ChatModel;
namespace fs = std::filesystem;

namespace {

// Asks isHidden and not isVisible, because many tests never show the window, and inside an unshown
// window no button counts as visible. A null result is an answer too: tests use it to check that a
// button is gone.
QPushButton* button(QWidget& root, const QString& text) {
    for (auto* candidate : root.findChildren<QPushButton*>()) {
        if (candidate->text() == text && !candidate->isHidden()) {
            return candidate;
        }
    }
    return nullptr;
}

// The second value is the version, which the subtitle repeats as "Claude Code 2.1.3".
const ClaudeLink::Ready kReady{"/opt/claude", "2.1.3"};

// Takes the URLs the window hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // Must be a slot that takes a QUrl: QDesktopServices finds it by the name "open" given to
    // setUrlHandler.
    void open(const QUrl& url) { opened.append(url.toString()); }
};

} // namespace

// The screen shows the body and line the screen model gives for each state.
TEST(ChatScreen, BodyAndSubtitleFollowTheStatus) {
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    // Looks the label up anew on each call and knows it by how its text begins, since the rest
    // changes with the chat.
    const auto subtitle = [&]() -> QLabel* {
        for (auto* label : screen.findChildren<QLabel*>()) {
            if (label->text().startsWith("Claude Code 2.1.3")) {
                return label;
            }
        }
        return nullptr;
    };
    struct Case {
        ClaudeLink::Status status;
        bool consented;
        chat::ChatBody body;
    } cases[] = {
        {ClaudeLink::Checking{}, true, chat::ChatBody::checking},
        {ClaudeLink::NotInstalled{}, true, chat::ChatBody::setup},
        {ClaudeLink::SignedOut{"/opt/claude"}, false, chat::ChatBody::setup},
        {kReady, false, chat::ChatBody::consent},
        {kReady, true, chat::ChatBody::conversation},
    };
    // One screen goes through all the rows, so each also checks the change from the row before.
    // Consent counts only once Claude is ready: the signed-out row has none and still shows the
    // setup.
    for (const Case& c : cases) {
        chat.setConsented(c.consented);
        chat.setStatus(c.status);
        EXPECT_EQ(screen.body(), c.body);
    }
    // 1500 tokens read as 2k, so the count is rounded and not cut down to 1k.
    chat.handle({{"type", "result"}, {"usage", {{"output_tokens", 1500}}}});
    ASSERT_TRUE(subtitle());
    EXPECT_EQ(subtitle()->text(),
              "Claude Code 2.1.3 \u00b7 uses your Claude plan \u00b7 this chat 2k tokens");
}

TEST(ChatScreen, SetupStepsByStatus) {
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    chat.setStatus(ClaudeLink::NotInstalled{});
    ASSERT_TRUE(button(screen, "Install Claude Code"));
    EXPECT_TRUE(button(screen, "Install Claude Code")->isEnabled());
    // Signing in has to wait until Claude Code is there.
    EXPECT_FALSE(button(screen, "Sign in to Claude")->isEnabled());
    EXPECT_TRUE(button(screen, "Claude Code is somewhere else\u2026"));
    // Installing shows the command to copy; nothing is downloaded or run.
    button(screen, "Install Claude Code")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), ClaudeLink::kInstallCommand);
    // Becomes true if at least one label carries the whole advice and isn't hidden.
    bool shown = false;
    for (auto* label : screen.findChildren<QLabel*>()) {
        shown |= label->text().toStdString() == ClaudeLink::installAdvice() && !label->isHidden();
    }
    EXPECT_TRUE(shown);

    // The two steps trade places: installing is done and signing in opens up. The button for
    // another location goes away, as the path is known.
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
    // Counts calls of the screen's second argument, which runs when the person declines.
    int left = 0;
    ChatScreen screen(chat, [&] { ++left; });
    chat.setStatus(kReady);
    ASSERT_EQ(screen.body(), chat::ChatBody::consent);
    button(screen, "Not Now")->click();
    EXPECT_EQ(left, 1);
    // Declining stores nothing, and the consent page stays, so the next click can still accept on
    // the same screen.
    EXPECT_FALSE(Settings::boolValue(Settings::kClaudeConsent, false));
    button(screen, "Start Using Claude")->click();
    EXPECT_TRUE(Settings::boolValue(Settings::kClaudeConsent, false));
    // Accepting moves on to the conversation by itself, with no new status needed.
    EXPECT_EQ(screen.body(), chat::ChatBody::conversation);
}

TEST(ChatScreen, ComposerAndSuggestions) {
    test::ScratchDir dir;
    Settings::setBool(Settings::kClaudeConsent, true);
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    chat.setStatus(kReady);
    // An empty chat offers nothing to start over from.
    EXPECT_FALSE(button(screen, "New Chat")->isEnabled());
    // A suggestion fills the field; nothing is sent.
    button(screen, "Shrink this video under 25 MB for email")->click();
    EXPECT_EQ(screen.field()->toPlainText(), "Shrink this video under 25 MB for email");
    EXPECT_TRUE(chat.items().empty());

    // Blanks and tabs alone don't make a message, but a line break alone does.
    const std::pair<QString, bool> drafts[] = {
        {"", false}, {" \t ", false}, {"\n", true}, {"Hi", true}};
    for (const auto& [draft, enabled] : drafts) {
        screen.field()->setPlainText(draft);
        EXPECT_EQ(screen.sendButton()->isEnabled(), enabled) << draft.toStdString();
    }
    screen.field()->setPlainText("  ");
    // An attachment is enough to send, even with only blanks typed. Nothing is written at this
    // path: attaching works from the name.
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
    // One message carries both text and a tool call. The call's id, t1, is what ties the result in
    // the next message to it.
    chat.handle({{"type", "assistant"},
                 {"message",
                  {{"content",
                    {{{"type", "text"}, {"text", "Made **one** file"}},
                     {{"type", "tool_use"},
                      {"id", "t1"},
                      {"name", "mcp__kestrova__convert_audio"},
                      {"input", {{"files", {"/x/a.wav"}}}}}}}}}});
    // The card's path comes from this result, from the line between the bullet and the dash, and
    // not from the input file /x/a.wav.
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
        // The two stars of Markdown have to arrive as a tag in the label's text.
        bold |= label->text() == "Made <b>one</b> file";
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(button(screen, "New Chat")->isEnabled());
    button(screen, "New Chat")->click();
    // No events are handled after the click, so the cards must leave the conversation at once; a
    // delete put off until later would still be found here.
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
    // The picture isn't there when the constructor returns, so events are handled until it has
    // arrived.
    EXPECT_TRUE(test::waitFor([&] {
        QApplication::processEvents();
        return card.hasThumbnail();
    }));
    OutputCard text({notes, "1 words"});
    QApplication::processEvents();
    // A text file has no preview, and the card goes without a thumbnail.
    EXPECT_FALSE(text.hasThumbnail());
}

// A file name or outside text that is markup shows as typed on every kind of chat row, and
// Claude's own Markdown still shows its emphasis.
TEST(ChatScreen, NamesAndOutsideTextShowAsTypedNeverAsMarkup) {
    // Holds opening tags only, because a closing one would need a slash, which a file name can't
    // contain.
    const std::string hostile = "<b>BOLD <i>it.mp4";
    const QString shownName = QString::fromStdString(hostile);
    test::ScratchDir dir;
    const fs::path file = dir / hostile;
    test::writeFile(file, "x");
    const auto item = [](chat::Item::Kind kind, const std::string& text) {
        chat::Item made;
        made.kind = kind;
        made.text = text;
        return made;
    };
    chat::Item user = item(chat::Item::Kind::user, hostile);
    user.attachments = {file};
    chat::Item step = item(chat::Item::Kind::step, "Converting audio");
    step.detail = hostile;
    // Copied after the detail is set, so the failed row carries the name twice, in its detail and
    // in its failure text.
    chat::Item failed = step;
    failed.state = chat::StepState::failed;
    failed.failure = "'" + hostile + "' has no sound Kestrova can read.";
    chat::Item files = item(chat::Item::Kind::files, "");
    // The description beside the file holds tags as well, so both texts of this row are put to the
    // test.
    files.files = {{file, "<table><tr><td>" + hostile}};
    const chat::Item rows[] = {
        user,
        item(chat::Item::Kind::assistant, "I made " + hostile),
        step,
        failed,
        files,
        item(chat::Item::Kind::error, "Couldn't read " + hostile),
        item(chat::Item::Kind::note, hostile),
    };
    // Each row gets a window of its own, so a text found there can't come from another row.
    for (const chat::Item& row : rows) {
        QWidget holder;
        QWidget* view = makeChatItemView(row, &holder);
        holder.resize(900, 300);
        view->resize(900, 300);
        holder.show();
        QApplication::processEvents();
        const QStringList shown = test::shownTexts(holder, QStringLiteral("BOLD"));
        // Without this, a row that showed no name at all would skip the loop below and pass.
        EXPECT_FALSE(shown.isEmpty()) << int(row.kind);
        for (const QString& text : shown) {
            // Were the name rendered as markup, its tags would vanish from the shown text and the
            // full name would not be found.
            EXPECT_TRUE(text.contains(shownName)) << int(row.kind) << ": " << text.toStdString();
        }
    }
    // The attachment chips under the message field.
    Settings::setBool(Settings::kClaudeConsent, true);
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    screen.resize(900, 700);
    chat.setStatus(kReady);
    chat.attach({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    screen.show();
    QApplication::processEvents();
    const QStringList chips = test::shownTexts(screen, QStringLiteral("BOLD"));
    ASSERT_FALSE(chips.isEmpty());
    for (const QString& text : chips) {
        EXPECT_TRUE(text.contains(shownName)) << text.toStdString();
    }
}

// Links in Claude's answers open web pages only; other schemes are neither links nor opened.
TEST(ChatScreen, AnswerLinksOpenOnlyWebPages) {
    UrlCatcher catcher;
    // Covers every scheme used below, so that no link in this test reaches the real desktop.
    const QStringList schemes = {"http", "https", "file", "javascript", "ftp", "smb"};
    for (const QString& scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }
    chat::Item answer;
    answer.kind = chat::Item::Kind::assistant;
    answer.text = "See [docs](https://example.com/a), [secret](file:///etc/passwd), "
                  "[run](javascript:alert(1)) and [share](smb://host/x)";
    QWidget holder;
    auto* label = qobject_cast<QLabel*>(makeChatItemView(answer, &holder));
    ASSERT_TRUE(label);
    // With this off the label doesn't open links itself but emits linkActivated, which lets the
    // scheme be checked first.
    EXPECT_FALSE(label->openExternalLinks());
    // Of the four Markdown links only the https one becomes an anchor.
    EXPECT_EQ(label->text().count("<a href"), 1) << label->text().toStdString();
    // The signal is sent by hand, even for links the text doesn't offer, so the check on opening
    // is tested apart from the one on display. The last link shows that plain http passes too.
    for (const char* link : {"https://example.com/a", "file:///etc/passwd", "javascript:alert(1)",
                             "smb://host/x", "http://example.com/b"}) {
        emit label->linkActivated(QString::fromLatin1(link));
    }
    EXPECT_EQ(catcher.opened, (QStringList{"https://example.com/a", "http://example.com/b"}));
    // These handlers hold for the whole process and would otherwise still be set for the tests
    // that follow.
    for (const QString& scheme : schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

#include "ChatScreenTest.moc"

// Typed while a turn runs: Return can't send, so it keeps the line break and the text stays
// as typed for the next message.
TEST(ChatScreen, TextTypedDuringATurnStaysAsTyped) {
    test::ScratchDir dir;
    const fs::path claude = dir / "claude";
    // The script swallows its input and never answers, so the turn stays open while the test
    // types.
    test::writeFile(claude, "#!/bin/sh\ncat >/dev/null\nsleep 30\n");
    // Without the execute right the script couldn't be started.
    fs::permissions(claude, fs::perms::owner_all);
    Settings::setBool(Settings::kClaudeConsent, true);
    Settings::setBool(Settings::kClaudeAskEachTime, false);
    ChatModel chat(nullptr);
    ChatScreen screen(chat, {});
    chat.setStatus(ClaudeLink::Ready{claude, "2.1.3"});
    screen.show();
    chat.send("Make an MP3");
    // The rest proves something only while a turn is open, so the test ends here if none is.
    ASSERT_TRUE(chat.isRunning());
    screen.field()->setFocus();
    QTest::keyClicks(screen.field(), "please");
    QTest::keyClick(screen.field(), Qt::Key_Return);
    QTest::keyClicks(screen.field(), "And one more MP3");
    // Ctrl+Return neither sends nor adds a line: the field below holds just the one break from the
    // plain Return.
    QTest::keyClick(screen.field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(screen.field()->toPlainText(), "please\nAnd one more MP3");
    // The model's draft keeps up with the field, so the text is still there when the turn ends.
    EXPECT_EQ(chat.draft(), "please\nAnd one more MP3");
    EXPECT_TRUE(chat.isRunning());
    // Ends the turn now and doesn't wait out the script's 30 seconds.
    chat.stop();
}
