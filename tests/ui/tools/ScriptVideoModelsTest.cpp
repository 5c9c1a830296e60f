// What the Text to Video and Reel Generator pages ask for: when they run, which title and
// hook the video gets, the Reel's script request and voice rule, and one video from each.
#include "ui/tools/ScriptVideoModels.h"

#include "ClaudeWriting.h"
#include "TestSupport.h"
#include "core/Settings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;
using test::ClaudeWriting;

TEST(ScriptVideoModels, RunOnlyWithWordsInTheScript) {
    // The script with a lone full stop between line breaks may run while pure white space may not,
    // so the check is for something other than blanks, not for letters. At least one entry has to
    // spell out std::pair, because the braced ones take their type from it.
    for (const auto& [script, runs] : {std::pair{QString(), false},
                                       {QStringLiteral(" \n\t \n"), false},
                                       {QStringLiteral("\n.\n"), true},
                                       {QStringLiteral("Hi"), true}}) {
        SCOPED_TRACE(script.toStdString());
        TextToVideoModel text;
        text.video.script = script;
        EXPECT_EQ(text.canRun(), runs);
        ReelGeneratorModel reel;
        reel.video.script = script;
        EXPECT_EQ(reel.canRun(), runs);
    }
}

TEST(ScriptVideoModels, StartFromEachPagesDefaults) {
    // Neither model is touched after it is built, so these are the values a page starts with. The
    // two pages use the same field names under video but start them differently, for example speed
    // 1.0 here and 1.05 for the Reel.
    const TextToVideoModel text;
    EXPECT_EQ(text.video.theme.id, "Midnight");
    EXPECT_EQ(text.video.look.style, captions::CaptionStyle::Highlight);
    EXPECT_DOUBLE_EQ(text.video.speed, 1.0);
    EXPECT_EQ(text.video.aspect, captions::VideoAspect::Vertical);
    const ReelGeneratorModel reel;
    EXPECT_EQ(reel.video.theme.id, "Sunset");
    EXPECT_EQ(reel.video.look.style, captions::CaptionStyle::Creator);
    EXPECT_DOUBLE_EQ(reel.video.speed, 1.05);
    EXPECT_EQ(reel.tone, "Educational");
    EXPECT_EQ(reel.seconds, 30);
    EXPECT_TRUE(reel.postCaption);
}

TEST(TextToVideoModel, TitleNamesTheFileAndIsTheHookOnlyUnderTheSwitch) {
    const struct {
        bool hookSwitch;
        QString title;
        std::optional<std::string> hook; // none: the job writes one when the switch is on
    } cases[] = {
        {true, QStringLiteral("My clip"), "My clip"},
        {true, QStringLiteral(" "), " "}, // as typed, not trimmed
        {true, QString(), std::nullopt},
        {false, QStringLiteral("My clip"), std::nullopt},
    };
    // The file title and the hook are separate fields fed by the same text. With "My clip" and the
    // switch off, request.title is still "My clip" while request.hookTitle holds nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        TextToVideoModel model;
        model.video.script = QStringLiteral("Hello there.");
        model.video.title = c.title;
        model.video.look.hookTitle = c.hookSwitch;
        const pipelines::TextToVideoRequest request = model.request();
        // The optional keeps "no hook given" apart from a hook that is merely blank: a title of
        // one space is passed on as " ", and an empty title gives std::nullopt.
        EXPECT_EQ(request.hookTitle, c.hook);
        EXPECT_EQ(request.title, c.title.toStdString());
        EXPECT_EQ(request.look.hookTitle, c.hookSwitch);
        EXPECT_EQ(request.script, "Hello there.");
    }
}

