#pragma once
// The Ask Claude consent screen: what using Claude means, asking before each message, and
// Start Using Claude or Not Now. GUI thread only.

#include "ChatParts.h"
#include "chat/ChatModel.h"

#include <functional>

namespace kestrova::app {

class ChatConsentView : public ChatColumnPage {
    Q_OBJECT
public:
    // `notNow` leaves the page.
    ChatConsentView(chat::ChatModel& chat, std::function<void()> notNow, QWidget* parent);
    // Rebuilt for the chat's other agents and its ask-each-time choice.
    void rebuild();

private:
    chat::ChatModel& m_chat;
    std::function<void()> m_notNow;
};

} // namespace kestrova::app
