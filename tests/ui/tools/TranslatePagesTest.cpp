// The Video Translator and AI Dubbing pages: their titles, the targets and voice they keep,
// when they may run (an installed pair or Claude), and one run of each through its model.
#include "ui/tools/AIDubbingModel.h"
#include "ui/tools/AIDubbingView.h"
#include "ui/tools/CueReviewEditor.h"
#include "ui/tools/CueReviewModel.h"
#include "ui/tools/Pages.h"
#include "ui/tools/TranslateVideoModel.h"
#include "ui/tools/Voices.h"

#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/Settings.h"
#include "language/SubtitleReader.h"
#include "language/TTSEngine.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;
using pipelines::TranslationDraft;
using pipelines::TranslationDrafts;

// The pair uses three-letter codes while the pages' targets are mostly two-letter, such as "es",
// and the spoken language is "en-US". The tables below therefore also check that one form is
// matched to the other.
const TranslationBroker::Pair englishToSpanish{"eng", "spa", "eng-spa"};

// Drafts take precedence over the count: the last row has three targets, yet the title offers to
// save. A single target gives the plain title, and so does an empty list.
TEST(TranslateVideoModel, TitleCountsTheTargetsUntilThereAreDraftsToSave) {
    const struct {
        std::vector<std::string> targets;
        bool drafted;
        QString title;
    } cases[] = {
        {{}, false, QStringLiteral("Translate")},
        {{"hi-Latn"}, false, QStringLiteral("Translate")},
        {{"es", "fr"}, false, QStringLiteral("Translate into 2 Languages")},
        {{"es", "fr", "de"}, true, QStringLiteral("Save Subtitles")},
    };
    for (const auto& c : cases) {
        TranslateVideoModel model;
        model.targets = c.targets;
        if (c.drafted) {
            model.drafts = {TranslationDraft{"es", {}}};
        }
        EXPECT_EQ(model.runTitle(), c.title) << c.targets.size();
    }
}

// The list starts with Spanish alone, holds six codes without duplicates, and keeps the order in
// which they were chosen.
TEST(TranslateVideoModel, TargetsKeepTheirOrderUpToSixAndAnyChangeEndsTheReview) {
    TranslateVideoModel model;
    EXPECT_EQ(model.targets, (std::vector<std::string>{"es"}));
    EXPECT_EQ(model.burnLabel(), "Burn the Spanish subtitles into the video");
    // Six codes offered on top of the starting "es" make seven, so the last one, "ja", finds the
    // list full and is turned away.
    for (const char* code : {"fr", "de", "it", "pt", "nl", "ja"}) {
        model.setTarget(code, true);
    }
    const std::vector<std::string> six{"es", "fr", "de", "it", "pt", "nl"};
    EXPECT_EQ(model.targets, six);
    // Taking out "fr" frees a place. "ja" then goes to the end of the list instead of filling the
    // gap, so the order stays that of choosing.
    model.setTarget("fr", false);
    model.setTarget("ja", true);
    EXPECT_EQ(model.targets, (std::vector<std::string>{"es", "de", "it", "pt", "nl", "ja"}));

    model.drafts = {TranslationDraft{"es", {Cue(0, 1, {}, "Hola")}}};
    // Kept to compare after a real change. Calls that leave the list as it was must not end the
    // review, or a repeated choice would throw away the person's edits.
    const unsigned before = model.generation;
    model.setTarget("ja", true); // already chosen: nothing changes
    EXPECT_TRUE(model.reviewing());
    model.setTarget("ko", true); // a seventh: nothing changes
    EXPECT_TRUE(model.reviewing());
    // A real change drops the drafts and also moves the generation on. adopt() compares that
    // number, so a run still going for the old targets cannot bring its result back.
    model.setTarget("ja", false);
    EXPECT_FALSE(model.reviewing());
    EXPECT_NE(model.generation, before);

    // With no target there is no language to name, so the label falls back to "first".
    model.targets.clear();
    EXPECT_EQ(model.burnLabel(), "Burn the first subtitles into the video");
    EXPECT_EQ(pipelines::targetName("hi-Latn"), "Hinglish (Hindi in English letters)");
}

