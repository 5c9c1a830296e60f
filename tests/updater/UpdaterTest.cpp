/*
 * Tests the updater from the rules for banner and alert up to a full install that replaces a
 * program folder and starts the new version. The fixture writes a feed and archives into a folder
 * served over https, builds an Updater whose callbacks record alerts, the staged folder and quits,
 * and waits for its asynchronous work with test::waitFor. A test writes the feed first, then
 * checks, then installs, since install() works on the release a check has found. Server and
 * settings outlive a single test, so SetUp clears the settings and picks a new feed name.
 */
#include "updater/Updater.h"
#include "TestSupport.h"
#include "UpdateFixtures.h"
#include "core/Output.h"
#include "core/Settings.h"
#include "updater/Relaunch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;

const std::string kNotes = "Faster exports.";
const std::string kChecksumFailure =
    "The download didn't match the published checksum, so it wasn't installed.";
// The empty last member means no buttons of its own, unlike an offer, which has two.
const ResultAlert kUpToDate{"You're up to date", "Kestrova 1.0 is the newest version.", {}};

// Builds the expected alert for an installed 1.0. Empty notes leave the text starting with the two
// line breaks, which is what resultAlert() gives for a release without notes.
ResultAlert offer(const std::string& version, const std::string& notes) {
    return {"Kestrova " + version + " is available",
            notes + "\n\nYou have 1.0. Install now? Kestrova will restart.",
            {"Install and Relaunch", "Later"}};
}

TEST(UpdateBannerRuleTest, ShowsWithAReleaseUnlessPutAside) {
    const Release release{"2.0", "https://x", "", "", std::nullopt, std::nullopt};
    const std::optional<std::string> none;
    const std::optional<std::string> same = "2.0";
    const std::optional<std::string> other = "1.5";
    struct Case {
        State state;
        bool withRelease;
        std::optional<std::string> dismissed;
        bool shown;
    };
    // The dismissed version matters only in the available phase and only when it equals the
    // release: 2.0 put aside hides 2.0, while 1.5 put aside does not. A download, an install or a
    // failure shows regardless. Without a release nothing shows, not even a failure.
    const Case cases[] = {
        {State::of(Phase::available), true, none, true},
        {State::of(Phase::available), true, other, true},
        {State::of(Phase::available), true, same, false},
        {State::downloading(0.4), true, same, true},
        {State::of(Phase::installing), true, same, true},
        {State::failed("x"), true, same, true},
        {State::of(Phase::idle), true, none, false},
        {State::of(Phase::checking), true, none, false},
        {State::of(Phase::upToDate), true, none, false},
        {State::of(Phase::available), false, none, false},
        {State::failed("x"), false, none, false},
    };
    for (const Case& c : cases) {
        // The release is passed only when the row asks for it, so the rows can pair any phase with
        // a missing release.
        EXPECT_EQ(
            showBanner(c.state, c.withRelease ? std::optional(release) : std::nullopt, c.dismissed),
            c.shown)
            << int(c.state.phase) << " dismissed " << c.dismissed.value_or("-");
    }
}

TEST(UpdateAlertTest, AnswersEachStateOfAPersonsCheck) {
    const Release release{"2.0", "https://x", "", "", kNotes, std::nullopt};
    EXPECT_EQ(resultAlert(State::of(Phase::available), release, "1.0"), offer("2.0", kNotes));
    Release bare = release;
    bare.notes.reset();
    EXPECT_EQ(resultAlert(State::of(Phase::available), bare, "1.0"), offer("2.0", ""));
    EXPECT_EQ(resultAlert(State::of(Phase::upToDate), std::nullopt, "1.0"), kUpToDate);
    EXPECT_EQ(resultAlert(State::failed("Couldn't check."), std::nullopt, "1.0"),
              (ResultAlert{"Update check failed", "Couldn't check.", {}}));
    // These phases are not the outcome of a check, so they give no alert even though a release is
    // passed.
    for (const State& state : {State::of(Phase::idle), State::of(Phase::checking),
                               State::downloading(0), State::of(Phase::installing)}) {
        EXPECT_EQ(resultAlert(state, release, "1.0"), std::nullopt);
    }
}

