/*
 * Feeds reports, each an optional fraction and an optional line of text, into Progress and checks
 * the JSON notifications that reach its callback. A fraction of 0.5 goes in and 50 out of a total
 * of 100 comes out. The table cases run on one thread through a helper that collects the messages,
 * while the last test reports from eight threads at once and checks that the written values
 * strictly rise.
 */
#include "agent/Progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::agent {
namespace {

using nlohmann::json;

struct Report {
    std::optional<double> fraction;
    std::optional<std::string> message;
};

// An absent message means the notification must carry no message key at all.
struct Sent {
    double progress;
    std::optional<std::string> message;
};

struct ProgressCase {
    std::string name;
    std::vector<Report> reports;
    std::vector<Sent> sent;
};

// The callback holds the vector by reference, so the notifications have to arrive before this
// function returns. A token of nullopt stands for a client that asked for no progress.
std::vector<json> run(std::optional<json> token, const std::vector<Report>& reports) {
    std::vector<json> out;
    Progress progress(std::move(token), [&out](const json& m) { out.push_back(m); });
    for (const Report& r : reports) {
        progress.update(r.fraction, r.message);
    }
    return out;
}

TEST(Progress, TableOfReportsGivesNotificationsThatNeverGoDown) {
    // Some values traced: 0.001, 0.005 and 0.009 are each less than a full percent above 0 and
    // send nothing, then 0.01 sends 1. A new line at 20 sends 20.01, since the value has to rise
    // with each notification. At 99.99 the same nudge would reach 100 and read as the end, so the
    // lines A and B send nothing. 0.123456 becomes 12.3456 and is rounded to 12.35.
    const std::vector<ProgressCase> cases = {
        {"first report at zero is sent", {{0.0, {}}}, {{0, {}}}},
        {"moves under one percent wait",
         {{0.0, {}}, {0.001, {}}, {0.005, {}}, {0.009, {}}, {0.01, {}}},
         {{0, {}}, {1, {}}}},
        {"new line nudges by a hundredth",
         {{0.2, {}}, {{}, "Encoding…"}},
         {{20, {}}, {20.01, "Encoding…"}}},
        {"same line again sends nothing", {{{}, "A"}, {{}, "A"}}, {{0, "A"}}},
        {"every notification repeats the line", {{{}, "A"}, {0.5, {}}}, {{0, "A"}, {50, "A"}}},
        {"above one counts as one, lower never lowers",
         {{0.5, {}}, {1.7, {}}, {0.3, {}}},
         {{50, {}}, {100, {}}}},
        {"the end is sent however close the last report",
         {{0.995, {}}, {1.0, {}}},
         {{99.5, {}}, {100, {}}}},
        {"nothing after a hundred", {{1.0, {}}, {{}, "Done"}}, {{100, {}}}},
        {"a line near the top stops at 99.99", {{0.9999, {}}, {{}, "A"}, {{}, "B"}}, {{99.99, {}}}},
        {"values are rounded to hundredths", {{0.123456, {}}}, {{12.35, {}}}},
        {"not a number is ignored",
         {{0.5, {}}, {std::nan(""), {}}, {0.6, {}}},
         {{50, {}}, {60, {}}}},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = run(json("tok"), c.reports);
        // Stops the test on a wrong count, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(out.size(), c.sent.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const json& p = out[i]["params"];
            EXPECT_EQ(out[i]["method"], "notifications/progress");
            EXPECT_EQ(p["progressToken"], "tok");
            EXPECT_DOUBLE_EQ(p["progress"].get<double>(), c.sent[i].progress) << i;
            EXPECT_EQ(p["total"], 100);
            EXPECT_EQ(p.contains("message"), c.sent[i].message.has_value()) << i;
            if (c.sent[i].message) {
                EXPECT_EQ(p["message"], *c.sent[i].message);
            }
        }
    }
}

TEST(Progress, WithoutTokenNothingIsSentAndTheTokenKeepsItsType) {
    // Without a token even the final report at 1.0 stays unsent.
    EXPECT_TRUE(run(std::nullopt, {{0.0, {}}, {1.0, "Done"}}).empty());
    const auto out = run(json(42), {{0.0, {}}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0]["params"]["progressToken"].is_number_integer());
}

TEST(Progress, ReportsFromManyThreadsLeaveInTheOrderTheyWereComputed) {
    std::mutex lock;
    std::vector<double> written;
    Progress progress(json("t"), [&](const json& m) {
        // A slow writer widens the gap in which a later notification could overtake.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // This lock only protects the vector. It cannot put notifications back in order, so
        // Progress itself has to compute and deliver each one as a single step.
        std::lock_guard hold(lock);
        written.push_back(m["params"]["progress"].get<double>());
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&progress, t] {
            for (int i = 0; i <= 100; ++i) {
                // Each thread walks from 0 to 1 and changes the line at every tenth step, so
                // hundredth nudges from one thread mix with whole moves from another.
                progress.update(
                    i / 100.0, i % 10 == 0 ? std::optional<std::string>("step " + std::to_string(t))
                                           : std::nullopt);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_FALSE(written.empty());
    for (size_t i = 1; i < written.size(); ++i) {
        // Strictly greater: a repeated value fails as much as a falling one.
        EXPECT_GT(written[i], written[i - 1]) << i;
    }
}

} // namespace
} // namespace kestrova::agent