// Each page runs only when every language it would translate into can be made here: by an
// installed offline pair from the spoken language, or by Claude when it is the writer.
TEST(TranslatingPages, RunWhereAnInstalledPairOrClaudeCanTranslate) {
    const std::vector<TranslationBroker::Pair> spanishOnly{englishToSpanish};
    // One installed pair is not enough when a second target lacks one: "es" with "fr" is refused
    // without Claude and accepted with it. The last row shows that an empty list cannot run even
    // with Claude on.
    const struct {
        std::vector<std::string> targets;
        std::vector<TranslationBroker::Pair> pairs;
        bool claude;
        bool canRun;
    } cases[] = {
        {{"es"}, spanishOnly, false, true},
        {{"fr"}, spanishOnly, false, false},
        {{"fr"}, {}, true, true},
        {{"es", "fr"}, spanishOnly, false, false},
        {{"es", "fr"}, spanishOnly, true, true},
        {{"bn"}, spanishOnly, false, false}, // only Claude writes Bengali
        {{"bn"}, {}, true, true},
        {{"hi-Latn"}, {}, true, true},
        {{}, spanishOnly, true, false},
    };
    // An empty voice makes fixedVoice() pick the first voice for the target, so an empty answer
    // means that none is installed here for it.
    const auto voiceOf = [](const std::string& target) {
        return AIDubbingModel::fixedVoice(target, "");
    };
    for (const auto& c : cases) {
        const Translators translators{c.pairs, c.claude};
        // Built from the row's writer and targets, so that a failure in the loop tells which row
        // it came from.
        std::string label = c.claude ? "claude:" : "pairs:";
        for (const auto& target : c.targets) {
            label += " " + target;
        }
        TranslateVideoModel translate;
        translate.spoken.id = "en-US";
        translate.targets = c.targets;
        EXPECT_EQ(translate.canRun(translators), c.canRun) << label;
        // A refusal goes with a target that cannot be translated. An empty list cannot run either,
        // but it gets no sentence.
        EXPECT_EQ(translate.refusal(translators).has_value(), !c.canRun && !c.targets.empty())
            << label;
        // Drafts under review are saved as they are: nothing is translated any more.
        translate.drafts = {TranslationDraft{"es", {Cue(0, 1, {}, "Hola")}}};
        EXPECT_EQ(translate.canRun(translators), !c.targets.empty()) << label;
        // Dubbing takes one target and cannot run without a voice. Rows with several targets or
        // none, with Hinglish, or with a language no installed voice speaks would fail for reasons
        // other than the translators, so they stop here.
        if (c.targets.size() != 1 || c.targets[0] == "hi-Latn" || voiceOf(c.targets[0]).empty()) {
            continue;
        }
        AIDubbingModel dub;
        dub.spoken.id = "en-US";
        // setTarget() also brings a voice for the language, which leaves the translators as the
        // one thing that decides the next answer.
        dub.setTarget(c.targets[0]);
        EXPECT_EQ(dub.canRun(translators), c.canRun) << label;
        // Reviewed lines are only spoken: nothing is translated any more.
        dub.lines = std::vector<Cue>{Cue(0, 1, {}, "Hola")};
        EXPECT_TRUE(dub.canRun(translators)) << label;
        // Reviewed lines lift the need for a translator but not the need for a voice.
        dub.voiceID.clear();
        EXPECT_FALSE(dub.canRun(translators)) << label;
    }
    // The sentence shown in place of the blurb is the translator's own.
    TranslateVideoModel french;
    french.spoken.id = "en-US";
    french.targets = {"fr"};
    EXPECT_EQ(french.refusal({spanishOnly, false}),
              "The offline translator can't translate from English into French. Turn on Claude "
              "as the AI writer in Kestrova › Settings › AI Writing (it uses your Claude plan).");
}

