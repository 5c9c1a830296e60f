/*
 * Tests what the video model's page says and offers, first through plain functions and then
 * through the widgets. The functions turn a store's state, a disk figure and facts about the
 * computer into cards, rows and sentences. The widget tests put a real VideoModelStore over a fake
 * folder: the store asks its runner, and the page and its card follow the store. Those answers can
 * arrive after the call that asked for them, so the tests wait on the store before they read the
 * widgets.
 */
#include "TestSupport.h"
#include "aivideo/VideoModelFolder.h"
#include "core/KestrovaError.h"
#include "ui/tools/AIModelsModel.h"
#include "ui/tools/AIModelsView.h"
#include "ui/tools/ModelStatusCard.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrova::ui::tools {
namespace {

namespace fs = std::filesystem;
using Kind = VideoModelStore::State::Kind;
using Tone = models::StatusCard::Tone;
using State = VideoModelStore::State;

TEST(AIModelsModel, TheStatusCardOffersTheOneActionThatFits) {
    struct Case {
        State state;
        bool compact;
        Tone tone;
        std::optional<std::string> action;
        std::optional<std::string> link;
    };
    // The dereference needs a platform that gives a reason, that is, one where the model cannot
    // run.
    const std::string reason = *VideoModel::unsupportedReason();
    // States stand here in both layouts mainly for the link: the compact card links on from
    // notInstalled and ready, while the full card has no link in any of these rows.
    const Case cases[] = {
        {{Kind::unsupported, reason}, true, Tone::warning, std::nullopt, std::nullopt},
        {{Kind::unsupported, reason}, false, Tone::warning, std::nullopt, std::nullopt},
        {{Kind::failed, "The disk is full."}, true, Tone::failure, "Try Again", std::nullopt},
        {{Kind::notInstalled, ""}, true, Tone::neutral, "Download", "Details"},
        {{Kind::notInstalled, ""}, false, Tone::neutral, "Download", std::nullopt},
        {{Kind::installing, ""}, true, Tone::neutral, "Pause", std::nullopt},
        {{Kind::ready, ""}, true, Tone::success, std::nullopt, "Manage"},
        {{Kind::ready, ""}, false, Tone::success, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const models::StatusCard card = models::statusCard(c.state, c.compact);
        // Packs state and layout into one number for the failure message: the last digit is 1 for
        // compact, and the digits before it are the kind.
        SCOPED_TRACE(int(c.state.kind) * 10 + int(c.compact));
        EXPECT_EQ(card.tone, c.tone);
        EXPECT_EQ(card.action, c.action);
        EXPECT_EQ(card.link, c.link);
        EXPECT_EQ(card.showsProgress, c.state.kind == Kind::installing);
    }
    EXPECT_EQ(models::statusCard({Kind::unsupported, reason}, false).headline, reason);
    // The runtime cannot be set up here, but the person's own media need no model.
    EXPECT_EQ(models::statusCard({Kind::unsupported, reason}, false).detail,
              "You can still make AI videos here by giving each scene your own clip or photo: "
              "the AI writer plans the scenes and Kestrova adds the voice, captions and music.");
    EXPECT_EQ(models::statusCard({Kind::notInstalled, ""}, false).detail,
              "Wan 2.1 VACE 1.3B makes every shot on this computer: no account, no upload, no "
              "cost per video. One-time download of 21.6 GB; it continues where it left off if "
              "interrupted.");
    EXPECT_EQ(models::statusCard({Kind::ready, ""}, false).headline,
              "AI video model ready · Wan 2.1 VACE 1.3B on this computer");
}

TEST(AIModelsModel, FactsOfTheModelAndThisComputer) {
    // Sizes are decimal: 120'400'000'000 bytes show as 120.4 GB.
    const models::Machine machine{"AMD Ryzen 7 5800X 8-Core Processor", 32, 120'400'000'000};
    // The second argument is the bytes in use on disk; at 0 there is no "Using" row. The two parts
    // of the download, 19.0 and 2.6, add up to the 21.6 GB named on the status card.
    EXPECT_EQ(
        models::videoFacts(machine, 0),
        (std::vector<models::Fact>{{"Download", "19.0 GB + 2.6 GB runtime"},
                                   {"Needs", "GPU · 16 GB memory"},
                                   {"This computer", "AMD Ryzen 7 5800X 8-Core Processor · 32 GB"},
                                   {"Free space", "120.4 GB"}}));
    // An empty processor name is shown as "Computer". One byte on disk already adds the "Using"
    // row, though it rounds to 0.0 GB: the row depends on the bytes, not on the rounded figure.
    const auto withUse = models::videoFacts({"", 8, 0}, 1);
    EXPECT_EQ(withUse[2].value, "Computer · 8 GB");
    EXPECT_EQ(withUse.back(), (models::Fact{"Using", "0.0 GB"}));

    // Ready, or anything on disk (leftovers of a partial download): the folder can be found
    // and removed.
    EXPECT_FALSE(models::offersFolderActions({Kind::notInstalled, ""}, 0));
    EXPECT_FALSE(models::offersFolderActions({Kind::unsupported, "x"}, 0));
    EXPECT_TRUE(models::offersFolderActions({Kind::ready, ""}, 0));
    for (Kind kind : {Kind::notInstalled, Kind::installing, Kind::failed, Kind::unsupported}) {
        // With bytes on disk the state no longer matters; at 0 bytes only the ready state offers
        // the folder.
        EXPECT_TRUE(models::offersFolderActions({kind, "x"}, 4096)) << int(kind);
    }
    EXPECT_EQ(models::removalText(0), "This frees 0.0 GB. Your finished videos aren't affected. "
                                      "You can download the model again any time.");

    // The name is what follows the colon on the "model name" line, without the blanks around it.
    // Text that lacks such a line gives an empty name, which the facts then show as "Computer".
    EXPECT_EQ(models::processorName("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: "
                                    "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz  \nflags : fpu\n"),
              "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
    EXPECT_EQ(models::processorName("processor : 0\nHardware : BCM2835\n"), "");
    // Reads the real computer, so only the signs of the figures can be checked.
    const models::Machine here = models::Machine::current();
    EXPECT_GT(here.memoryGB, 0);
    EXPECT_GT(here.freeBytes, 0);
}

TEST(AIModelsModel, SpeechVoicesAndWriterSayWhatThisComputerHas) {
    // The count chooses between "language" and "languages", and an empty list gets a sentence of
    // its own instead of a zero.
    EXPECT_EQ(models::speechText({"English (US)"}),
              "Subtitles, transcripts, notes and dubbing in 1 language: English (US).");
    EXPECT_TRUE(models::speechText({"English (US)", "French"})
                    .find("in 2 languages: English "
                          "(US), French.") != std::string::npos);
    EXPECT_TRUE(models::speechText({}).starts_with("No speech recogniser is installed"));
    EXPECT_EQ(models::writerReport(true, "", "/usr/bin/claude"),
              (models::Report{"Ready: Claude Code writes through your Claude plan.", true}));
    // Without a writer the reason passed in becomes the report's text, word for word.
    EXPECT_EQ(models::writerReport(false, "Install Claude Code.", std::nullopt),
              (models::Report{"Install Claude Code.", false}));
    EXPECT_EQ(models::voiceFacts(12, 3),
              (std::vector<models::Fact>{{"Voices", "12"}, {"Languages", "3"}}));
}

// A store over a folder whose disk figure and removal the test controls.
struct FakeFolder {
    // The model's folder is only named here, not created, so a test starts with nothing on disk.
    test::ScratchDir scratch;
    fs::path folder = scratch / "AI Video Model";
    bool installed = false;
    int removals = 0;
    // The functions hold this object by pointer, so it has to outlive the store; the tests declare
    // it first for that reason.
    VideoModelStore::Runner runner() {
        // diskUsage names 3.0 GB whether or not the folder exists, so the zero the page test waits
        // for after the removal does not come from it.
        return {.unsupportedReason = [] { return std::optional<std::string>(); },
                .isInstalled = [this] { return installed; },
                .folder = [this] { return folder; },
                .diskUsage = [] { return std::int64_t(3'000'000'000); },
                .install = [](const auto&, std::stop_token) { throw KestrovaError("No network."); },
                .remove =
                    [this] {
                        ++removals;
                        fs::remove_all(folder);
                    }};
    }
};

TEST(AIModelsPage, FolderActionsFollowTheDiskAndRemovalAsksFirst) {
    FakeFolder disk;
    VideoModelStore store(disk.runner());
    AIModelsView page(store);
    page.resize(900, 1200);
    page.show();
    // Gives the store's first look at the disk time to arrive. The checks below are for things
    // that are absent and would pass too early on an unsettled page.
    test::waitFor([] { return false; }, 100);
    EXPECT_FALSE(page.removeButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.videoFacts().join("|").contains("Using"));

    // A partial download on disk: it can be found and removed.
    fs::create_directories(disk.folder);
    // The folder was made behind the store's back, so the store has to be told to look again.
    store.refresh();
    ASSERT_TRUE(test::waitFor([&] { return store.onDisk() > 0; }));
    EXPECT_TRUE(page.removeButton()->isVisibleTo(&page));
    EXPECT_TRUE(page.showInFilesButton()->isVisibleTo(&page));
    EXPECT_TRUE(page.videoFacts().contains("Using 3.0 GB"));

    QString asked;
    // Takes the place of the question put to the person. Answering no must leave the folder alone,
    // and the text is kept to check the freed size it names.
    page.setAsk([&](const QString& informative) {
        asked = informative;
        return false;
    });
    page.removeButton()->click();
    EXPECT_EQ(asked, "This frees 3.0 GB. Your finished videos aren't affected. You can download "
                     "the model again any time.");
    EXPECT_EQ(disk.removals, 0);
    page.setAsk([](const QString&) { return true; });
    page.removeButton()->click();
    // The removal has run by the time click returns, but the new disk figure may come later and is
    // waited for.
    EXPECT_EQ(disk.removals, 1);
    ASSERT_TRUE(test::waitFor([&] { return store.onDisk() == 0; }));
    EXPECT_FALSE(page.removeButton()->isVisibleTo(&page));

    // The plain status card: Download starts a setup, whose failure shows Try Again.
    ModelStatusCard* card = page.statusCard();
    // Nothing is on disk any more, so the card is back to notInstalled; being the full card, it
    // has no link.
    ASSERT_NE(card->actionButton(), nullptr);
    EXPECT_EQ(card->actionButton()->text(), "Download");
    EXPECT_EQ(card->linkButton(), nullptr);
    card->actionButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return store.state().kind == Kind::failed; }));
    EXPECT_EQ(card->actionButton()->text(), "Try Again");
    // The text thrown by the fake install arrives unchanged as the card's headline.
    EXPECT_EQ(card->shown().headline, "No network.");
}

TEST(AIModelsPage, TheCompactCardLinksToTheModelsPage) {
    FakeFolder disk;
    VideoModelStore store(disk.runner());
    int opened = 0;
    // The second argument asks for the compact layout and the third is what the link runs. The
    // default FakeFolder is not installed, which is the state that offers "Details".
    ModelStatusCard card(store, true, [&] { ++opened; });
    ASSERT_NE(card.linkButton(), nullptr);
    EXPECT_EQ(card.linkButton()->text(), "Details");
    card.linkButton()->click();
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace kestrova::ui::tools
