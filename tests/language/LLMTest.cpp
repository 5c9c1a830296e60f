/*
 * Tests the on-device model wrapper through a scripted fake that takes one outcome per attempt and
 * notes the guardrails it was asked with, so the number of notes is the number of attempts. Tables
 * feed in answers and failures and compare the final text or error message. The other tests cover
 * a cancel between attempts, the reasons given when no writer is there, and the splitting of text
 * into chunks. The availability test changes the settings, PATH and SHELL of the whole process.
 */
#include "language/LLM.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <thread>
#include <variant>

using namespace kestrova;
using Model = LLM::OnDeviceModel;
using Lines = std::vector<std::string>;

namespace {

// One scripted outcome per attempt: an answer, or a failure to throw.
using Outcome = std::variant<std::string, Model::Failure, std::runtime_error>;

class FakeModel final : public Model {
public:
    Availability state = Availability::Available;
    std::deque<Outcome> outcomes;
    std::vector<Guardrails> guardrails;

    Availability availability() const override { return state; }
    std::string respond(const std::string&, const std::string&, double, Guardrails used) override {
        // Noted before the outcome is looked at, so an attempt that throws counts too.
        guardrails.push_back(used);
        // front() of an empty deque is undefined, so a case must list at least as many outcomes as
        // attempts are made.
        Outcome next = outcomes.front();
        outcomes.pop_front();
        if (auto* failure = std::get_if<Model::Failure>(&next)) {
            throw *failure;
        }
        if (auto* other = std::get_if<std::runtime_error>(&next)) {
            throw *other;
        }
        return std::get<std::string>(next);
    }
};

// The wait between attempts, short enough that four tries take no noticeable time.
constexpr std::chrono::milliseconds kQuick{1};

// Turns an error into text with a prefix, so one expected string covers both answers and failures.
std::string askText(FakeModel& model, const RunContext& context = {}) {
    try {
        return LLM::ask("p", "i", 0.5, context, model, kQuick);
    } catch (const KestrovaError& error) {
        return "error: " + error.message();
    }
}

Model::Failure failure(Model::Failure::Kind kind, std::string text = "") {
    return Model::Failure(kind, std::move(text));
}

struct LLMRetryCase {
    std::string name;
    std::vector<Outcome> outcomes;
    std::string expected;
    size_t attempts;
};

TEST(LLM, RetriesUpToFourTimes) {
    using Kind = Model::Failure::Kind;
    const std::string tooLong =
        "error: This is too long for the on-device model in one go. Try a shorter file.";
    // Blank answers and general failures are tried again; a full context window or an unsupported
    // language ends the call at once. In "first error kept" the three blanks after the guardrail
    // failure don't replace it in the message. In "context window at once" two blanks use up
    // attempts 1 and 2, and the third ends the call although a fourth was left.
    const std::vector<LLMRetryCase> cases{
        {"answer trimmed", {std::string("\n  Line one\nLine two \n")}, "Line one\nLine two", 1},
        {"blank answers",
         {"  ", "\n", "", " \n "},
         "error: The on-device model couldn't finish this right now (no answer). Try again in a "
         "moment.",
         4},
        {"first error kept",
         {failure(Kind::Other, "Guardrail violation"), "", "", ""},
         "error: The on-device model couldn't finish this right now (Guardrail violation). Try "
         "again in a moment.",
         4},
        {"refusal then answer", {std::runtime_error("refused"), "Fine"}, "Fine", 2},
        {"context window at once", {"", "", failure(Kind::ContextWindow)}, tooLong, 3},
        {"language at once",
         {failure(Kind::UnsupportedLanguage)},
         "error: The on-device model doesn't support this language yet. Switch the language to "
         "English and try again.",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModel model;
        model.outcomes.assign(c.outcomes.begin(), c.outcomes.end());
        EXPECT_EQ(askText(model), c.expected);
        // Stops here on a wrong count, since guardrails[0] needs at least one attempt.
        ASSERT_EQ(model.guardrails.size(), c.attempts);
        EXPECT_EQ(model.guardrails[0], Model::Guardrails::Default);
        for (size_t i = 1; i < model.guardrails.size(); ++i) {
            EXPECT_EQ(model.guardrails[i], Model::Guardrails::Permissive);
        }
    }
}

TEST(LLM, CancelDuringAWaitEndsTheCall) {
    FakeModel model;
    model.outcomes.assign(4, std::string(""));
    std::stop_source stop;
    RunContext context;
    context.stopToken = stop.get_token();
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    // The first blank answer comes at once and starts a 5 s wait, which the stop after 100 ms must
    // break. A single noted attempt shows that no second try followed.
    EXPECT_THROW(LLM::ask("p", "i", 0.5, context, model, std::chrono::seconds(5)), Cancelled);
    EXPECT_EQ(model.guardrails.size(), 1u);
}

TEST(LLM, ReasonsAndAvailability) {
    FakeModel model;
    EXPECT_TRUE(LLM::isAvailable(model));
    EXPECT_EQ(LLM::unavailableReason(model), "");
    // Without a model argument the platform's own is asked, and the test expects none there.
    EXPECT_FALSE(LLM::isAvailable());
    EXPECT_EQ(LLM::unavailableReason(),
              "This computer has no on-device language model. Turn on Claude as the AI writer "
              "in Settings to use this.");
    try {
        LLM::ask("p", "i");
        ADD_FAILURE() << "the platform has no on-device model";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), LLM::unavailableReason());
    }

    // Claude chosen but missing: the on-device model still answers, the reason names Claude.
    Settings::setString(Settings::kAiWriter, "claude");
    ::setenv("PATH", "/nonexistent", 1);
    ::setenv("SHELL", "/nonexistent", 1);
    model.outcomes.emplace_back(std::in_place_type<std::string>, "From the model");
    EXPECT_TRUE(LLM::isAvailable(model));
    EXPECT_EQ(askText(model), "From the model");
    EXPECT_EQ(LLM::unavailableReason(model),
              "Claude is chosen as the AI writer, but Claude Code isn't installed. Set it up "
              "from Ask Claude.");
}

struct ChunkCase {
    std::string text;
    size_t size;
    Lines expected;
};

TEST(LLM, Chunks) {
    const std::string longSentence(8000, 'w');
    // A line break turns into ". " before the split, so "A. B.\nC." gains a second full stop. A
    // chunk may be longer than its size: "aaaaa. bbbbb" has 12 characters at size 10, and a
    // sentence of 8000 letters stays whole.
    const std::vector<ChunkCase> cases{
        {"", 5500, {}},
        {"   ", 5500, {}},
        {"  \n  ", 5500, {"  .   "}},
        {"A. B.\nC.", 5500, {"A. B.. C."}},
        {"aaaaa. bbbbb. ccccc", 10, {"aaaaa. bbbbb", "ccccc"}},
        {"a\n\nb", 5500, {"a. . b"}},
        {longSentence, 5500, {longSentence}},
        {"ééééé. ééééé", 10, {"ééééé. ééééé"}}, // characters, not bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(LLM::chunks(c.text, c.size), c.expected);
    }
}

} // namespace