TEST(AIDubbingModel, TitleVolumeTextAndTheVoiceKeptForTheTarget) {
    AIDubbingModel model;
    EXPECT_EQ(model.target, "hi");
    EXPECT_EQ(model.runTitle(), "Translate and Check");
    // Without a review the first press goes straight to the dub, so the title says so before there
    // are lines.
    model.review = false;
    EXPECT_EQ(model.runTitle(), "Dub Video");
    model.review = true;
    // An empty list still counts as lines to dub: what matters is that the optional holds a value,
    // not how many cues are in it.
    model.lines = std::vector<Cue>{};
    EXPECT_EQ(model.runTitle(), "Dub Video");

    // The percentage is cut, not rounded. 0.29 × 100 is 28.999999999999996 in binary floating
    // point and shows as 28%, and 0.009 gives 0.9, which is cut to 0 and shows as "Off".
    const struct {
        double volume;
        QString text;
    } volumes[] = {{0.12, "12%"}, {0.29, "28%"},  {0.4, "40%"},
                   {0.01, "1%"},  {0.009, "Off"}, {0, "Off"}};
    for (const auto& v : volumes) {
        EXPECT_EQ(AIDubbingModel::volumeText(v.volume), v.text) << v.volume;
    }

    // The installed voices differ between machines, so the expected identifiers are read from the
    // lists and not written out.
    const auto spanish = voiceList("es");
    const auto english = TTSEngine::defaultVoice("en-US");
    ASSERT_FALSE(spanish.empty()) << "espeak-ng speaks Spanish";
    ASSERT_TRUE(english);
    // A voice that speaks the target is kept even when it is not the first in the list. A voice of
    // another language, or none, gives way to the first that fits; an unknown language gives an
    // empty identifier. Hinglish is spoken with the Hindi voices.
    const struct {
        std::string language;
        std::string voice;
        std::string kept;
    } voices[] = {
        {"es", english->identifier, spanish.front().identifier},
        {"es", spanish.back().identifier, spanish.back().identifier},
        {"es", "", spanish.front().identifier},
        {"xx", english->identifier, ""},
        {"hi-Latn", "", voiceList("hi").empty() ? "" : voiceList("hi").front().identifier},
    };
    for (const auto& v : voices) {
        EXPECT_EQ(AIDubbingModel::fixedVoice(v.language, v.voice), v.kept) << v.language;
    }

    // A new target drops the lines and brings a voice that speaks it.
    model.voiceID = english->identifier;
    model.setTarget("es");
    EXPECT_FALSE(model.reviewing());
    EXPECT_EQ(model.voiceID, spanish.front().identifier);

    model.keepMusic = false;
    model.original = 0.29;
    model.alsoTrack = true;
    model.lines = std::vector<Cue>{Cue(0, 1, {}, "Hola")};
    const pipelines::DubRequest request = model.request("clip.mp4");
    EXPECT_EQ(request.file, "clip.mp4");
    EXPECT_EQ(request.target, "es");
    EXPECT_EQ(request.voice, spanish.front().identifier);
    EXPECT_FALSE(request.keepMusic);
    // The model holds the volume as a double and the request is compared as a float, hence the
    // float literal and the tolerant comparison.
    EXPECT_FLOAT_EQ(request.originalVolume, 0.29f);
    EXPECT_TRUE(request.alsoTrack);
    EXPECT_EQ(request.lines, model.lines);
    // An empty identifier becomes "no voice" in the request instead of being passed on as an empty
    // string.
    model.voiceID.clear();
    EXPECT_EQ(model.request("clip.mp4").voice, std::nullopt);
}