class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::ScratchDir;
        // The server serves s_folder, so whatever feed() or serve() writes there can be fetched at
        // once under /files/.
        s_server = new test::HttpsServer(s_folder->path());
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_folder;
    }
    void SetUp() override {
        // The install folder starts with one old file, whose content "old" later shows whether a
        // failed install touched it.
        fs::create_directories(m_installDir);
        test::writeFile(m_installDir / "kestrova", "old");
        // Both settings are stored outside the Updater, so a version dismissed or automatic checks
        // switched off in one test would otherwise change the next.
        Settings::remove(Settings::kDismissedUpdate);
        Settings::remove(Settings::kAutoCheckUpdates);
        // A new name per test lets feedRequests() count only this test's fetches, although the
        // server's log spans the whole suite.
        m_feedName = "feed-" + std::to_string(s_feeds++) + ".json";
    }

    Config config() {
        Config config;
        config.feed = s_server->url("/files/" + m_feedName);
        config.current = "1.0";
        config.connection = {"Kestrova-Updater/1.0", s_server->caFile()};
        // The updater trusts only this test's key, the one serve() signs with.
        config.trust = m_key.trust();
        config.installDir = m_installDir;
        config.program = "kestrova";
        // Records the staged folder and replaces nothing, so after an install the folder can be
        // inspected and m_installDir is unchanged.
        config.startSwap = [this](const fs::path& staged) { m_staged = staged; };
        return config;
    }
    // Two updaters made in one test share feed, key and stored settings, so the second acts like a
    // later run of the program.
    std::unique_ptr<Updater> make() {
        auto updater = std::make_unique<Updater>(config());
        updater->setAlertPresenter([this](const ResultAlert& alert) {
            m_alerts.push_back(alert);
            // The alert is declined: after an offer the updater stays in the available phase and
            // installs nothing by itself.
            return false;
        });
        updater->setQuit([this] { ++m_quits; });
        return updater;
    }
    void feed(const std::string& body) { test::writeFile(*s_folder / m_feedName, body); }
    // Serves an archive of `entries` as `name` and offers it, signed, as version 2.0.
    Release serve(const std::string& name, const std::vector<test::Entry>& entries) {
        // The archive has to be finished before releaseFor() reads its hash and size. The feed
        // then repeats the record's values, so rewriting the archive later leaves the feed
        // describing the old one.
        const fs::path archive = *s_folder / name;
        test::writeArchive(archive, entries);
        const Release release =
            test::releaseFor(archive, "2.0", m_key, s_server->url("/files/" + name));
        // `size` is written as a bare JSON number; the other values are quoted. None of them needs
        // escaping: they are a plain address, a hash and base64.
        feed(R"({"version": "2.0", "url": ")" + release.url + R"(", "sha256": ")" + release.sha256 +
             R"(", "signature": ")" + release.signature + R"(", "size": )" +
             std::to_string(release.size) + "}");
        return release;
    }
    // Has the fields a check wants, but nothing behind its address, so it serves tests that never
    // install. `extra` is pasted before the closing brace and must bring its own leading comma, as
    // in `, "notes": "..."`.
    static std::string record(const std::string& version, const std::string& extra = "") {
        return R"({"version": ")" + version +
               R"(", "url": "https://127.0.0.1/none", "sha256": "00", "signature": "AA==",)"
               R"( "size": 1000)" +
               extra + "}";
    }
    // Finds the release, installs it and waits for the failure's message.
    static std::string failedInstall(Updater& updater) {
        // An automatic check, so no alert is recorded. The release must be known before install(),
        // which returns while the work goes on; hence the wait for the failed phase.
        checkNow(updater, false);
        updater.install();
        EXPECT_TRUE(test::waitFor([&] { return updater.state().phase == Phase::failed; }));
        return updater.state().message;
    }
    // Runs one check to its end.
    static void checkNow(Updater& updater, bool userInitiated) {
        bool over = false;
        updater.check(userInitiated, [&] { over = true; });
        // ASSERT_TRUE returns only from this helper. After a timeout the calling test goes on,
        // already marked as failed.
        ASSERT_TRUE(test::waitFor([&] { return over; }));
    }
    std::size_t feedRequests() const {
        const auto lines = s_server->requests();
        return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            // The name may stand anywhere in the logged line. The ".json" ending keeps
            // "feed-1.json" from matching "feed-12.json".
            return l.find(m_feedName) != std::string::npos;
        }));
    }

    test::ScratchDir m_scratch;
    // Built from m_scratch, so it must stay declared after it. The extra "apps" level gives the
    // install folder a parent of its own, where a test can look for leftovers.
    fs::path m_installDir = m_scratch / "apps" / "kestrova";
    test::KeyPair m_key = test::KeyPair::make();
    std::string m_feedName;
    std::vector<ResultAlert> m_alerts;
    // Empty until startSwap is called, so an empty value shows that an install never got as far as
    // the swap.
    std::optional<fs::path> m_staged;
    int m_quits = 0;
    static inline test::ScratchDir* s_folder = nullptr;
    static inline test::HttpsServer* s_server = nullptr;
    static inline int s_feeds = 0;
};

