/*
 * Checks how results get their names and reach the disk, and how settings, times and sizes read.
 * Output::url picks a free name and reserves it with a hidden partial; a PendingFile made from
 * that path has the data written to its tempPath() and puts it under the name at commit(), or
 * removes it when destroyed uncommitted. The OutputNaming fixture points the output folder into a
 * scratch folder before each of its tests. The stale file test also plants journals in the data
 * folder, as an ended run would have left them.
 */
#include "core/Output.h"
#include "TestSupport.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/MediaPrep.h"
#include "core/Settings.h"
#include "core/SmallerFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace kestrova {
namespace {

class OutputNaming : public ::testing::Test {
protected:
    // Settings are reached through static functions and are not part of the fixture, so a value
    // set by one test could reach the next. Both keys that decide the folder are therefore put in
    // a known state before each test.
    void SetUp() override {
        Settings::remove(Settings::kSaveNextToOriginal);
        Settings::setString(Settings::kOutputFolder, (scratch / "out").string());
    }
    test::ScratchDir scratch;
};

TEST_F(OutputNaming, AddsSuffixAndCountsAfterIt) {
    const fs::path source = scratch / "clip.mov";
    const fs::path first = Output::url(source, "compressed", "mp4", {});
    EXPECT_EQ(first, scratch / "out" / "clip compressed.mp4");
    EXPECT_FALSE(fs::exists(first)) << "nothing under the name before the data is complete";
    EXPECT_TRUE(fs::exists(scratch / "out" / ".kestrova-partial.clip compressed.mp4"))
        << "the name is reserved by its hidden partial";
    fs::create_directory(scratch / "out" / "clip compressed 2.mp4"); // a folder counts as taken
    // The counter starts at 2 and stops at the first free name. The plain name is reserved and 2
    // is a folder, so 3 is next.
    EXPECT_EQ(Output::url(source, "compressed", "mp4", {}),
              scratch / "out" / "clip compressed 3.mp4");
    // Without a suffix word no space is left before the extension.
    EXPECT_EQ(Output::url(source, "", "gif", {}), scratch / "out" / "clip.gif");
}

TEST_F(OutputNaming, ConcurrentRunsNeverShareAName) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so that each thread writes its own element and no lock is
    // needed.
    std::vector<fs::path> names(16);
    for (size_t i = 0; i < names.size(); ++i) {
        threads.emplace_back(
            [&, i] { names[i] = Output::url(scratch / "a.mov", "trimmed", "mov", {}); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A set drops duplicates, so its size equals 16 only if no two threads got the same name.
    EXPECT_EQ(std::set<fs::path>(names.begin(), names.end()).size(), names.size());
}

TEST_F(OutputNaming, ChoosesOverrideThenOutputFolderThenNextToOriginal) {
    fs::create_directories(scratch / "src");
    const fs::path source = scratch / "src" / "clip.mov";
    // Stays on for the whole test, so the first two results show what outranks it: a folder
    // override first, then a placement in the output folder. The third call has neither and lands
    // beside the source.
    Settings::setBool(Settings::kSaveNextToOriginal, true);
    RunContext overridden;
    overridden.folderOverride = scratch / "agent";
    EXPECT_EQ(
        Output::url(source, "x", "mp4", overridden, Output::Placement::OutputFolder).parent_path(),
        scratch / "agent");
    EXPECT_EQ(Output::url(source, "x", "mp4", {}, Output::Placement::OutputFolder).parent_path(),
              scratch / "out");
    EXPECT_EQ(Output::url(source, "x", "mp4", {}).parent_path(), scratch / "src");
    // A working copy is named after, and placed beside, the person's original.
    const fs::path copy = MediaPrep::folder() / "ABC" / "clip.mp4";
    // Without the alias the copy would count as its own original, and the result would be placed
    // in the folder of prepared files.
    MediaPrep::alias(copy, source);
    EXPECT_EQ(Output::url(copy, "y", "mp4", {}), scratch / "src" / "clip y.mp4");
    // An unwritable original folder falls back to the output folder.
    if (::geteuid() != 0) {
        ::chmod((scratch / "src").c_str(), 0500);
        // Mode 0500 takes the owner's write permission away. Root can write regardless, hence the
        // check of the user id around this. The mode is put back afterwards because removing
        // entries from a folder needs write permission on it.
        EXPECT_EQ(Output::url(source, "z", "mp4", {}).parent_path(), scratch / "out");
        ::chmod((scratch / "src").c_str(), 0700);
    }
}

TEST_F(OutputNaming, EmptyOutputFolderSettingMeansDownloadsKestrova) {
    Settings::setString(Settings::kOutputFolder, "");
    EXPECT_EQ(Prefs::outputFolderURL(), Prefs::defaultFolder());
    EXPECT_EQ(Prefs::defaultFolder().filename(), "Kestrova");
}

TEST_F(OutputNaming, FolderThatCannotBeMadeIsAClearError) {
    // A regular file where a folder is needed makes the creation fail for every user, root
    // included, which permission bits would not.
    test::writeFile(scratch / "blocker", "x");
    Settings::setString(Settings::kOutputFolder, (scratch / "blocker" / "sub").string());
    EXPECT_THROW(Output::url(scratch / "a.mov", "", "mp4", {}), KestrovaError);
}

// A raw title and the file name, without extension, that it must turn into.
struct TitleCase {
    std::string title;
    std::string name;
};

class SanitizeTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(SanitizeTitle, ReplacesCutsAndTrims) {
    EXPECT_EQ(Output::sanitizeTitle(GetParam().title), GetParam().name);
}

// In the first row the colon, the slash and the question mark each become a space. The colon's
// space joins the one already there, which gives two after "My", and the one at the end is
// trimmed. A title with nothing left after this is named Kestrova.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeTitle,
    ::testing::Values(TitleCase{"My: great/video?", "My  great video"},
                      TitleCase{" /:\\?%*|\"<>\n\r\t ", "Kestrova"}, TitleCase{"", "Kestrova"},
                      // 60 characters: the first 48 are kept, a space left at the cut is trimmed.
                      TitleCase{std::string(47, 'a') + " " + std::string(12, 'b'),
                                std::string(47, 'a')},
                      // Each family emoji is one character of several code points; none is split.
                      TitleCase{[] {
                                    // One family is five code points, three people and two
                                    // joiners, or 18 bytes. Cutting by code points or bytes would
                                    // split a family. Of the 50, 48 remain, which is 864 bytes:
                                    // sanitizeTitle limits characters, and the limit in bytes is
                                    // left to Output::url.
                                    std::string s;
                                    for (int i = 0; i < 50; ++i) {
                                        s += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
                                    }
                                    return s;
                                }(),
                                [] {
                                    std::string s;
                                    for (int i = 0; i < 48; ++i) {
                                        s += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
                                    }
                                    return s;
                                }()},
                      // Never a hidden file; bidirectional overrides and isolates are dropped.
                      TitleCase{".", "Kestrova"}, TitleCase{"..", "Kestrova"},
                      TitleCase{". . .hidden", "hidden"},
                      TitleCase{"invoice\u202Egnp.exe", "invoicegnp.exe"},
                      TitleCase{"\u2066a\u2069\u200F\u061Cb\u202A", "ab"}));

// The original's own base name gets the same care as a title: a result is never hidden
// and never reads backwards.
TEST_F(OutputNaming, TheOriginalsNameLosesLeadingDotsAndControls) {
    // The base name of "..mov" is a single dot, so nothing is left of it and the fallback name is
    // used. In the last case the tab becomes a space while the other control characters vanish.
    // Its literal is split after \x01 because the b that follows is a hex digit and would be read
    // as part of the escape.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"..mov", "Kestrova x.mp4"},
        {".hidden.mov", "hidden x.mp4"},
        {"photo\u202Egpj.mov", "photogpj x.mp4"},
        {"a\x01"
         "b\x7f\u0085"
         "c\td.mov",
         "abc d x.mp4"},
    };
    for (const auto& [original, name] : cases) {
        SCOPED_TRACE(original);
        EXPECT_EQ(Output::url(scratch / original, "x", "mp4", {}).filename(), name);
    }
}

TEST_F(OutputNaming, ControlCharactersInATitleAreDropped) {
    // The length is passed because a conversion from a plain C string would stop at the embedded
    // NUL. The 14 characters include the literal's own closing NUL, which has to be dropped as
    // well.
    const std::string title("Intro\0 clip\x01\x7f", 14);
    EXPECT_EQ(Output::sanitizeTitle(title), "Intro clip");
    EXPECT_EQ(Output::url(title, "mp4", {}), scratch / "out" / "Intro clip.mp4");
    // The first call wrote no data, yet its reservation is enough to move the second on to 2.
    EXPECT_EQ(Output::url(title, "mp4", {}), scratch / "out" / "Intro clip 2.mp4");
}

TEST_F(OutputNaming, AFolderFullOfOneNameIsAClearErrorNotAnEndlessSearch) {
    fs::create_directories(scratch / "out");
    test::writeFile(scratch / "out" / "Notes.txt", "");
    // Together with the plain name this takes every candidate up to the last counter, 9999, so the
    // search has to give up.
    for (int n = 2; n <= 9999; ++n) {
        test::writeFile(scratch / "out" / ("Notes " + std::to_string(n) + ".txt"), "");
    }
    // Caught by hand and not with EXPECT_THROW, since the text is compared too. ADD_FAILURE covers
    // the case where nothing is thrown.
    try {
        Output::url("Notes", "txt", {});
        ADD_FAILURE();
    } catch (const KestrovaError& error) {
        // The message names the plain file name without a counter, and the folder in which the
        // person has to make room.
        EXPECT_EQ(error.message(), "The folder \u201C" + (scratch / "out").string() +
                                       "\u201D already holds too many files named "
                                       "\u201CNotes.txt\u201D. Move some of them and try again.");
    }
}

TEST_F(OutputNaming, LongNamesAreCutToWholeCharactersThatFitTheFileSystem) {
    // A Devanagari cluster of 4 code points is 12 bytes: 48 of them pass the character rule
    // at 576 bytes. A name keeps room for " 9999" and the extension within 255 bytes.
    const std::string cluster = "\u0915\u094D\u0937\u093F"; // क्षि
    std::string hindi;
    for (int i = 0; i < 60; ++i) {
        hindi += cluster;
    }
    // 19 clusters: 228 bytes + ".mp4" + " 9999" + the reservation's 18-byte prefix <= 255
    std::string fits;
    // The sum is exactly 255: 228 + 4 + 5 + 18. A twentieth cluster would bring it to 267, and
    // cutting inside a cluster to fill the space would break a character.
    for (int i = 0; i < 19; ++i) {
        fits += cluster;
    }
    EXPECT_EQ(Output::url(hindi, "mp4", {}).filename(), fits + ".mp4");
    // The base is as long as before, because room for the counter was set aside from the start.
    // Cutting only once a counter is needed would give the two results different bases.
    EXPECT_EQ(Output::url(hindi, "mp4", {}).filename(), fits + " 2.mp4");

    // A long original keeps its suffix word whole; its base is cut instead.
    const std::string letter = "\u0939"; // ह, 3 bytes
    // 84 letters are 252 bytes, too long once the suffix, the extension and the reservation are
    // added. Only the path is used; no such source file is created.
    std::string base;
    for (int i = 0; i < 84; ++i) {
        base += letter;
    }
    const fs::path result = Output::url(scratch / (base + ".mov"), "compressed", "mp4", {});
    // 72 letters are 216 bytes. With 11 for " compressed", 4 for ".mp4", 5 for the counter and 18
    // for the partial's prefix that makes 254, and one more letter of 3 bytes would pass 255.
    EXPECT_EQ(result.filename(), base.substr(0, 72 * 3) + " compressed.mp4");
    // The partial has the longest name of all, so its presence shows that the reservation fits the
    // file system too.
    EXPECT_TRUE(fs::exists(scratch / "out" / (".kestrova-partial." + result.filename().string())));
}

TEST_F(OutputNaming, TitledResultsAlwaysGoToTheOutputFolder) {
    // A titled result has no source path to be placed beside, so this setting must not change
    // where it goes.
    Settings::setBool(Settings::kSaveNextToOriginal, true);
    EXPECT_EQ(Output::url(" ", "md", {}), scratch / "out" / "Kestrova.md");
    // Both titles are reduced to nothing and share the fallback name, so the second one is counted
    // like any other duplicate.
    EXPECT_EQ(Output::url("", "md", {}), scratch / "out" / "Kestrova 2.md");
}

TEST(TempFolder, IsPrivateAndRefusesASymlink) {
    const fs::path folder = Output::tempFolder();
    struct stat info {};
    // lstat describes the entry itself, where stat would follow a link and report the mode of its
    // target.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const fs::path temp = Output::temp("wav");
    EXPECT_EQ(temp.parent_path(), folder);
    // 36 is the length of a UUID as text, and 4 that of ".wav".
    EXPECT_EQ(temp.filename().string().size(), std::string("kestrova-").size() + 36 + 4);
    // temp() hands out a path without creating the file, so the caller has to write it.
    EXPECT_FALSE(fs::exists(temp));

    // The real folder has to go first, as a link cannot be created under a name that exists.
    fs::remove_all(folder);
    test::ScratchDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), folder);
    EXPECT_THROW(Output::tempFolder(), KestrovaError);
    // Takes away the link and leaves its target alone. If it stayed, tempFolder() would go on
    // throwing in the tests that follow.
    fs::remove(folder);
}

