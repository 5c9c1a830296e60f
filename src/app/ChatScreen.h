#pragma once
// The Ask Claude page: the header with the Claude Code state and the model, then by the state
// the setup screen, the consent screen, a progress line or the conversation with its limit
// banner and composer. It owns no chat logic: every action calls the chat model. GUI thread
// only.

#include "chat/ChatModel.h"
#include "core/Workers.h"

#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kestrova::ui {
class LazyColumn;
}

namespace kestrova::app {

// The suggestions of an empty conversation.
inline constexpr const char* kChatSuggestions[] = {
    "Cut the ums and long pauses out of my video",
    "Make 3 vertical shorts with captions from this video",
    "Shrink this video under 25 MB for email",
    "Add Spanish and Hindi subtitles",
    "Remove the background from these photos",
    "Turn this voice note into a video for Instagram"};

// The questions before a message as dialogs of `parent`.
chat::Ask dialogAsk(QWidget* parent);

class ChatScreen : public QWidget {
    Q_OBJECT
public:
    // `notNow` leaves the page (the consent screen's "Not Now").
    ChatScreen(chat::ChatModel& chat, std::function<void()> notNow, QWidget* parent = nullptr);

    // The line under the title for the chat's state.
    static QString subtitle(const chat::ChatModel& chat);
    // What the body shows: "conversation", "consent", "checking" or "setup".
    QString body() const;
    QPlainTextEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }
    // The widget the conversation's rows live in; only rows near the view exist.
    QWidget* conversation() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildConversation();
    QWidget* buildConsent();
    QWidget* buildSetup();
    // A scroll view over a column of at most `width`; its layout goes to `box`.
    QWidget* scrolledColumn(int width, int spacing, QVBoxLayout*& box);
    QWidget* buildComposer();
    void showState();
    void rebuildRows();
    void insertRow(int index);
    void replaceRow(int index);
    void removeRow(int index);
    void updateWorking();
    void updateComposer();
    void updateBanner();
    void rebuildSetup();
    void rebuildConsent();
    void scrollToBottom();
    void fitField();

    chat::ChatModel& m_chat;
    std::function<void()> m_notNow;
    bool m_dropping = false;
    QLabel* m_subtitle = nullptr;
    QComboBox* m_model = nullptr;
    QPushButton* m_newChat = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_conversationPage = nullptr;
    QWidget* m_consentPage = nullptr;
    QWidget* m_checkingPage = nullptr;
    QWidget* m_setupPage = nullptr;
    QVBoxLayout* m_consentBox = nullptr;
    QVBoxLayout* m_setupBox = nullptr;
    ui::LazyColumn* m_column = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_working = nullptr;
    QLabel* m_banner = nullptr;
    QWidget* m_chips = nullptr;
    QBoxLayout* m_chipLayout = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_stop = nullptr;
    Workers m_warmUp;
    Workers m_terminals; // terminals opened for installing and signing in
};

} // namespace kestrova::app
