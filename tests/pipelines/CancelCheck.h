#pragma once
// Cancelling a job when it announces its long step, and checking that it stopped there and
// left nothing behind: no result, no partial, no temporary file.

#include "AudioFiles.h"
#include "CleanupFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kestrova::test::cleanup {

inline void expectCancelLeavesNothing(const std::string& status,
                                      const std::function<void(Reporter&)>& job) {
    audio::TestRun run;
    const auto before = audio::tempLeftovers();
    auto reporter = Reporter::make(
        [&](std::optional<double> fraction, std::optional<std::string> text) {
            if (fraction) {
                run.fractions.push_back(*fraction);
            }
            if (text == status) {
                run.stop.request_stop();
            }
        },
        run.reporter->context());
    EXPECT_THROW(job(*reporter), Cancelled);
    // Stopped at once, not after the long step.
    ASSERT_FALSE(run.fractions.empty());
    EXPECT_LT(run.fractions.back(), 0.2);
    EXPECT_TRUE(contents(run.folder.path()).empty());
    EXPECT_EQ(audio::tempLeftovers(), before);
}

} // namespace kestrova::test::cleanup