TEST(TempFolder, ASymlinkPlantedInsideWhileItWasOpenIsNeverFollowed) {
    const fs::path folder = Output::tempFolder();
    ::chmod(folder.c_str(), 0777);
    test::ScratchDir elsewhere;
    const fs::path planted = folder / MediaPrep::folderName();
    // A folder left here by an earlier test would keep the link from being created.
    fs::remove_all(planted);
    fs::create_directory_symlink(elsewhere.path(), planted);
    const fs::path prepared = Output::privateFolder(MediaPrep::folderName());
    EXPECT_EQ(prepared, MediaPrep::folder());
    // The link was replaced by a real folder: it was neither followed nor taken as a folder that
    // already exists.
    EXPECT_FALSE(fs::is_symlink(prepared));
    EXPECT_TRUE(fs::is_directory(prepared));
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    // The parent folder is checked as well, since asking for a folder inside it has to bring its
    // mode back to 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    fs::remove_all(prepared);
}

// Counts what lies directly in the folder, hidden files included, so that a leftover partial shows
// up in the number.
size_t entries(const fs::path& folder) {
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(OutputNaming, AResultAppearsUnderItsNameOnlyWhenCommitted) {
    const fs::path out = scratch / "out";
    {
        // Goes out of scope without a commit, as when a task fails or is cancelled. Its destructor
        // has to remove both the data and the reservation.
        PendingFile pending(Output::url(scratch / "a.mov", "", "mp4", {}));
        test::writeFile(pending.tempPath(), "half");
        EXPECT_EQ(entries(out), 1u) << "only the hidden partial";
    }
    EXPECT_TRUE(fs::is_empty(out)) << "no half file and no reservation left";

    // The same name without a counter is available again, which holds only if the first
    // reservation was really given up.
    PendingFile pending(Output::url(scratch / "a.mov", "", "mp4", {}));
    test::writeFile(pending.tempPath(), "data");
    EXPECT_FALSE(fs::exists(out / "a.mp4"));
    // Callers have to use the path that commit() returns, because it can differ from the one
    // reserved.
    EXPECT_EQ(pending.commit(), out / "a.mp4");
    EXPECT_EQ(test::readFile(out / "a.mp4"), "data");
    EXPECT_EQ(entries(out), 1u);

    // A reservation given back before anything was written leaves nothing.
    Output::release(Output::url(scratch / "a.mov", "", "mp4", {}));
    // The count is still that of the committed a.mp4. The released reservation was for another
    // name, as a.mp4 was taken by then.
    EXPECT_EQ(entries(out), 1u);
}

TEST_F(OutputNaming, ANameTakenMeanwhileMovesOnAndIsNeverReplaced) {
    const fs::path out = scratch / "out";
    PendingFile pending(Output::url(scratch / "b 2.mov", "", "txt", {}));
    const fs::path other = Output::url(scratch / "b 2.mov", "", "txt", {});
    // The 2 in the source's name belongs to the name and is not a counter to raise, so the result
    // is "b 2 2" and not "b 3".
    EXPECT_EQ(other, out / "b 2 2.txt") << "a reserved name is not handed out twice";
    // Another program writes both names while the result is being made.
    test::writeFile(out / "b 2.txt", "theirs");
    test::writeFile(out / "b 2 3.txt", "theirs too");
    test::writeFile(pending.tempPath(), "ours");
    // The search at commit starts over: "b 2" and "b 2 3" now exist as files and "b 2 2" is
    // reserved by the other run, which leaves 4.
    EXPECT_EQ(pending.commit(), out / "b 2 4.txt") << "past the other reservation";
    EXPECT_EQ(test::readFile(out / "b 2.txt"), "theirs");
    EXPECT_EQ(test::readFile(out / "b 2 3.txt"), "theirs too");
    EXPECT_EQ(test::readFile(out / "b 2 4.txt"), "ours");
    // No PendingFile owns this reservation, so it has to be given back by hand.
    Output::release(other);
}

TEST(PendingFile, AChosenPathIsReplacedAtCommit) {
    test::ScratchDir scratch;
    // This path does not come from Output::url. It stands for a place the caller chose, so an
    // existing file there is replaced and no counter is added.
    const fs::path chosen = scratch / "step.mp4";
    test::writeFile(chosen, "earlier");
    {
        PendingFile pending(chosen);
        test::writeFile(pending.tempPath(), "half");
    }
    // Until commit() the data is in a separate file, so an abandoned attempt leaves the earlier
    // result whole.
    EXPECT_EQ(test::readFile(chosen), "earlier");
    EXPECT_EQ(entries(scratch.path()), 1u);
    PendingFile pending(chosen);
    test::writeFile(pending.tempPath(), "data");
    EXPECT_EQ(pending.commit(), chosen);
    EXPECT_EQ(test::readFile(chosen), "data");
    EXPECT_EQ(entries(scratch.path()), 1u);
}

TEST(PendingFile, FilesCommittedTogetherAppearTogetherOrNotAtAll) {
    test::ScratchDir scratch;
    std::vector<std::unique_ptr<PendingFile>> files;
    for (const char* name : {"notes.md", "cards.txt"}) {
        files.push_back(std::make_unique<PendingFile>(scratch / name));
        test::writeFile(files.back()->tempPath(), name);
    }
    // The first file can still be moved into place, so the failure comes halfway and there is
    // something to undo.
    fs::remove(files.back()->tempPath()); // the second cannot be put in place
    EXPECT_THROW(PendingFile::commitTogether(files), KestrovaError);
    // Destroys the pending files before counting, so that any partial they still hold is gone as
    // well.
    files.clear();
    EXPECT_EQ(entries(scratch.path()), 0u) << "the first is taken back";
}

// "<pid>-<start>" of a process that has ended.
std::string endedProcessId() {
    return std::to_string(test::endedProcess()) + "-1";
}

TEST(PendingFile, TheNextStartRemovesOnlyThePartialsOfEndedRuns) {
    test::ScratchDir scratch;
    // Each run keeps a journal here, named after its process id and start, that lists the files to
    // remove should the run end early.
    const fs::path journals = Prefs::dataFolder() / "Partials";
    fs::create_directories(journals);
    const fs::path stale = scratch / ".kestrova-partial.clip compressed.mp4";
    const fs::path staleTmp = scratch / ".kestrova-partial.ABC.mp4";
    const fs::path notPartial = scratch / "clip.mp4";
    // Work files: only "kestrova-<UUID>[.<ext>]" right in the temporary folder.
    const std::string uuid = Output::newUUID();
    const fs::path work = Output::tempFolder() / ("kestrova-" + uuid + ".m4a");
    const fs::path workBare = Output::tempFolder() / ("kestrova-" + uuid);
    const fs::path workElsewhere = scratch / ("kestrova-" + uuid + ".m4a");
    const fs::path notWork = Output::tempFolder() / "kestrova-notes-of-mine.txt";
    for (const fs::path& file :
         {stale, staleTmp, notPartial, work, workBare, workElsewhere, notWork}) {
        test::writeFile(file, "x");
    }
    const std::string ended = endedProcessId();
    std::string listed;
    // staleTmp is left out on purpose. It is listed only in the .tmp journal below, so its removal
    // proves that such journals are read too. Each path ends in a NUL, a byte that no path can
    // contain.
    for (const fs::path& file : {stale, notPartial, work, workBare, workElsewhere, notWork}) {
        listed += file.string() + '\0';
    }
    test::writeFile(journals / ended, listed);
    // A journal caught between its write and its rename, and one whose cleaner ended too.
    test::writeFile(journals / (ended + ".tmp"), staleTmp.string() + '\0');
    test::writeFile(journals / ("123-4~" + endedProcessId()), std::string());
    // This process's own partial is still being written.
    PendingFile live(scratch / "live.mp4");
    test::writeFile(live.tempPath(), "x");
    const TempFile liveWork("mp4");
    test::writeFile(liveWork.path(), "x");

    // Being listed is not enough for removal: name and place must match as well. Of the six listed
    // files stale, work and workBare go, while notPartial, workElsewhere and notWork stay.
    PendingFile::removeStale();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleTmp));
    EXPECT_TRUE(fs::exists(notPartial)) << "only files named as partials";
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(workBare));
    EXPECT_TRUE(fs::exists(workElsewhere)) << "work files only in the temporary folder";
    EXPECT_TRUE(fs::exists(notWork)) << "only files named as work files";
    EXPECT_TRUE(fs::exists(live.tempPath())) << "a running process keeps its partials";
    EXPECT_TRUE(fs::exists(liveWork.path())) << "and its work files";
    // The three journals planted above are gone, the empty one included, so journals do not pile
    // up from one start to the next.
    EXPECT_EQ(entries(journals), 1u) << "only the journal of this process is left";
}

