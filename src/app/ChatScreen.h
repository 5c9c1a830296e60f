#pragma once
// The Ask Claude page: the header with the Claude Code state and the model, then by the state
// the setup screen, the consent screen, a progress line or the conversation. It owns no chat
// logic: every action calls the chat model, and what shows follows the screen model. GUI
// thread only.

#include "chat/ChatModel.h"
#include "chat/ChatScreenModel.h"
#include "core/Workers.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kestrova::app {

class ChatConsentView;
class ChatConversationView;
class ChatSetupView;

// The questions before a message as dialogs of `parent`.
chat::Ask dialogAsk(QWidget* parent);

class ChatScreen : public QWidget {
    Q_OBJECT
public:
    // `notNow` leaves the page (the consent screen's "Not Now").
    ChatScreen(chat::ChatModel& chat, std::function<void()> notNow, QWidget* parent = nullptr);

    // What the body shows.
    chat::ChatBody body() const;
    QPlainTextEdit* field() const;
    QPushButton* sendButton() const;
    // The widget the conversation's rows live in; only rows near the view exist.
    QWidget* conversation() const;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    void showState();

    chat::ChatModel& m_chat;
    bool m_dropping = false;
    QLabel* m_subtitle = nullptr;
    QComboBox* m_model = nullptr;
    QPushButton* m_newChat = nullptr;
    QStackedWidget* m_body = nullptr;
    ChatConversationView* m_conversationPage = nullptr;
    ChatConsentView* m_consentPage = nullptr;
    QWidget* m_checkingPage = nullptr;
    ChatSetupView* m_setupPage = nullptr;
    Workers m_warmUp;
};

} // namespace kestrova::app
