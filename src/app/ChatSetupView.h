#pragma once
// The Ask Claude setup screen: install Claude Code, sign in, check again, or choose a
// `claude` installed elsewhere. GUI thread only.

#include "ChatParts.h"
#include "chat/ChatModel.h"
#include "core/Workers.h"

namespace kestrova::app {

class ChatSetupView : public ChatColumnPage {
    Q_OBJECT
public:
    ChatSetupView(chat::ChatModel& chat, QWidget* parent);
    // Rebuilt for the chat's Claude Code state.
    void rebuild();

private:
    void addButtonRow(QVBoxLayout& box, QWidget* parent, bool canLocate);

    chat::ChatModel& m_chat;
    Workers m_terminals; // terminals opened for installing and signing in
};

} // namespace kestrova::app
