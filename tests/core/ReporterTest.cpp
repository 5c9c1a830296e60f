/*
 * Checks how progress and status messages travel from a Reporter to its receiver, and how errors
 * are turned into text for people. A Recorder collects what arrives, so the tests compare what was
 * sent with what came through after clamping, throttling and mapping. Slices and bound reporters
 * pass their messages on to the parent's receiver, and a slice also shares the parent's
 * cancellation. The last tests cover displayText and the way a cancel gets past handlers for
 * library errors.
 */
#include "core/Reporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace kestrova {
namespace {

// Collects the messages of the reporters it makes. Their callback holds a pointer to this object,
// so it has to outlive them and must not be moved.
struct Recorder {
    std::vector<double> fractions;
    std::vector<std::string> texts;
    std::shared_ptr<Reporter> make(RunContext context = {}) {
        return Reporter::make(
            [this](std::optional<double> f, std::optional<std::string> t) {
                EXPECT_NE(f.has_value(), t.has_value()) << "exactly one per message";
                if (f) {
                    fractions.push_back(*f);
                }
                if (t) {
                    texts.push_back(*t);
                }
            },
            std::move(context));
    }
};

struct ThrottleCase {
    std::vector<double> sent;
    std::vector<double> received;
};

// GoogleTest finds this by its name and signature and uses it to print a failing case as its list
// of fractions.
void PrintTo(const ThrottleCase& c, std::ostream* out) {
    for (double f : c.sent) {
        *out << f << " ";
    }
}

class ReporterThrottle : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(ReporterThrottle, SendsOnlyMovesOfAtLeastFourThousandthsOrOne) {
    Recorder recorder;
    auto reporter = recorder.make();
    for (double f : GetParam().sent) {
        reporter->progress(f);
    }
    // ASSERT and not EXPECT, because the loop below reads both lists by the same index.
    ASSERT_EQ(recorder.fractions.size(), GetParam().received.size());
    for (size_t i = 0; i < recorder.fractions.size(); ++i) {
        EXPECT_DOUBLE_EQ(recorder.fractions[i], GetParam().received[i]) << i;
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, ReporterThrottle,
    ::testing::Values(ThrottleCase{{0.37}, {0.37}},                    // first always sent
                      ThrottleCase{{0.5, 0.503, 0.505}, {0.5, 0.505}}, // small move dropped
                      ThrottleCase{{1, 1}, {1, 1}},                    // 1 always sent
                      ThrottleCase{{7}, {1}},                          // clamped to 1
                      ThrottleCase{{-3}, {0}},                         // clamped to base
                      ThrottleCase{{kNaN}, {}},                        // NaN dropped
                      ThrottleCase{{0.2, kNaN, 0.201}, {0.2}}));       // NaN leaves lastSent

TEST(Reporter, StatusIsNeverThrottled) {
    Recorder recorder;
    auto reporter = recorder.make();
    reporter->status("Reading audio…");
    reporter->status("Reading audio…");
    // The same text twice gives two messages, so repeated lines are not merged.
    EXPECT_EQ(recorder.texts.size(), 2u);
}

TEST(Reporter, EachMapsItemsOntoTheirShareAndAnnouncesFiles) {
    Recorder recorder;
    auto reporter = recorder.make();
    const std::vector<int> items{10, 20, 30, 40};
    const auto outputs = reporter->each(items, [&](int item, size_t index) {
        if (index == 2) {
            reporter->progress(0.5);
        }
        return std::filesystem::path(std::to_string(item));
    });
    ASSERT_EQ(outputs.size(), 4u);
    EXPECT_EQ(outputs[3], "40");
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"File 1 of 4", "File 2 of 4", "File 3 of 4",
                                                        "File 4 of 4"}));
    ASSERT_EQ(recorder.fractions.size(), 1u);
    // The third of four items covers 0.5 to 0.75, so halfway through it is (2 + 0.5) / 4 = 0.625.
    EXPECT_DOUBLE_EQ(recorder.fractions[0], 0.625);
}

TEST(Reporter, EachOverOneItemSendsNoFileLineAndMapsOntoWholeBar) {
    Recorder recorder;
    auto reporter = recorder.make();
    reporter->each(std::vector<int>{1}, [&](int, size_t) {
        reporter->progress(0.5);
        return std::filesystem::path("a");
    });
    EXPECT_TRUE(recorder.texts.empty());
    // With a single item its share is the whole bar, so 0.5 arrives unchanged.
    EXPECT_EQ(recorder.fractions, std::vector<double>{0.5});
}

