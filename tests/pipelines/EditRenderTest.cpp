/*
 * Checks how an edit plan works out what its cuts leave, and how renderEdit turns that into files.
 * Plans come from renderPlan; a rendering test builds a Render, whose reporter gathers the status
 * lines, can cancel the run and looks for the work folder at each message. The tests then compare
 * the returned paths with a listing of the output folder, probe the video's length and look for
 * the work folder once more after the run. That folder lies in the shared temporary folder, so
 * these checks need a start with none there.
 */
#include "pipelines/EditRender.h"

#include "captions/CaptionFont.h"
#include "core/Output.h"
#include "media/MediaProbe.h"

#include "../media/MediaFixtures.h"
#include "SpeechVideo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::EditCut;
using pipelines::EditPlan;
using Ranges = std::vector<SecondsRange>;

struct CutSpec {
    double lower;
    double upper;
    bool enabled = true;
};

// Each cut becomes a pause with an empty text, since the tests built on these plans depend on the
// ranges and the enabled flag alone.
EditPlan renderPlan(double duration, const std::vector<CutSpec>& cuts) {
    EditPlan made{duration, {}};
    for (const CutSpec& c : cuts) {
        made.cuts.emplace_back(SecondsRange{c.lower, c.upper}, EditCut::Kind::pause, "", c.enabled);
    }
    return made;
}

// Lists the folder itself, not its subfolders, in whatever order the system gives; sort before
// comparing a list of several files.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    return files;
}

// Matches by name prefix alone, so a folder left by another run counts as well.
bool hasWorkFolder() {
    return std::ranges::any_of(filesIn(Output::tempFolder()), [](const fs::path& p) {
        return p.filename().string().starts_with("kestrova-edit-");
    });
}

// One render into its own output folder, recording the status lines and whether a work
// folder stood in the temporary folder while it ran. `cancelWhen` cancels the run at the
// first message it accepts.
struct Render {
    test::ScratchDir scratch;
    // Kept apart from scratch itself, which may hold a source video, so that listing it shows
    // results only. It is built from scratch, which must stay declared before it.
    fs::path out = scratch / "out";
    std::stop_source stop;
    // The callback takes this lock; said and the tests read without it, after renderEdit has
    // returned.
    std::mutex lock;
    std::vector<std::string> statuses;
    bool sawWorkFolder = false;
    // Looked up at each message, so a test can set it after construction but before rendering
    // starts. Left empty, it cancels nothing.
    std::function<bool(std::optional<double>, const std::optional<std::string>&)> cancelWhen;
    // Its callback holds this, so a Render must stay where it was built; the mutex already rules
    // out copying and moving.
    std::shared_ptr<Reporter> reporter;

    Render() {
        fs::create_directories(out);
        RunContext context{stop.get_token(), out};
        reporter = Reporter::make(
            [this](std::optional<double> fraction, std::optional<std::string> text) {
                const std::lock_guard guard(lock);
                // Sampled only when a message arrives and kept once true, so later messages
                // without the folder don't undo it.
                sawWorkFolder = sawWorkFolder || hasWorkFolder();
                if (text) {
                    statuses.push_back(*text);
                }
                if (cancelWhen && cancelWhen(fraction, text)) {
                    stop.request_stop();
                }
            },
            context);
    }
    bool said(const std::string& text) const {
        return std::ranges::find(statuses, text) != statuses.end();
    }
};

