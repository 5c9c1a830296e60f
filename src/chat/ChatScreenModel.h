#pragma once
// What the Ask Claude page shows for a state of the chat, as plain values: which body, the
// header's line, the setup steps, whether the composer can send, the working row and the
// limit banner. Pure and thread-safe; no widgets.

#include "chat/ChatModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::chat {

enum class ChatBody { checking, setup, consent, conversation };
// Setup until Claude Code is ready, then the consent screen until it is given.
ChatBody chatBody(const ClaudeLink::Status& status, bool consented);

// The line under the title: the state, or when ready the version, the plan's usage and the
// tokens this chat used.
std::string chatSubtitle(const ClaudeLink::Status& status, const std::optional<PlanUsage>& usage,
                         int64_t chatTokens);

struct SetupSteps {
    bool installed = false; // the install step shows done and is off
    bool canSignIn = false; // off (and faded) until installed
    bool canLocate = false; // "Claude Code is somewhere else…", while none is found
    bool operator==(const SetupSteps&) const = default;
};
SetupSteps setupSteps(const ClaudeLink::Status& status);

// Send is on for a draft with more than spaces and tabs, or for attached files; a draft of
// line breaks keeps it on (the model refuses it).
bool canSend(const std::string& draft, bool hasAttachments);
// The working row shows while a turn runs and Claude's answer is not streaming in.
bool showsWorking(const std::vector<Item>& items, bool running);

struct LimitBanner {
    enum class Kind { none, nearLimit, limited };
    Kind kind = Kind::none;
    std::string text;
    bool operator==(const LimitBanner&) const = default;
};
LimitBanner limitBanner(const std::optional<PlanUsage>& usage);

} // namespace kestrova::chat