TEST(Reporter, EachStopsBeforeTheFirstItemWhenCancelledAndIgnoresEmptyLists) {
    std::stop_source stop;
    RunContext context;
    context.stopToken = stop.get_token();
    Recorder recorder;
    auto reporter = recorder.make(context);
    stop.request_stop();
    // An empty list returns an empty result even though the stop was already requested: with no
    // items there is nothing to cancel.
    EXPECT_TRUE(
        reporter->each(std::vector<int>{}, [](int, size_t) { return std::filesystem::path(); })
            .empty());
    bool called = false;
    EXPECT_THROW(reporter->each(std::vector<int>{1, 2},
                                [&](int, size_t) {
                                    called = true;
                                    return std::filesystem::path();
                                }),
                 Cancelled);
    EXPECT_FALSE(called);
    // The check for cancellation comes before the "File 1 of 2" line, so no file is announced that
    // will not be worked on.
    EXPECT_TRUE(recorder.texts.empty());
}

TEST(Reporter, SliceMapsIntoTheParentsRangeAndSharesItsContext) {
    std::stop_source stop;
    RunContext context;
    context.stopToken = stop.get_token();
    Recorder recorder;
    auto parent = recorder.make(context);
    auto child = Reporter::slice(*parent, 0.6, 1.0);
    child->progress(0.5);
    child->status("Putting the sound back…");
    // The slice covers 0.4 of the bar from 0.6 on, so its 0.5 becomes 0.6 + 0.5 * 0.4 = 0.8.
    EXPECT_EQ(recorder.fractions, std::vector<double>{0.8});
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"Putting the sound back…"});
    stop.request_stop();
    EXPECT_THROW(child->checkCancelled(), Cancelled);
    // A silent reporter made from a parent takes over its cancellation. One made without a parent
    // has no stop token to follow and is not cancelled.
    EXPECT_TRUE(Reporter::silent(*parent)->isCancelled());
    EXPECT_FALSE(Reporter::silent()->isCancelled());
}

TEST(Reporter, BoundReporterCarriesItsOwnFolderOverride) {
    Recorder recorder;
    auto parent = recorder.make();
    auto bound = Reporter::bound(*parent, parent->context().withFolderOverride("/scratch"));
    EXPECT_EQ(bound->context().folderOverride, std::filesystem::path("/scratch"));
    // withFolderOverride() yields a changed context and leaves the parent's own as it was.
    EXPECT_FALSE(parent->context().folderOverride);
    bound->progress(0.3);
    // Unlike a slice, a bound reporter passes the fraction on without mapping it.
    EXPECT_EQ(recorder.fractions, std::vector<double>{0.3});
}

TEST(KestrovaErrorText, IsTheMessageVerbatimAndEveryOtherErrorASentence) {
    namespace fs = std::filesystem;
    const std::string generic = "Something went wrong. The details are in the log.";
    // Held as exception_ptr so that one table can mix unrelated types, even an int that no handler
    // for std::exception would catch. Library texts such as "map::at" mean nothing to a person and
    // are replaced by the generic sentence.
    const struct {
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {std::make_exception_ptr(KestrovaError("No video track.")), "No video track."},
        {std::make_exception_ptr(std::bad_alloc()),
         "There isn't enough memory to finish this task."},
        {std::make_exception_ptr(fs::filesystem_error(
             "cannot copy file", "/a", "/b", std::make_error_code(std::errc::no_space_on_device))),
         "There isn't enough space on the disk to finish this task."},
        {std::make_exception_ptr(fs::filesystem_error(
             "cannot copy file", "/a", std::make_error_code(std::errc::permission_denied))),
         generic},
        {std::make_exception_ptr(std::out_of_range("map::at")), generic},
        {std::make_exception_ptr(42), generic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(displayText(c.error), c.text);
    }
}

TEST(KestrovaErrorText, ACancelPassesThroughCatchesOfLibraryErrors) {
    std::stop_source stop;
    stop.request_stop();
    const RunContext context{stop.get_token(), {}};
    auto tryAlternative = [&] {
        try {
            context.checkCancelled();
        } catch (const std::exception&) {
        }
    };
    // Cancelled gets past the handler because it is not derived from std::exception. If it were,
    // code that tries an alternative after a library error would swallow the cancel and carry on.
    EXPECT_THROW(tryAlternative(), Cancelled);
}

} // namespace
} // namespace kestrova