// A label gives a kind only when spelling and case match: "pause" and the enumerator's name
// "repeatWord" give none. Where there is a kind, rawValue must lead back to the same label.
TEST(EditPlan, KindsAreMadeFromTheirLabelsOnly) {
    const std::vector<std::pair<std::string, std::optional<EditCut::Kind>>> cases = {
        {"Pause", EditCut::Kind::pause},
        {"Filler", EditCut::Kind::filler},
        {"Repeat", EditCut::Kind::repeatWord},
        {"Retake", EditCut::Kind::retake},
        {"To fit", EditCut::Kind::shorten},
        {"You asked", EditCut::Kind::asked},
        {"pause", std::nullopt},
        {"repeatWord", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [label, kind] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(pipelines::editCutKind(label), kind);
        if (kind) {
            EXPECT_EQ(pipelines::rawValue(*kind), label);
        }
    }
    // Two cuts made alike are still two cuts.
    const EditCut a({1, 2}, EditCut::Kind::filler, "“um”");
    const EditCut b({1, 2}, EditCut::Kind::filler, "“um”");
    // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(a.id.size(), 36u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, EditCut(a));
}

// The stretches are the ranges to render, kept is the seconds outside the cuts. The two disagree
// when slivers are left, because kept still counts them.
struct KeptCase {
    const char* name;
    double duration;
    std::vector<CutSpec> cuts;
    Ranges stretches;
    double kept;
};

// Cuts 1–3, 2–4 and 4–5 merge into 1–5 and leave 6 s, where plain adding would take off 5 s and
// leave 5. In the sliver case 0.05 + 0.04 + 0.04 = 0.13 s stay in kept while no piece is long
// enough to be a stretch.
TEST(EditPlan, KeptStretchesAndSecondsCountOverlapsOnceAndDropSlivers) {
    const std::vector<KeptCase> cases = {
        {"no cuts", 10, {}, {{0, 10}}, 10},
        {"every cut off", 10, {{2, 4, false}, {5, 6, false}}, {{0, 10}}, 10},
        {"overlapping and touching", 10, {{1, 3}, {2, 4}, {4, 5}}, {{0, 1}, {5, 10}}, 6},
        {"one inside another", 10, {{1, 5}, {2, 3}}, {{0, 1}, {5, 10}}, 6},
        {"slivers at both ends and between", 10, {{0.05, 4}, {4.04, 9.96}}, {}, 0.13},
        {"cut to the end", 10, {{8, 10}}, {{0, 8}}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EditPlan p = renderPlan(c.duration, c.cuts);
        EXPECT_EQ(pipelines::keptStretches(p), c.stretches);
        EXPECT_NEAR(p.kept(), c.kept, 1e-9);
    }
}

// Plans that leave too little: refused before anything is written, even with captions asked.
TEST(EditRender, RefusesToCutTheWholeVideo) {
    std::vector<CutSpec> slivers;
    // 32 cuts of 1/32 s with 1/32 s between them: 1 s of slivers, none of them kept.
    for (int i = 0; i < 32; ++i) {
        // Thirty-seconds are exact in binary, so each gap is 0.03125 s without rounding. Together
        // the gaps are twice the 0.5 s refused below, so the refusal can only come from dropping
        // the slivers first.
        slivers.push_back({(2 * i + 1) / 32.0, (2 * i + 2) / 32.0});
    }
    // The limit itself is too little: 0.5 s is refused, in one piece or as 0–0.25 and 1.75–2,
    // while the next test renders 0.6 s.
    const std::vector<std::pair<const char*, std::vector<CutSpec>>> cases = {
        {"exactly 0.5 s left", {{0, 1.5}}},
        {"0.5 s left in two pieces", {{0.25, 1.75}}},
        {"only slivers left", slivers},
        {"everything", {{0, 2}}},
    };
    for (const auto& [name, cuts] : cases) {
        SCOPED_TRACE(name);
        Render run;
        try {
            pipelines::renderEdit(test::media::clip(), renderPlan(2, cuts), captions::CaptionLook(),
                                  SpeechLanguage("en-US"), *run.reporter);
            // Reached only when nothing was thrown; without it the message check would be skipped
            // silently.
            ADD_FAILURE() << "rendered";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "That would cut the whole video.");
        }
        EXPECT_TRUE(filesIn(run.out).empty());
        // The first half covers the moments of the messages, the second what is left afterwards.
        EXPECT_FALSE(run.sawWorkFolder || hasWorkFolder());
    }
}

struct PlainCase {
    const char* name;
    std::vector<CutSpec> cuts;
    std::optional<captions::CaptionLook> look;
    std::optional<SpeechLanguage> language;
    double kept;
    const char* status;
};

// The status gives whole seconds with the fraction dropped: 0.2–1.1 is 0.9 s and reads 0:00, 1.4 s
// reads 0:01. A cut that is switched off adds nothing to it.
TEST(EditRender, RendersTheKeptStretchesWithoutCaptionsUnlessBothLookAndLanguageAreGiven) {
    const std::vector<PlainCase> cases = {
        {"every cut off", {{0.5, 1.5, false}}, {}, {}, 2.0, "Cutting 0:00 out of 0:02…"},
        {"0.6 s left", {{0, 1.4}}, {}, {}, 0.6, "Cutting 0:01 out of 0:02…"},
        // Summed one by one the cuts would be 1.2 s.
        {"overlapping and touching cuts count once",
         {{0.2, 0.8}, {0.5, 1.0}, {1.0, 1.1}},
         {},
         {},
         1.1,
         "Cutting 0:00 out of 0:02…"},
        {"a look without a language",
         {{0, 1}},
         captions::CaptionLook(),
         {},
         1.0,
         "Cutting 0:01 out of 0:02…"},
        {"a language without a look",
         {{0, 1}},
         {},
         SpeechLanguage("en-US"),
         1.0,
         "Cutting 0:01 out of 0:02…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Render run;
        const auto files = pipelines::renderEdit(test::media::clip(), renderPlan(2, c.cuts), c.look,
                                                 c.language, *run.reporter);
        // An assertion that ends the test, since files[0] is read next.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], run.out / "clip edited.mp4");
        EXPECT_EQ(filesIn(run.out), files);
        EXPECT_NEAR(media::probe(files[0]).duration, c.kept, 0.05);
        EXPECT_TRUE(run.said(c.status));
        EXPECT_FALSE(run.said("Adding captions…"));
        EXPECT_FALSE(run.sawWorkFolder);
    }
}

TEST(EditRender, CaptionsAFreshTranscriptOfTheCutAndRemovesTheWorkFolder) {
    captions::registerBundled();
    Render run;
    const fs::path source = test::speechVideo(run.scratch.path());
    const double duration = media::probe(source).duration;
    // Only the first cut is on, so 0.3 s go. Counting the second as well would take 0.8 s, far
    // outside the 0.1 s tolerance below.
    EditPlan edit = renderPlan(duration, {{0, 0.3}, {0.4, 0.9, false}});
    // Sentences of the plan play no part: the cut is transcribed again.
    edit.sentences = {Cue(0, 1, {Word("ignored", 0, 1)})};
    const auto files = pipelines::renderEdit(source, edit, captions::CaptionLook(),
                                             SpeechLanguage("en-US"), *run.reporter);
    // The captioned video, then its subtitles as SRT and WebVTT.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], run.out / "talk edited captioned.mp4");
    EXPECT_EQ(files[1], run.out / "talk edited captioned.srt");
    EXPECT_EQ(files[2], run.out / "talk edited captioned.vtt");
    std::vector<fs::path> made = filesIn(run.out);
    // Directory order is unspecified; sorted by name the three go .mp4, .srt, .vtt, the order
    // renderEdit returns them in. Equality also shows that no uncaptioned cut was left beside
    // them.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, files);
    EXPECT_NEAR(media::probe(files[0]).duration, duration - 0.3, 0.1);
    EXPECT_TRUE(run.said("Adding captions…"));
    EXPECT_TRUE(run.said("Burning in captions…"));
    EXPECT_TRUE(run.sawWorkFolder);
    EXPECT_FALSE(hasWorkFolder());
}

TEST(EditRender, KeepsTheCutWhenCaptionsFail) {
    Render run;
    // No French recogniser is installed, so the transcription of the cut fails.
    const auto files =
        pipelines::renderEdit(test::media::clip(), renderPlan(2, {{0.5, 1.0}}),
                              captions::CaptionLook(), SpeechLanguage("fr-FR"), *run.reporter);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], run.out / "clip edited.mp4");
    EXPECT_EQ(filesIn(run.out), files);
    EXPECT_NEAR(media::probe(files[0]).duration, 1.5, 0.05);
    // The failure comes out as the last status line and not as an exception, so the caller still
    // gets the saved cut.
    EXPECT_EQ(run.statuses.back(),
              "Couldn't add captions: French speech recognition isn't available on this "
              "computer. Saved the edited video without them.");
    EXPECT_TRUE(run.sawWorkFolder);
    EXPECT_FALSE(hasWorkFolder());
}

