#pragma once
// The Ask Claude conversation: the rows of the chat's items (or the empty state with its
// suggestions), the working row, the plan's limit banner and the composer with its files.
// Every action calls the chat model. GUI thread only.

#include "chat/ChatModel.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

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

class ChatConversationView : public QWidget {
    Q_OBJECT
public:
    ChatConversationView(chat::ChatModel& chat, QWidget* parent);

    QPlainTextEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }
    // The widget the rows live in; only rows near the view exist.
    QWidget* conversation() const;
    // One row per item, made again.
    void rebuildRows();
    // Brought up to the chat's draft, files, running turn and plan usage.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEmptyState();
    QWidget* buildComposer();
    void insertRow(int index);
    void replaceRow(int index);
    void removeRow(int index);
    void updateWorking();
    void updateComposer();
    void updateBanner();
    void scrollToBottom();
    void fitField();

    chat::ChatModel& m_chat;
    ui::LazyColumn* m_column = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_working = nullptr;
    QLabel* m_banner = nullptr;
    QWidget* m_chips = nullptr;
    QBoxLayout* m_chipLayout = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_stop = nullptr;
};

} // namespace kestrova::app
