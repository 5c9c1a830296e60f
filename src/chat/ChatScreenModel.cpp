/*
 * Turns the chat's state into what the page shows, through free functions that keep nothing
 * between calls and work only from their arguments. The Claude Code status picks the body, the
 * subtitle and the setup steps; the plan usage feeds both the subtitle and the limit banner. The
 * items and the running flag decide on the working row.
 */
#include "ChatScreenModel.h"

#include <variant>

namespace kestrova::chat {

ChatBody chatBody(const ClaudeLink::Status& status, bool consented) {
    // Consent counts only once the status is Ready, so a consent given earlier never hides the
    // setup or checking body.
    if (std::holds_alternative<ClaudeLink::Ready>(status)) {
        return consented ? ChatBody::conversation : ChatBody::consent;
    }
    return std::holds_alternative<ClaudeLink::Checking>(status) ? ChatBody::checking
                                                                : ChatBody::setup;
}

std::string chatSubtitle(const ClaudeLink::Status& status, const std::optional<PlanUsage>& usage,
                         int64_t chatTokens) {
    return std::visit(
        [&](const auto& state) -> std::string {
            using T = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<T, ClaudeLink::SignedOut>) {
                return "Claude Code is installed. Sign in to start.";
            } else if constexpr (std::is_same_v<T, ClaudeLink::Checking>) {
                return {};
            } else if constexpr (std::is_same_v<T, ClaudeLink::NotInstalled>) {
                return "Uses Claude Code on this computer, with your own Claude plan. No API key.";
            } else {
                // This branch takes whatever status the tests above leave over, so a new
                // alternative without its own branch lands here and needs a version member to
                // compile.
                std::string text =
                    "Claude Code " + state.version + " \u00b7 " +
                    (usage ? usage->summary() : std::string("uses your Claude plan"));
                if (chatTokens > 0) {
                    text += " \u00b7 this chat " + ChatModel::tokens(chatTokens) + " tokens";
                }
                return text;
            }
        },
        status);
}

SetupSteps setupSteps(const ClaudeLink::Status& status) {
    const bool notInstalled = std::holds_alternative<ClaudeLink::NotInstalled>(status);
    return {.installed = !notInstalled, .canSignIn = !notInstalled, .canLocate = notInstalled};
}

bool canSend(const std::string& draft, bool hasAttachments) {
    return draft.find_first_not_of(" \t") != std::string::npos || hasAttachments;
}

bool showsWorking(const std::vector<Item>& items, bool running) {
    // Only the last item counts: once a step or files follow the answer, the row shows again while
    // the turn runs.
    const bool streaming = !items.empty() && items.back().kind == Item::Kind::assistant;
    return running && !streaming;
}

LimitBanner limitBanner(const std::optional<PlanUsage>& usage) {
    if (!usage || !(usage->limited() || usage->nearLimit())) {
        return {};
    }
    // Tested before the near-limit text, so usage that meets both conditions gets the stronger
    // banner.
    if (usage->limited()) {
        return {
            LimitBanner::Kind::limited,
            "Your Claude plan's limit is reached. It resets " +
                PlanUsage::time(usage->fiveHourReset ? usage->fiveHourReset : usage->weeklyReset) +
                ". The Kestrova tools still work by hand."};
    }
    return {LimitBanner::Kind::nearLimit,
            usage->summary() + ". Other Claude Code sessions on this computer share this limit."};
}

} // namespace kestrova::chat