TEST(TranslatingPages, ARunBegunBeforeAResetBringsNothingBack) {
    TranslateVideoModel translate;
    // A run remembers the generation it began in and hands it back with its result. The reset
    // below moves the model to a later one, so adopt() sees the mismatch and drops the result.
    const unsigned started = translate.generation;
    translate.dropDrafts(); // a new file while drafting
    TranslationDrafts result{{Cue(0, 1, {}, "Hello")}, {TranslationDraft{"es", {}}}};
    translate.adopt(result, started);
    EXPECT_FALSE(translate.reviewing());
    EXPECT_EQ(translate.request("clip.mp4").reviewed, std::nullopt);
    // An index left from an earlier review could point past the new drafts: 3 is out of range when
    // there is one draft. Adopting a result must set it back to 0.
    translate.editing = 3;
    translate.adopt(result, translate.generation);
    EXPECT_TRUE(translate.reviewing());
    EXPECT_EQ(translate.editing, 0u);
    // The save goes through the job with the lines as edited.
    translate.editLines({Cue(0, 1, {}, "Hola")});
    result.drafts[0].lines = {Cue(0, 1, {}, "Hola")};
    EXPECT_EQ(translate.request("clip.mp4").reviewed, result);

    // The dubbing page follows the same rule with its lines: a result from before dropLines() is
    // ignored, one from the current generation is taken.
    AIDubbingModel dub;
    const unsigned begun = dub.generation;
    dub.dropLines();
    dub.adopt({Cue(0, 1, {}, "Hola")}, begun);
    EXPECT_FALSE(dub.reviewing());
    dub.adopt({Cue(0, 1, {}, "Hola")}, dub.generation);
    EXPECT_TRUE(dub.reviewing());
}

const fs::path& talk() {
    return test::twoSentenceTalk();
}

// The tests that really translate depend on what is installed, so they ask this first and skip
// themselves when it is false.
bool hasSpanishPair() {
    return TranslationBroker::modeFor(TranslationBroker::installedPairs(), "en", "es").has_value();
}