TEST(WriteFailure, AFullDiskOrQuotaIsSaidAsSuch) {
    const std::string full = "There isn't enough space on the disk to save the result.";
    EXPECT_EQ(Output::writeFailureText(std::make_error_code(std::errc::no_space_on_device), "x"),
              full);
    // std::errc has no value for an exceeded quota, so the code is built from errno's number. The
    // text passed as second argument is used for errors other than a full disk or quota.
    EXPECT_EQ(Output::writeFailureText(std::error_code(EDQUOT, std::system_category()), "x"), full);
    EXPECT_EQ(Output::writeFailureText(std::make_error_code(std::errc::permission_denied), "x"),
              "x");
}

// A length in seconds, whether tenths are shown, and the expected text.
struct TimeCase {
    double seconds;
    bool precise;
    std::string text;
};

class FormatTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FormatTime, IsClockStyle) {
    EXPECT_EQ(Format::time(GetParam().seconds, GetParam().precise), GetParam().text);
}

// Times are cut and not rounded: 59.99 stays 0:59 and 75.46 shows 1:15.4, so a clock does not run
// ahead. Negative, infinite and NaN input gives 0:00, without a tenth even when precise. Hours
// appear from 3600 seconds on and are not turned into days, so 360000 is 100:00:00.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatTime,
    ::testing::Values(TimeCase{75.4, false, "1:15"}, TimeCase{3725, false, "1:02:05"},
                      TimeCase{0, false, "0:00"}, TimeCase{125.9, false, "2:05"},
                      TimeCase{59.99, false, "0:59"}, TimeCase{75.46, true, "1:15.4"},
                      TimeCase{5.05, true, "0:05.0"}, TimeCase{-3, false, "0:00"},
                      TimeCase{-3, true, "0:00"},
                      TimeCase{std::numeric_limits<double>::infinity(), false, "0:00"},
                      TimeCase{std::nan(""), true, "0:00"}, TimeCase{3599.99, false, "59:59"},
                      TimeCase{3600, false, "1:00:00"}, TimeCase{3600.5, true, "1:00:00.5"},
                      TimeCase{360000, false, "100:00:00"}));