TEST_F(UpdaterTest, ACheckOffersOnlyANewerReleaseThatRunsHere) {
    struct Case {
        std::string body;
        bool userInitiated;
        State state;
        std::optional<std::string> offered;
        std::vector<ResultAlert> alerts;
    };
    const std::string failed = "Couldn't check for updates: ";
    // Version 3.0 is newer but asks for system 99.0, so it counts as up to date, just like 1.0 and
    // 0.9. The feed without "sha256" appears twice: a person's check ends as failed with an alert,
    // an automatic one falls back to idle and says nothing.
    const Case cases[] = {
        {record("2.0", R"(, "notes": "Faster exports.")"),
         true,
         State::of(Phase::available),
         "2.0",
         {offer("2.0", kNotes)}},
        {record("2.0"), false, State::of(Phase::available), "2.0", {}},
        {record("1.0"), true, State::of(Phase::upToDate), std::nullopt, {kUpToDate}},
        {record("0.9"), true, State::of(Phase::upToDate), std::nullopt, {kUpToDate}},
        {record("3.0", R"(, "minimumSystem": "99.0")"),
         true,
         State::of(Phase::upToDate),
         std::nullopt,
         {kUpToDate}},
        {R"({"version": "2.0", "url": "u", "signature": "s"})",
         true,
         State::failed(failed + "The update feed has no \"sha256\"."),
         std::nullopt,
         {{"Update check failed", failed + "The update feed has no \"sha256\".", {}}}},
        {R"({"version": "2.0", "url": "u", "signature": "s"})",
         false,
         State::of(Phase::idle),
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        feed(c.body);
        m_alerts.clear();
        // A new updater for each row, because a release found earlier would survive a later failed
        // check.
        auto updater = make();
        checkNow(*updater, c.userInitiated);
        EXPECT_EQ(updater->state(), c.state) << c.body;
        // Reduces the release to its version, with nullopt for none, so both cases fit one
        // comparison.
        EXPECT_EQ(updater->release() ? std::optional(updater->release()->version) : std::nullopt,
                  c.offered)
            << c.body;
        EXPECT_EQ(m_alerts, c.alerts) << c.body;
    }
}

TEST_F(UpdaterTest, AFailedCheckKeepsTheReleaseFoundBefore) {
    feed(record("2.0"));
    auto updater = make();
    checkNow(*updater, false);
    updater->check(true); // joins nothing: the first is over
    // Valid JSON but not an object, so the check fails after the feed has been fetched.
    feed("[]");
    checkNow(*updater, true);
    EXPECT_EQ(updater->state().phase, Phase::failed);
    ASSERT_TRUE(updater->release());
    EXPECT_EQ(updater->release()->version, "2.0");
    // The banner can show the failure because the release from the first check is still held.
    EXPECT_TRUE(updater->showBanner());
    updater->dismiss(); // closes the failure
    // Closing a failure leads back to the offer, not to idle, since there is still a release to
    // install.
    EXPECT_EQ(updater->state(), State::of(Phase::available));
}

TEST_F(UpdaterTest, ChecksThatArriveMeanwhileJoinTheOneRunning) {
    feed(record("2.0"));
    auto updater = make();
    int over = 0;
    // All three calls are made before the test waits for anything, so the second and third find
    // the first still running. Each callback runs, yet there is one request and one alert, the
    // alert being due to the person's call in the middle.
    updater->check(false, [&] { ++over; });
    updater->check(true, [&] { ++over; });
    updater->check(false, [&] { ++over; });
    ASSERT_TRUE(test::waitFor([&] { return over == 3; }));
    EXPECT_EQ(feedRequests(), 1u);
    EXPECT_EQ(m_alerts, std::vector<ResultAlert>{offer("2.0", "")});

    // A person who joined an automatic check that failed gets no alert: the state is idle.
    feed("not json");
    m_alerts.clear();
    updater->check(false, [&] { ++over; });
    updater->check(true, [&] { ++over; });
    // `over` goes on from 3, so two more callbacks make 5. The request count is cumulative as
    // well: one for each group of joined checks.
    ASSERT_TRUE(test::waitFor([&] { return over == 5; }));
    EXPECT_EQ(feedRequests(), 2u);
    EXPECT_EQ(updater->state(), State::of(Phase::idle));
    EXPECT_TRUE(m_alerts.empty());
}

TEST_F(UpdaterTest, APutAsideVersionStaysHiddenUntilAPersonAsksAgain) {
    feed(record("2.0"));
    {
        auto updater = make();
        checkNow(*updater, false);
        EXPECT_TRUE(updater->showBanner());
        updater->dismiss();
        EXPECT_FALSE(updater->showBanner());
        // dismiss() stores the version in the settings, which is how the next updater knows of it.
        EXPECT_EQ(Settings::stringValue(Settings::kDismissedUpdate), "2.0");
    }
    auto later = make(); // the next run of the program
    checkNow(*later, false);
    // The automatic check still finds 2.0 and reaches available; only the banner is held back.
    EXPECT_EQ(later->state().phase, Phase::available);
    EXPECT_FALSE(later->showBanner());
    checkNow(*later, true);
    EXPECT_TRUE(later->showBanner());
    // The person's check brings the banner back without erasing the stored version, so the
    // exception is kept in this updater and not in the setting.
    EXPECT_EQ(Settings::stringValue(Settings::kDismissedUpdate), "2.0");
}

TEST_F(UpdaterTest, StartChecksOnlyWhenAutomaticChecksAreOn) {
    feed(record("2.0"));
    Settings::setBool(Settings::kAutoCheckUpdates, false);
    auto off = make();
    off->start();
    // With the setting off, start() leaves the phase at idle, so no check has begun.
    EXPECT_EQ(off->state(), State::of(Phase::idle));
    Settings::setBool(Settings::kAutoCheckUpdates, true);
    auto on = make();
    on->start();
    ASSERT_TRUE(test::waitFor([&] { return on->state().phase == Phase::available; }));
    // The count covers both updaters: the single request belongs to `on`, which shows that `off`
    // sent none.
    EXPECT_EQ(feedRequests(), 1u);
    EXPECT_TRUE(m_alerts.empty());
}

TEST_F(UpdaterTest, InstallsASignedReleaseAndRelaunchesIntoIt) {
    serve("Kestrova-2.0-linux-x86_64.tar.gz", test::releaseEntries("2.0"));
    std::vector<Phase> phases;

    // A process stands in for this one; the swap waits for it to end.
    test::StandIn running;
    pid_t script = -1;
    Config withSwap = config();
    withSwap.startSwap = [&](const fs::path& staged) {
        m_staged = staged;
        script = startRelaunch(running.pid(), m_installDir, staged, "kestrova");
    };
    auto installer = std::make_unique<Updater>(withSwap);
    installer->setQuit([&] { running.stop(); });
    // Collects the phase at each change, because a phase may pass between two looks at state().
    QObject::connect(installer.get(), &Updater::changed,
                     [&] { phases.push_back(installer->state().phase); });
    checkNow(*installer, false);
    // The new version's script writes to this path. The variable is set before install() so that
    // the relaunch and the program it starts inherit it.
    const fs::path mark = m_scratch / "mark";
    ::setenv("KESTROVA_TEST_MARK", mark.c_str(), 1);
    installer->install();
    // The phase changes inside install() itself, before any data arrives, so the check below meets
    // a running download.
    EXPECT_EQ(installer->state(), State::downloading(0));
    bool ignored = false;
    installer->check(true, [&] { ignored = true; });
    // The callback has run by the time check() returns; there is no wait here, and the download
    // goes on undisturbed.
    EXPECT_TRUE(ignored) << "a check while downloading ends at once";

    ASSERT_TRUE(test::waitFor([&] { return fs::exists(mark); }));
    ::waitpid(script, nullptr, 0);
    // The relaunch script was waited for just above, so the folders checked from here on are no
    // longer changing.
    EXPECT_EQ(test::readFile(mark), "started 2.0\n");
    EXPECT_EQ(installer->state(), State::of(Phase::installing));
    EXPECT_TRUE(std::find(phases.begin(), phases.end(), Phase::installing) != phases.end());
    EXPECT_EQ(test::readFile(m_installDir / "share/data.txt"), "the new version's data\n");
    // The staged folder has left its place and the downloaded archive is gone, so a finished
    // update leaves nothing behind.
    EXPECT_FALSE(fs::exists(*m_staged));
    EXPECT_TRUE(fs::is_empty(Output::privateFolder("updates")));
}

TEST_F(UpdaterTest, ATamperedDownloadFailsAndChangesNothing) {
    serve("tampered.tar.gz", test::releaseEntries("2.0"));
    // Overwrites the served file after signing, so the feed still gives the hash of the first
    // archive.
    test::writeArchive(*s_folder / "tampered.tar.gz",
                       test::releaseEntries("2.0", "com.norvane.kestrova", "other"));
    auto updater = make();
    EXPECT_EQ(failedInstall(*updater), kChecksumFailure);
    EXPECT_TRUE(updater->showBanner());
    // The checksum stops the install before the swap: nothing staged, no quit, the old file
    // intact.
    EXPECT_FALSE(m_staged);
    EXPECT_EQ(m_quits, 0);
    EXPECT_EQ(test::readFile(m_installDir / "kestrova"), "old");
    // Counts the entries in "apps": the 1 is the install folder itself, so no half-unpacked folder
    // was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_installDir.parent_path()), {}), 1);
}

TEST_F(UpdaterTest, TheWholeFileIsCheckedSoABadPartialIsCaughtAndThenReplaced) {
    const Release release = serve("resumed.tar.gz", test::releaseEntries("2.0"));
    // An earlier try left a start that is not the archive's.
    test::writeFile(Output::privateFolder("updates") /
                        ("Kestrova-update-" + release.sha256 + ".tar.gz"),
                    std::string(50, 'x'));
    auto updater = make();
    EXPECT_EQ(failedInstall(*updater), kChecksumFailure);
    // The request began at byte 50, so only the first 50 bytes are wrong. Hashing just the newly
    // received part would have missed them.
    EXPECT_EQ(s_server->requests().back(), "/files/resumed.tar.gz bytes=50-");
    updater->install(); // "Try Again"
    ASSERT_TRUE(test::waitFor([&] { return m_quits == 1; }));
    // A lone "-" means no range was asked for: the bad partial was dropped after the failure, so
    // the second try starts from zero and succeeds.
    EXPECT_EQ(s_server->requests().back(), "/files/resumed.tar.gz -");
    EXPECT_EQ(test::readFile(*m_staged / "share/data.txt"), "the new version's data\n");
}

TEST_F(UpdaterTest, AServerSendingMoreThanTheFeedsSizeFillsNothing) {
    const Release release = serve("grown.tar.gz", test::releaseEntries("2.0"));
    // Adds 1,048,576 bytes after the feed was written, so the feed still promises the old size.
    test::writeFile(*s_folder / "grown.tar.gz",
                    test::readFile(*s_folder / "grown.tar.gz") + std::string(1 << 20, 'x'));
    auto updater = make();
    // The size limit ends the transfer, so the failure is the download's and not the checksum's.
    EXPECT_EQ(failedInstall(*updater), "Download failed.");
    const fs::path partial =
        Output::privateFolder("updates") / ("Kestrova-update-" + release.sha256 + ".tar.gz");
    // The partial file remains but is emptied, so the surplus takes up no space and the next try
    // starts afresh.
    EXPECT_EQ(fs::file_size(partial), 0u);
    EXPECT_FALSE(m_staged);
}

TEST_F(UpdaterTest, WhatTheUpdateFolderHeldForOverADayIsCleared) {
    const Release release = serve("stale.tar.gz", test::releaseEntries("2.0"));
    const fs::path folder = Output::privateFolder("updates");
    const fs::path partial = folder / ("Kestrova-update-" + release.sha256 + ".tar.gz");
    const fs::path other = folder / "Kestrova-update-unknown.tar.gz";
    // 48 hours is clearly past the one-day limit. The time comes from the file clock, the one
    // last_write_time expects.
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // At start: the old file goes, a fresh partial stays for resuming.
    test::writeFile(other, std::string(50, 'x'));
    fs::last_write_time(other, twoDaysAgo);
    test::writeFile(partial, std::string(50, 'x'));
    // With automatic checks off, start() sends no request, and the clearing still takes place.
    Settings::setBool(Settings::kAutoCheckUpdates, false);
    // This updater lives only for the one statement, so the clearing is over by the next line.
    make()->start();
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(fs::exists(partial));
    // At install: an old partial of this very release is not resumed but fetched anew.
    fs::last_write_time(partial, twoDaysAgo);
    // The partial is now too old, and this updater never runs start(), so it is install() that has
    // to discard it.
    auto updater = make();
    checkNow(*updater, false);
    updater->install();
    ASSERT_TRUE(test::waitFor([&] { return m_quits == 1; }));
    // A resumed download would have logged "bytes=50-" here.
    EXPECT_EQ(s_server->requests().back(), "/files/stale.tar.gz -");
}

TEST_F(UpdaterTest, AReleaseWithoutAUsableAddressIsNotInstalled) {
    // Written out in full because record() always supplies a well-formed address.
    feed(R"({"version": "2.0", "url": "not an address", "sha256": "00", "signature": "AA==",)"
         R"( "size": 1000})");
    auto updater = make();
    checkNow(*updater, false);
    updater->install();
    // install() returns without starting a download or reporting a failure: the offer stands as
    // before and its banner stays.
    EXPECT_EQ(updater->state(), State::of(Phase::available));
    EXPECT_TRUE(updater->showBanner());
}

} // namespace
} // namespace kestrova::updater