TEST(ReelGeneratorModel, VideoTitleIsTheTitleElseTheTopicAndTheHookFollowsIt) {
    const struct {
        QString topic;
        QString title;
        bool hookSwitch;
        std::string videoTitle;
        std::optional<std::string> hook;
    } cases[] = {
        {QStringLiteral("Tea facts"), QString(), true, "Tea facts", "Tea facts"},
        {QStringLiteral("Tea facts"), QStringLiteral("Mine"), true, "Mine", "Mine"},
        {QStringLiteral(" Tea "), QString(), false, " Tea ", std::nullopt},
        {QString(), QString(), true, "", ""}, // named after the script; no hook is drawn
    };
    // The fallback from title to topic happens when the title is empty, and the topic is taken
    // with its spaces. Unlike Text to Video, a switched-on hook with nothing to show is an empty
    // string here, not std::nullopt, so no hook is asked of the job.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.videoTitle);
        ReelGeneratorModel model;
        model.topic = c.topic;
        model.video.title = c.title;
        model.video.look.hookTitle = c.hookSwitch;
        model.video.script = QStringLiteral("Words.");
        // The argument tells the request that a writer is available. It matters for the post
        // caption, which the next test covers, and not for the title or hook checked here.
        const pipelines::ReelRequest request = model.request(true);
        EXPECT_EQ(request.video.title, c.videoTitle);
        EXPECT_EQ(request.video.hookTitle, c.hook);
        EXPECT_EQ(request.topic, c.topic.toStdString());
        EXPECT_EQ(request.script, "Words.");
    }
}

TEST(ReelGeneratorModel, WritesACaptionOnlyWhenWantedAndAWriterCanRun) {
    ReelGeneratorModel model;
    for (const auto& [wanted, available, written] :
         {std::tuple{true, true, true}, {true, false, false}, {false, true, false}}) {
        // The request carries the caption wish only if both flags hold. Without a writer the wish
        // is dropped from the request rather than failing it, so a Reel can still be made.
        model.postCaption = wanted;
        EXPECT_EQ(model.request(available).postCaption, written) << wanted << available;
    }
}

TEST(ReelGeneratorModel, WriteButtonNeedsATopicAWriterAndNoRequestUnderWay) {
    const struct {
        QString topic;
        bool writing;
        bool available;
        bool enabled;
    } cases[] = {
        {QStringLiteral("Sleep"), false, true, true},
        {QStringLiteral(" \t "), false, true, false},
        {QStringLiteral("Sleep"), true, true, false},
        {QStringLiteral("Sleep"), false, false, false},
    };
    // Each case after the first breaks one condition: a topic of blanks, a request already under
    // way, then no writer. Together they show that none of the three can be left out of canWrite.
    for (const auto& c : cases) {
        ReelGeneratorModel model;
        model.topic = c.topic;
        model.writing = c.writing;
        EXPECT_EQ(model.canWrite(c.available), c.enabled) << c.topic.toStdString();
    }
    ReelGeneratorModel model;
    EXPECT_EQ(model.writeTitle(), "Write Script");
    // One space is enough to turn the title into "Write Another", although canRun treats such a
    // script as having no words. The button title asks whether the box is empty, not whether it
    // can be run.
    model.video.script = QStringLiteral(" ");
    EXPECT_EQ(model.writeTitle(), "Write Another");
}