// Matches the whole text and returns null when no button has it. A button whose title changes with
// the state is found under its present title only, so callers keep the pointer.
QAbstractButton* buttonTitled(QWidget& page, const QString& text) {
    for (auto* candidate : page.findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

// True means just that the job has stopped, whether it succeeded or failed; callers look at the
// phase, the error or the outputs next. False means it was still running when the wait ran out.
bool finished(ToolSession& session) {
    return test::waitFor([&] { return !session.job().isRunning(); }, 120000);
}

TEST(TranslatingPages, TranslateDraftsForReviewAndSavesTheEditedLines) {
    if (!hasSpanishPair()) {
        GTEST_SKIP() << "no installed English to Spanish pair";
    }
    const test::ScratchDir folder;
    Settings::setString(Settings::kOutputFolder, folder.path().string());
    ToolSession session(ToolID::translateVideo, nullptr);
    session.setFiles({talk()});
    TranslateVideoModel model;
    model.spoken.id = "en-US";
    std::optional<TranslationDrafts> drafted;
    unsigned startedIn = 0;
    // The result does not go into the model by itself. The callback stores it with the generation
    // it began in, and the test passes both to adopt(). The callback writes to local variables, so
    // the test waits for the job before reading them.
    model.run(session, [&](TranslationDrafts result, unsigned generation) {
        drafted = std::move(result);
        startedIn = generation;
    });
    ASSERT_TRUE(finished(session));
    ASSERT_TRUE(drafted) << session.job().error().value_or("");
    // Drafting writes no files; the subtitles are saved by the second run.
    EXPECT_TRUE(session.job().outputs().empty());
    model.adopt(*drafted, startedIn);
    ASSERT_TRUE(model.reviewing());
    ASSERT_EQ(model.drafts[0].lines.size(), 2u);
    EXPECT_EQ(model.runTitle(), "Save Subtitles");

    std::vector<Cue> lines = model.drafts[0].lines;
    lines[1].text = "Me gusta el coche rojo de Ana.";
    model.editLines(lines);
    // The model is now reviewing, so this run saves the lines it holds. No drafts come back, which
    // is why the callback is empty.
    model.run(session, {});
    ASSERT_TRUE(finished(session));
    Settings::remove(Settings::kOutputFolder);
    ASSERT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
    EXPECT_EQ(session.job().outputs(),
              (Job::Files{folder / "talk Spanish.srt", folder / "talk Spanish.vtt"}));
    const std::string srt = test::readFile(folder / "talk Spanish.srt");
    // "de Ana" comes from the edited second line and "casa" from the untouched first one, so the
    // saved file must hold both.
    EXPECT_NE(srt.find("de Ana"), std::string::npos) << srt;
    EXPECT_NE(srt.find("casa"), std::string::npos) << srt;
}

TEST(TranslatingPages, DubbingShowsTheLinesForReviewThenDubsThem) {
    if (!hasSpanishPair()) {
        GTEST_SKIP() << "no installed English to Spanish pair";
    }
    const test::ScratchDir folder;
    Settings::setString(Settings::kOutputFolder, folder.path().string());
    ToolSession session(ToolID::aiDubbing, nullptr);
    session.setFiles({talk()});
    std::unique_ptr<QWidget> page(makeToolPage(ToolIDs::info(ToolID::aiDubbing), session, nullptr));
    ASSERT_TRUE(page);
    page->show();
    // The person picks Spanish in "Dub into".
    QComboBox* target = nullptr;
    // The page is searched by accessible name because it may hold other combo boxes.
    for (auto* box : page->findChildren<QComboBox*>()) {
        if (box->accessibleName() == "Dub into") {
            target = box;
        }
    }
    ASSERT_NE(target, nullptr);
    const int spanish = target->findData(QStringLiteral("es"));
    target->setCurrentIndex(spanish);
    // Qt sends activated() when a person chooses an entry, not when code sets the index, so the
    // test sends it itself. Without it a page listening for that signal would keep its old target.
    emit target->activated(spanish);
    QAbstractButton* run = buttonTitled(*page, "Translate and Check");
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isEnabled());
    run->click();
    ASSERT_TRUE(finished(session));
    // The title is waited for separately, since the job may stop before the page has taken over
    // the lines.
    ASSERT_TRUE(test::waitFor([&] { return run->text() == "Dub Video"; }))
        << session.job().error().value_or("");
    // The target is locked during the review, as changing it would drop the lines being checked.
    // "Start over" is the way out.
    EXPECT_FALSE(target->isEnabled());
    EXPECT_NE(buttonTitled(*page, "Start over"), nullptr);
    // A line fixed in the editor is what the dub speaks.
    auto* editor = page->findChild<CueReviewEditor*>();
    ASSERT_NE(editor, nullptr);
    // Opening the first row for editing creates the text field that the search below looks for.
    editor->list()->edit(editor->lines().index(0));
    QPlainTextEdit* field = nullptr;
    for (auto* candidate : editor->findChildren<QPlainTextEdit*>()) {
        if (candidate->accessibleName() == "Line text") {
            field = candidate;
        }
    }
    ASSERT_NE(field, nullptr);
    field->setPlainText(QStringLiteral("La casa de Ana es muy grande."));
    // The cast is not checked at run time, so it holds only while makeToolPage() builds an
    // AIDubbingView for this tool.
    const auto& view = static_cast<const AIDubbingView&>(*page);
    ASSERT_TRUE(view.model().lines);
    // The typed text must reach the model at once, with no step here that closes the field first.
    EXPECT_EQ(view.model().lines->front().text, "La casa de Ana es muy grande.");
    EXPECT_EQ(view.model().request(talk()).lines, view.model().lines);

    run->click();
    ASSERT_TRUE(finished(session));
    Settings::remove(Settings::kOutputFolder);
    ASSERT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
    EXPECT_EQ(session.job().outputs(), (Job::Files{folder / "talk Spanish dub.mov"}));
    // A new file ends the review.
    session.setFiles({talk(), talk()});
    EXPECT_EQ(run->text(), "Translate and Check");
    EXPECT_TRUE(target->isEnabled());
}

} // namespace
} // namespace kestrova::ui::tools
