/*
 * Builds real signed archives in a scratch folder, passes them to `verifyAndStage` and checks both
 * the answer and what is left on disk. A good release ends up unpacked beside the install, which
 * itself stays as it was; a refused one gives a fixed sentence and leaves nothing new. The archive
 * is gone either way. A test writes the archive before it makes the release record, since the
 * record describes those bytes, and any tampering comes after both.
 */
#include "updater/Stage.h"
#include "TestSupport.h"
#include "UpdateFixtures.h"
#include "core/Strings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;
using test::Entry;

// An install of the old version in "<scratch>/apps/kestrova" and an archive beside it.
struct Install {
    // The order of the members matters: the paths below are built from this one, and it is
    // destroyed last.
    test::ScratchDir scratch;
    fs::path apps = scratch / "apps";
    fs::path installDir = apps / "kestrova";
    fs::path archive = scratch / "Kestrova-2.0-linux-x86_64.tar.gz";
    // A new pair for each install, so a signature by any other pair doesn't match what the tests
    // pass as trusted.
    test::KeyPair key = test::KeyPair::make();
    Install() {
        fs::create_directories(installDir);
        test::writeFile(installDir / "kestrova", "old");
    }
    // What stands in the apps folder, by name.
    std::vector<std::string> appsFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(apps)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no fixed order. Sorting by bytes puts names with a dot first
        // and capitals before small letters, so ".Kestrova-unpack-…" comes before
        // ".kestrova-update" in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

using test::refusal;

TEST(StageTest, StagesASignedReleaseBesideTheInstall) {
    Install install;
    test::writeArchive(install.archive, test::releaseEntries("2.0"));
    // Not const, because the digest is changed to capitals below. The signature still holds, as
    // the signed text uses the digest in small letters.
    Release release = test::releaseFor(install.archive, "2.0", install.key);
    // The feed may write its digest in capitals.
    release.sha256 = Strings::asciiUpper(release.sha256);
    // A plain file at the very path the new version is staged to, so it has to be removed and not
    // just unpacked into.
    test::writeFile(install.apps / ".kestrova-update", "a leftover of an earlier try");

    const fs::path staged = verifyAndStage(install.archive, release, install.installDir, "kestrova",
                                           install.key.trust());

    EXPECT_EQ(staged, install.apps / ".kestrova-update");
    EXPECT_EQ(install.appsFolder(), (std::vector<std::string>{".kestrova-update", "kestrova"}));
    EXPECT_EQ(test::readFile(staged / "share/data.txt"), "the new version's data\n");
    // The link has to arrive as a link with its relative target, not as a copy of the file it
    // points to.
    EXPECT_EQ(fs::read_symlink(staged / "share/link"), "data.txt");
    // Without the owner's execute bit the new version could be staged but not started.
    EXPECT_TRUE((fs::status(staged / "kestrova").permissions() & fs::perms::owner_exec) !=
                fs::perms::none);
    // Staging alone doesn't touch the installed program; the swap is a later step.
    EXPECT_EQ(test::readFile(install.installDir / "kestrova"), "old");
    EXPECT_FALSE(fs::exists(install.archive));
}

// An update killed while unpacking leaves its private folder; the next update removes it,
// but not a folder of that name that is young (an unpack under way), a link, or a file.
TEST(StageTest, AKilledUnpackIsClearedByTheNextUpdate) {
    Install install;
    const fs::path stale = install.apps / ".Kestrova-unpack-Ab12Cd";
    const fs::path young = install.apps / ".Kestrova-unpack-Ef34Gh";
    const fs::path elsewhere = install.scratch / "elsewhere";
    fs::create_directories(stale / "kestrova-2.0/bin");
    test::writeFile(stale / "kestrova-2.0/bin/kestrova", "half");
    fs::create_directories(young);
    fs::create_directories(elsewhere);
    test::writeFile(elsewhere / "keep", "mine");
    // Taken from the file clock, whose zero point may differ from the system clock's.
    const auto twoHoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // Set after the folder is filled, because adding an entry to a folder renews its time and
    // would make it look young again.
    fs::last_write_time(stale, twoHoursAgo);
    // The link leads to a folder with a file in it, so a cleanup that followed it would delete
    // "keep".
    fs::create_directory_symlink(elsewhere, install.apps / ".Kestrova-unpack-Li5kXy");
    test::writeFile(install.apps / ".Kestrova-unpack-Fi6eZz", "a file");
    // Made as old as the stale folder, so only its being a file can be what spares it.
    fs::last_write_time(install.apps / ".Kestrova-unpack-Fi6eZz", twoHoursAgo);
    test::writeArchive(install.archive, test::releaseEntries("2.0"));
    const Release release = test::releaseFor(install.archive, "2.0", install.key);

    verifyAndStage(install.archive, release, install.installDir, "kestrova", install.key.trust());

    // Of the four names the stale folder alone is gone, and the new version is staged as usual.
    EXPECT_EQ(
        install.appsFolder(),
        (std::vector<std::string>{".Kestrova-unpack-Ef34Gh", ".Kestrova-unpack-Fi6eZz",
                                  ".Kestrova-unpack-Li5kXy", ".kestrova-update", "kestrova"}));
    EXPECT_EQ(test::readFile(elsewhere / "keep"), "mine");
}

TEST(StageTest, RefusesTamperedReleasesAndLeavesNothing) {
    const std::string checksum =
        "The download didn't match the published checksum, so it wasn't installed.";
    // The trailing underscore is needed because `unsigned` is a keyword.
    const std::string unsigned_ =
        "The update isn't signed by Kestrova's maker, so it wasn't installed.";
    const std::string notKestrova = "The update doesn't contain Kestrova.";
    const std::string refusedEntry =
        "The update holds a file Kestrova won't unpack, so it wasn't installed.";
    // Has to be the top folder that `releaseEntries` uses. Otherwise the added entries would be
    // refused as a second root and not for the reason each case is about.
    const std::string root = "Kestrova-2.0-linux-x86_64";
    // Puts the extra entries behind a complete release, so the archive would be accepted but for
    // them.
    auto with = [&](std::vector<Entry> extra) {
        std::vector<Entry> entries = test::releaseEntries("2.0");
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        // Runs once the archive and its record are made. It may be empty, and then the archive
        // goes in just as it was signed.
        std::function<void(const fs::path& archive, Release&, const test::KeyPair&)> tamper;
        std::string sentence;
    };
    // The first four cases break the link between archive, record and key. In the others nothing
    // is tampered with, so checksum and signature hold and the contents alone must lead to the
    // refusal.
    const std::vector<Case> cases = {
        {"one flipped byte", test::releaseEntries("2.0"),
         [](const fs::path& archive, Release&, const test::KeyPair&) {
             // Opened for reading and writing without truncation, so the rest of the archive stays
             // as it was.
             std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
             file.seekg(100);
             const char byte = char(file.get());
             // Reading has moved the position to 101, and a file stream needs a seek between
             // reading and writing anyway. Flipping the lowest bit always changes the byte and
             // keeps the size the same.
             file.seekp(100);
             file.put(char(byte ^ 1));
         },
         checksum},
        {"signed with another key", test::releaseEntries("2.0"),
         [](const fs::path& archive, Release& release, const test::KeyPair&) {
             // The whole record is made anew with a strange pair: the digest is right, but the
             // trusted key is still the install's own.
             release = test::releaseFor(archive, "2.0", test::KeyPair::make());
         },
         unsigned_},
        {"signature for another version", test::releaseEntries("2.0"),
         [](const fs::path& archive, Release& release, const test::KeyPair& key) {
             // The archive and the key are right, but the signature covers "2.1" while the record
             // says "2.0". A signature can't be carried over to another version.
             release.signature = test::releaseFor(archive, "2.1", key).signature;
         },
         unsigned_},
        {"no signature", test::releaseEntries("2.0"),
         [](const fs::path&, Release& release, const test::KeyPair&) { release.signature = ""; },
         unsigned_},
        {"another program's id", test::releaseEntries("2.0", "org.other.app"), {}, notKestrova},
        {"another version inside",
         test::releaseEntries("1.9"),
         {},
         "The update holds another version than the one offered, so it wasn't installed."},
        {"no program",
         {{root, Entry::Kind::folder, "", 0755},
          {root + "/release.json", Entry::Kind::file,
           R"({"id": "com.norvane.kestrova", "version": "2.0"})", 0644}},
         {},
         notKestrova},
        {"a ../ entry",
         with({{root + "/../../escaped", Entry::Kind::file, "x", 0644}}),
         {},
         refusedEntry},
        {"an absolute entry",
         with({{"/tmp/kestrova-absolute-entry", Entry::Kind::file, "x", 0644}}),
         {},
         refusedEntry},
        {"a second root", with({{"other/file", Entry::Kind::file, "x", 0644}}), {}, refusedEntry},
        {"a link out of the folder",
         with({{root + "/share/out", Entry::Kind::symlink, "../../..", 0777}}),
         {},
         refusedEntry},
        {"an absolute link",
         with({{root + "/passwd", Entry::Kind::symlink, "/etc/passwd", 0777}}),
         {},
         refusedEntry},
        {"a hard link out of the folder",
         with({{root + "/hard", Entry::Kind::hardlink, "/etc/passwd", 0644}}),
         {},
         refusedEntry},
        {"a device", with({{root + "/null", Entry::Kind::device, "", 0666}}), {}, refusedEntry},
        {"a pipe", with({{root + "/pipe", Entry::Kind::fifo, "", 0644}}), {}, refusedEntry},
        {"a set-id program",
         with({{root + "/suid", Entry::Kind::file, "x", 04755}}),
         {},
         refusedEntry},
    };
    for (const Case& c : cases) {
        // A fresh install for each case, so what one leaves behind can't hide or cause a failure
        // in the next.
        Install install;
        test::writeArchive(install.archive, c.entries);
        Release release = test::releaseFor(install.archive, "2.0", install.key);
        if (c.tamper) {
            c.tamper(install.archive, release, install.key);
        }
        EXPECT_EQ(refusal([&] {
                      verifyAndStage(install.archive, release, install.installDir, "kestrova",
                                     install.key.trust());
                  }),
                  c.sentence)
            << c.what;
        // Nothing but the install may remain: no staged folder and no private unpack folder
        // either.
        EXPECT_EQ(install.appsFolder(), std::vector<std::string>{"kestrova"}) << c.what;
        EXPECT_EQ(test::readFile(install.installDir / "kestrova"), "old") << c.what;
        EXPECT_FALSE(fs::exists(install.archive)) << c.what;
        // The "../" entry climbs two levels from its root folder. Depending on where unpacking
        // starts, it would land in the apps folder, which the listing above covers, or one level
        // higher, which this covers.
        EXPECT_FALSE(fs::exists(install.scratch / "escaped")) << c.what;
    }
    // The absolute path is the same for all cases and lies outside the scratch folders, so one
    // look at the end is enough.
    EXPECT_FALSE(fs::exists("/tmp/kestrova-absolute-entry"));
}

TEST(StageTest, AnInstallThatCannotBeWrittenSaysSoAndChangesNothing) {
    // Root writes anywhere; a read-only mount stands in for a folder it may not change.
    Install install;
    test::writeArchive(install.archive, test::releaseEntries("2.0"));
    const Release release = test::releaseFor(install.archive, "2.0", install.key);
    fs::path readOnly = install.apps;
    // Permission bits don't stop root, so taking away the write bit would prove nothing for it.
    if (::geteuid() == 0) {
        readOnly = "/proc/sys";
        // Where even this folder can be written, the refusal can't be brought about and the test
        // is skipped.
        if (::access(readOnly.c_str(), W_OK) == 0) {
            GTEST_SKIP() << "no folder here is closed to this user";
        }
    } else {
        // Reading and entering stay allowed. Without the write bit no entry can be created in the
        // folder, which is what staging beside the install needs.
        fs::permissions(install.apps, fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_EQ(refusal([&] {
                  verifyAndStage(install.archive, release, readOnly / "kestrova", "kestrova",
                                 install.key.trust());
              }),
              "Kestrova can't replace itself in " + readOnly.string() +
                  ". Move Kestrova to Applications, or run the installer again.");
    // The write bit has to come back before the scratch folder is cleaned up, or its contents
    // couldn't be deleted.
    fs::permissions(install.apps, fs::perms::owner_all);
    EXPECT_EQ(install.appsFolder(), std::vector<std::string>{"kestrova"});
    // The archive lies outside the closed folder, so it can be removed even when the update is
    // refused this way.
    EXPECT_FALSE(fs::exists(install.archive));
}

} // namespace
} // namespace kestrova::updater