TEST(ReelGeneratorModel, AWrittenScriptReplacesTheTextAndFillsOnlyAnEmptyTitle) {
    ReelGeneratorModel model;
    model.topic = QStringLiteral(" 3 sleep habits ");
    model.scriptLanguage = "es";
    model.video.script = QStringLiteral("My edited words.");
    model.writeError = QStringLiteral("Earlier failure.");
    // beginWriting marks the request as under way, clears the earlier error and returns what the
    // writer needs as an order of its own. The writer can then work from that order without
    // reading the model, which the person may go on editing.
    const ReelGeneratorModel::ScriptOrder order = model.beginWriting();
    EXPECT_TRUE(model.writing);
    EXPECT_FALSE(model.writeError);
    EXPECT_EQ(order.topic, " 3 sleep habits ");
    EXPECT_EQ(order.language, "es");
    EXPECT_EQ(order.seconds, 30);

    // finishWriting takes the script and the error as a pair, and a present script means success.
    // The test plays the writer here, so no process is started.
    model.finishWriting({"Sleep well.", {}});
    EXPECT_FALSE(model.writing);
    EXPECT_EQ(model.video.script, "Sleep well.");
    // The empty title is filled from the topic exactly as typed, with the spaces at both ends.
    EXPECT_EQ(model.video.title, " 3 sleep habits ");

    // A title the person typed must survive a second script, while the script text itself is
    // replaced again.
    model.video.title = QStringLiteral("Mine");
    model.beginWriting();
    model.finishWriting({"Another.", {}});
    EXPECT_EQ(model.video.script, "Another.");
    EXPECT_EQ(model.video.title, "Mine");

    model.video.script = QStringLiteral("Typed by hand.");
    // With the title empty and the topic still set, a success would fill the title. It has to stay
    // empty after the failure below, which shows that the fill belongs to success alone.
    model.video.title.clear();
    model.beginWriting();
    model.finishWriting({std::nullopt, QStringLiteral("The writer failed.")});
    EXPECT_FALSE(model.writing);
    EXPECT_EQ(model.writeError, "The writer failed.");
    EXPECT_EQ(model.video.script, "Typed by hand.");
    EXPECT_EQ(model.video.title, "");
}

