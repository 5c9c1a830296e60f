/*
 * Table-driven checks of the free functions that turn chat state into what the chat screen shows.
 * Link status, consent, plan usage and token count go in as plain values, and a body kind,
 * subtitle, setup steps, send permission, working row or limit banner comes out. Nothing is kept
 * between calls, so the rows of a table can be reordered or extended freely. The user-facing
 * sentences are compared word for word, so a change of wording has to be made here too.
 */
#include "chat/ChatScreenModel.h"

#include <gtest/gtest.h>

namespace kestrova::chat {
namespace {

// The version reaches the expected subtitles as "Claude Code 2.1.3", while the path appears in
// none of them.
const ClaudeLink::Ready kReady{"/opt/claude", "2.1.3"};

TEST(ChatScreenModel, BodyLineAndSetupStepsFollowTheStatus) {
    PlanUsage usage;
    // Usage is a fraction of the limit: 0.42 has to come out as "42% used" in the last row.
    usage.fiveHour = 0.42;
    using B = ChatBody;
    // Some rows carry values that must have no effect. NotInstalled comes with usage and 900
    // tokens, yet its subtitle mentions neither, and Checking stays on the checking body although
    // consent is given. A ready link without consent shows the consent body and leaves out the
    // token part. Tokens are rounded from a thousand up, so 1500 reads "2k", while 999 is written
    // out.
    struct Case {
        ClaudeLink::Status status;
        bool consented;
        std::optional<PlanUsage> usage;
        int64_t tokens;
        ChatBody body;
        std::string subtitle;
        SetupSteps steps;
    } cases[] = {
        {ClaudeLink::Checking{}, true, std::nullopt, 0, B::checking, "", {true, true, false}},
        {ClaudeLink::NotInstalled{},
         true,
         usage,
         900,
         B::setup,
         "Uses Claude Code on this computer, with your own Claude plan. No API key.",
         {false, false, true}},
        {ClaudeLink::SignedOut{"/opt/claude"},
         false,
         std::nullopt,
         0,
         B::setup,
         "Claude Code is installed. Sign in to start.",
         {true, true, false}},
        {kReady,
         false,
         std::nullopt,
         0,
         B::consent,
         "Claude Code 2.1.3 \u00b7 uses your Claude plan",
         {true, true, false}},
        {kReady,
         true,
         std::nullopt,
         1500,
         B::conversation,
         "Claude Code 2.1.3 \u00b7 uses your Claude plan \u00b7 this chat 2k tokens",
         {true, true, false}},
        {kReady,
         true,
         usage,
         999,
         B::conversation,
         "Claude Code 2.1.3 \u00b7 Claude plan: 5-hour limit 42% used \u00b7 this chat 999 tokens",
         {true, true, false}},
    };
    for (const Case& c : cases) {
        // Names the failing row by its subtitle; the Checking row has an empty one.
        SCOPED_TRACE(c.subtitle);
        EXPECT_EQ(chatBody(c.status, c.consented), c.body);
        EXPECT_EQ(chatSubtitle(c.status, c.usage, c.tokens), c.subtitle);
        EXPECT_EQ(setupSteps(c.status), c.steps);
    }
}

// A line break alone counts as something to send, whereas spaces and tabs do not. An attached file
// enables sending whatever the draft holds.
TEST(ChatScreenModel, SendNeedsMoreThanSpacesAndTabsOrAFile) {
    const std::tuple<std::string, bool, bool> cases[] = {
        {"", false, false},    {" \t ", false, false}, {"\n", false, true},
        {" Hi ", false, true}, {"", true, true},       {"\t", true, true},
    };
    for (const auto& [draft, files, enabled] : cases) {
        EXPECT_EQ(canSend(draft, files), enabled) << draft << files;
    }
}

// The last item decides: an assistant item at the end means the answer is already arriving, so the
// row hides. A step after that answer brings it back, as in the fourth case. When nothing runs,
// the row stays hidden even if the last item is a step.
TEST(ChatScreenModel, WorkingRowWhileRunningAndNotStreaming) {
    Item user;
    user.kind = Item::Kind::user;
    Item answer;
    answer.kind = Item::Kind::assistant;
    Item step;
    step.kind = Item::Kind::step;
    const std::tuple<std::vector<Item>, bool, bool> cases[] = {
        {{}, false, false},
        {{user}, true, true},
        {{user, answer}, true, false},
        {{user, answer, step}, true, true},
        {{user, step}, false, false},
    };
    for (const auto& [items, running, shows] : cases) {
        EXPECT_EQ(showsWorking(items, running), shows) << items.size() << running;
    }
}

TEST(ChatScreenModel, LimitBannerOnlyNearOrAtTheLimit) {
    using K = LimitBanner::Kind;
    PlanUsage calm;
    calm.fiveHour = 0.5;
    // Each variant copies an earlier one and changes one field, so a differing banner can be
    // traced to that field.
    PlanUsage near = calm;
    near.fiveHour = 0.85;
    PlanUsage warned = calm;
    // The fraction stays at 0.5, which gives no banner in the calm case. The status alone must
    // therefore raise the warning, and the text still reports 50%.
    warned.status = "allowed_warning";
    PlanUsage limited = calm;
    limited.status = "rejected";
    PlanUsage weekly = limited;
    weekly.weeklyReset = PlanUsage::Time::clock::now() + std::chrono::hours(30);
    // Holds both resets, 2 and 30 hours ahead, so the expected text shows which one the banner
    // picks.
    PlanUsage both = weekly;
    both.fiveHourReset = PlanUsage::Time::clock::now() + std::chrono::hours(2);
    const std::tuple<std::optional<PlanUsage>, K, std::string> cases[] = {
        {std::nullopt, K::none, ""},
        {calm, K::none, ""},
        {near, K::nearLimit,
         "Claude plan: 5-hour limit 85% used. Other Claude Code sessions on this computer share "
         "this limit."},
        {warned, K::nearLimit,
         "Claude plan: 5-hour limit 50% used. Other Claude Code sessions on this computer share "
         "this limit."},
        {limited, K::limited,
         "Your Claude plan's limit is reached. It resets . The Kestrova tools still work by "
         "hand."},
        // The 5-hour reset comes first; the weekly one when it is the only one.
        {weekly, K::limited,
         "Your Claude plan's limit is reached. It resets " + PlanUsage::time(weekly.weeklyReset) +
             ". The Kestrova tools still work by hand."},
        {both, K::limited,
         "Your Claude plan's limit is reached. It resets " + PlanUsage::time(both.fiveHourReset) +
             ". The Kestrova tools still work by hand."},
    };
    for (const auto& [usage, kind, text] : cases) {
        SCOPED_TRACE(text);
        // Compares kind and text together, so the right sentence under the wrong kind still fails.
        EXPECT_EQ(limitBanner(usage), (LimitBanner{kind, text}));
    }
}

} // namespace
} // namespace kestrova::chat