TEST(EditRender, CancellingLeavesNothing) {
    using When = std::function<bool(std::optional<double>, const std::optional<std::string>&)>;
    const std::vector<std::pair<const char*, When>> cases = {
        {"while cutting",
         [](std::optional<double> f, const std::optional<std::string>&) { return f && *f > 0.1; }},
        // The caption step fails at once here; the cancel must win over saving the cut.
        {"as captions start",
         [](std::optional<double>, const std::optional<std::string>& t) {
             // An empty optional compares unequal to a text, so messages that carry only a
             // fraction pass by.
             return t == "Adding captions…";
         }},
    };
    for (const auto& [name, when] : cases) {
        SCOPED_TRACE(name);
        Render run;
        run.cancelWhen = when;
        EXPECT_THROW(pipelines::renderEdit(test::media::clip(), renderPlan(2, {{0.5, 1.0}}),
                                           captions::CaptionLook(), SpeechLanguage("fr-FR"),
                                           *run.reporter),
                     Cancelled);
        EXPECT_TRUE(filesIn(run.out).empty());
        // Shows that the work folder stood before the run ended, so its absence on the next line
        // means it was removed.
        EXPECT_TRUE(run.sawWorkFolder);
        EXPECT_FALSE(hasWorkFolder());
    }
}

} // namespace
} // namespace kestrova