TEST(ReelGeneratorModel, LanguageVoicesTheScriptWithItsSpeechLanguageOrKeepsTheVoice) {
    const Voice hindi{.identifier = "espeak-ng:inc/hi", .name = "Hindi", .language = "hi"};
    const Voice chinese{.identifier = "espeak-ng:sit/cmn", .name = "Chinese", .language = "cmn"};
    const struct {
        std::string code;
        std::string asked;
        std::optional<Voice> found;
    } cases[] = {
        {"hi-Latn", "hi", hindi},
        {"zh-Hans", "zh", chinese},
        {"hi", "hi", hindi},
        {"ta", "ta", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ReelGeneratorModel model;
        model.video.voiceLanguage = "en-US";
        model.video.voiceID = "flite:slt";
        std::string asked;
        // The voice search is handed in, so the test decides which voices exist and can record the
        // language asked for. That is the speech language, not the script code: "hi-Latn" asks for
        // "hi" and "zh-Hans" for "zh".
        model.setScriptLanguage(c.code, [&](std::string_view language) {
            asked = language;
            return c.found;
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(model.scriptLanguage, c.code);
        EXPECT_EQ(Settings::stringValue(Settings::kReelLanguage), c.code);
        EXPECT_EQ(model.video.voiceID, c.found ? c.found->identifier : "flite:slt");
        // Voice and voice language change together or not at all. The language comes from the
        // voice that was found, so "zh-Hans" asks for "zh" but ends with "cmn"; for "ta" nothing
        // is found and the earlier English pair stays.
        EXPECT_EQ(model.video.voiceLanguage, c.found ? c.found->language : "en-US");
        EXPECT_EQ(ReelGeneratorModel().scriptLanguage, c.code); // kept for the next page
    }
    // A saved code that is not among the script languages must not reach the page, so reading it
    // back gives "en".
    Settings::setString(Settings::kReelLanguage, "xx");
    EXPECT_EQ(ReelGeneratorModel::savedScriptLanguage(), "en");
    // Settings outlive the models, so the keys are removed to keep this test's choices out of
    // later ones.
    Settings::remove(Settings::kReelLanguage);
    Settings::remove(Settings::kTtsLanguage);
}

TEST(ReelGeneratorModel, LanguagesOnlyClaudeWritesSaySoUnlessClaudeIsChosen) {
    // The entry is returned by value. A code missing from the table throws, which fails the test
    // at once instead of comparing the label of some other language.
    const auto language = [](std::string_view code) {
        for (const auto& entry : pipelines::kScriptLanguages) {
            if (entry.code == code) {
                return entry;
            }
        }
        throw std::logic_error("no such language");
    };
    // The second argument says whether Claude is the chosen writer. The note is added for a
    // language that needs it and disappears once Claude is chosen; Chinese carries no note even
    // with another writer.
    EXPECT_EQ(ReelGeneratorModel::languageLabel(language("ta"), false), "Tamil (needs Claude)");
    EXPECT_EQ(ReelGeneratorModel::languageLabel(language("hi-Latn"), false),
              "Hinglish (needs Claude)");
    EXPECT_EQ(ReelGeneratorModel::languageLabel(language("zh-Hans"), false), "Chinese");
    EXPECT_EQ(ReelGeneratorModel::languageLabel(language("ta"), true), "Tamil");
}

TEST(ReelGeneratorModel, WriterFailuresBecomeTheSentenceShown) {
    ClaudeWriting writer;
    writer.answer("Sleep is how the body repairs itself. Keep the same bedtime every night. "
                  "Put the phone away an hour before. Follow for more.");
    const ReelGeneratorModel::ScriptOrder order{"Sleep", "Educational", 15, "en"};
    const ReelGeneratorModel::Written written = ReelGeneratorModel::writeScript(order);
    // This has to be an ASSERT, because the next check reads the optional and must not run without
    // a script.
    ASSERT_TRUE(written.script) << written.error.toStdString();
    EXPECT_TRUE(written.script->starts_with("Sleep is how the body repairs itself."));

    writer.fake.reset();
    writer.fake.exitCode(1);
    const ReelGeneratorModel::Written failed = ReelGeneratorModel::writeScript(order);
    // The same order now meets a writer that ends with an error code. The checks ask for a
    // non-empty sentence ending in a full stop and leave its wording free.
    EXPECT_FALSE(failed.script);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(failed.error.endsWith(u'.')) << failed.error.toStdString();
}

// One run of a page's job as the run button starts it.
Job::Files runJob(ToolID tool, const std::function<void(ToolSession&)>& start) {
    ToolSession session(tool, nullptr);
    start(session);
    // The phase and outputs mean something only after the job stops. EXPECT is used because
    // gtest's ASSERT macros cannot be used in a function that returns a value, so after a timeout
    // the lines below still run and report the state.
    EXPECT_TRUE(test::waitFor([&] { return !session.job().isRunning(); }, 120000));
    EXPECT_EQ(session.job().phase(), Job::Phase::done) << session.job().error().value_or("");
    return session.job().outputs();
}

TEST(ScriptVideoModels, EachPageMakesItsVideoThroughItsJob) {
    test::ScratchDir folder;
    Settings::setString(Settings::kOutputFolder, folder.path().string());
    TextToVideoModel text;
    text.video.script = QStringLiteral("Hello there.");
    // None of this title's characters reach the file name, so the video gets the fallback name
    // "Kestrova.mp4" expected below.
    text.video.title = QStringLiteral("???");
    text.video.aspect = captions::VideoAspect::Square;
    EXPECT_EQ(runJob(ToolID::textToVideo, [&](ToolSession& s) { text.run(s); }),
              Job::Files{folder / "Kestrova.mp4"});

    ClaudeWriting writer;
    writer.answer("Tea, in one breath.\n#tea");
    ReelGeneratorModel reel;
    reel.topic = QStringLiteral("Tea facts");
    reel.video.script = QStringLiteral("Tea is older than paper money.");
    reel.video.aspect = captions::VideoAspect::Square;
    reel.video.look = captions::CaptionLook::vertical(captions::CaptionStyle::Highlight);
    // The title is empty, so the topic names both files, and the caption file is there because
    // postCaption starts as true. The parentheses around the expected list keep the macro from
    // splitting it at its comma.
    EXPECT_EQ(runJob(ToolID::reelGenerator, [&](ToolSession& s) { reel.run(s); }),
              (Job::Files{folder / "Tea facts.mp4", folder / "Tea facts caption.txt"}));
    EXPECT_EQ(writer.fake.runs(), 1); // the caption only: the script was given
    Settings::remove(Settings::kOutputFolder);
}

} // namespace
} // namespace kestrova::ui::tools