struct BytesCase {
    int64_t count;
    std::string text;
};

class FormatBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FormatBytes, UsesDecimalUnits) {
    EXPECT_EQ(Format::bytes(GetParam().count), GetParam().text);
}

// Sizes are rounded, with halves going away from zero: 1500 becomes 2 KB and -2500 becomes -3 KB.
// 999999 would round to 1000 KB and so moves up to 1 MB. KB shows no decimals, MB up to one and GB
// up to two, and zeros at the end are dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatBytes,
    ::testing::Values(BytesCase{0, "0 bytes"}, BytesCase{1, "1 byte"}, BytesCase{999, "999 bytes"},
                      BytesCase{1000, "1 KB"}, BytesCase{1499, "1 KB"}, BytesCase{1500, "2 KB"},
                      BytesCase{999499, "999 KB"}, BytesCase{999999, "1 MB"},
                      BytesCase{1500000, "1.5 MB"}, BytesCase{10000000, "10 MB"},
                      BytesCase{25400000, "25.4 MB"}, BytesCase{1234567890, "1.23 GB"},
                      BytesCase{2000000000000, "2 TB"}, BytesCase{-2500, "-3 KB"}));

TEST(SmallerFile, RetriesThenFallsBackToACopyOfTheOriginal) {
    test::ScratchDir scratch;
    const fs::path original = scratch / "in.wav";
    test::writeFile(original, std::string(100, 'o'));
    int calls = 0;
    // Each attempt yields 200 bytes against the original's 100, so all three are used up and the
    // result holds a copy of the original. Attempts are numbered from 0, which lets the callback
    // try harder each time.
    const fs::path result = SmallerFile::ensure(original, 3, true, [&](int attempt) {
        EXPECT_EQ(attempt, calls++);
        test::writeFile(scratch / "out.m4a", std::string(200, 'x'));
        return scratch / "out.m4a";
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(test::readFile(result), std::string(100, 'o'));

    calls = 0;
    SmallerFile::ensure(original, 3, true, [&](int) {
        ++calls;
        test::writeFile(scratch / "small.m4a", "tiny");
        return scratch / "small.m4a";
    });
    // Four bytes are fewer than 100, so the first attempt is accepted and no other is made.
    EXPECT_EQ(calls, 1);

    // With false there is no fallback to a copy: the larger file of 300 bytes is returned as it
    // is.
    const fs::path kept = SmallerFile::ensure(original, 2, false, [&](int) {
        test::writeFile(scratch / "big.m4a", std::string(300, 'x'));
        return scratch / "big.m4a";
    });
    EXPECT_EQ(Format::size(kept), 300);
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

TEST(SmallerFile, AFailedFallBackCopyLeavesNoResultBehind) {
    test::ScratchDir scratch;
    const fs::path original = scratch / "in.wav";
    test::writeFile(original, std::string(100, 'o'));
    const fs::path out = scratch / "out.m4a";
    // The single attempt is larger than the original, which forces the copy, and the copy fails
    // because its source is gone.
    EXPECT_THROW(SmallerFile::ensure(original, 1, true,
                                     [&](int) {
                                         test::writeFile(out, std::string(200, 'x'));
                                         // The original vanishes before it can be copied.
                                         fs::remove(original);
                                         return out;
                                     }),
                 KestrovaError);
    // The callback removed in.wav itself, so an empty folder means that ensure() cleaned up
    // out.m4a before throwing.
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(Settings, MissingKeysReadAsTheirDefaults) {
    for (const char* key : {Settings::kAutoCheckUpdates, Settings::kAiWriter,
                            Settings::kClaudeModel, Settings::kRevealWhenDone}) {
        // A value stored earlier would hide the default that is to be read here.
        Settings::remove(key);
    }
    EXPECT_TRUE(Settings::boolValue(Settings::kAutoCheckUpdates));
    EXPECT_FALSE(Settings::boolValue(Settings::kRevealWhenDone));
    EXPECT_EQ(Settings::stringOrDefault(Settings::kAiWriter), "apple");
    EXPECT_EQ(Settings::stringOrDefault(Settings::kClaudeModel), "sonnet");
    Settings::setString(Settings::kAiWriter, "claude");
    EXPECT_EQ(Settings::stringOrDefault(Settings::kAiWriter), "claude");
    // The default is true, so a stored false must be told apart from a missing key.
    Settings::setBool(Settings::kAutoCheckUpdates, false);
    EXPECT_FALSE(Settings::boolValue(Settings::kAutoCheckUpdates));
}

} // namespace
} // namespace kestrova
