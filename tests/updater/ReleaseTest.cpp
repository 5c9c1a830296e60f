/*
 * Checks the update feed's rules on literal values alone: which of two versions is newer, how a
 * JSON record becomes a release or an error sentence, and which text gets signed. The tests share
 * no state and touch no files or network. Most work through a table, and each failure prints the
 * input it came from.
 */
#include "updater/Release.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

namespace kestrova::updater {
namespace {

TEST(VersionTest, ComparesDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    // Pieces are compared as numbers from the left: in "1.10" against "1.9" the ones are equal and
    // 10 beats 9, though as text it would sort first. A missing piece counts as 0, so "1.2" and
    // "1.2.0" are equal and neither is newer. The pair ending in 807 and 806 needs exact 64-bit
    // integers, since as doubles both would be the same.
    const Case cases[] = {
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.2.1", "1.2", true},
        {"2.0-beta", "2.0", false}, // "0-beta" reads as 0
        {"2.0", "1.99.99", true},
        {"1..2", "1.2", false}, // empty pieces are dropped
        {"", "0", false},
        {"0.0.1", "", true},
        {"a.5", "0.5", false}, // a letter reads as 0
        {"+3", "2", true},
        {"-1", "0", false},
        {"0", "-1", true},
        {"+-1", "0", false}, // no number: 0
        {"-", "0", false},
        {"99999999999999999999", "1", false}, // beyond 64 bits: 0
        {"9223372036854775807", "9223372036854775806", true},
        {" 2", "1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
    }
}

TEST(ReleaseTest, DecodesTheFeedRecord) {
    // The size is 2 to the power of 32, the largest one accepted and one more than 32 bits can
    // hold. The unknown field "extra" is ignored.
    const Release full = decodeRelease(
        R"({"version": "2.4.1", "url": "https://x/k.tar.gz", "sha256": "AB", "signature": "c2ln",
            "size": 4294967296, "notes": "Faster.", "minimumSystem": "5.10", "extra": 1})");
    EXPECT_EQ(full, (Release{"2.4.1", "https://x/k.tar.gz", "AB", "c2ln", "Faster.", "5.10",
                             4294967296}));
    const Release bare = decodeRelease(
        R"({"version": "2", "url": "u", "sha256": "s", "signature": "g", "size": 1,
            "notes": null})");
    // A null and a missing field both leave an optional text unset.
    EXPECT_EQ(bare.notes, std::nullopt);
    EXPECT_EQ(bare.minimumSystem, std::nullopt);
}

TEST(ReleaseTest, RefusesBrokenRecordsWithASentence) {
    struct Case {
        const char* body;
        const char* sentence;
    };
    // The records without a digest or a signature have no size either, yet the sentence names the
    // text field, so those are checked before the size.
    const Case cases[] = {
        {"[1]", "The update feed isn't a JSON object."},
        {"not json", "The update feed isn't a JSON object."},
        {R"({"version": "2", "url": "u", "signature": "g"})", "The update feed has no \"sha256\"."},
        {R"({"version": "2", "url": "u", "sha256": "s"})", "The update feed has no \"signature\"."},
        {R"({"version": 2, "url": "u", "sha256": "s", "signature": "g", "size": 1})",
         "The update feed's \"version\" isn't a text."},
        {R"({"version": "2", "url": "u", "sha256": "s", "signature": "g", "size": 1, "notes": 3})",
         "The update feed's \"notes\" isn't a text."},
        {R"({"version": "2", "url": "u", "sha256": "s", "signature": "g"})",
         "The update feed has no \"size\"."},
    };
    const std::string outOfRange =
        "The update feed's \"size\" isn't a number of bytes from 1 to 4294967296.";
    // 4294967297 is one above the limit, and 18446744073709551615 would turn into -1 if squeezed
    // into a signed 64-bit number. A null is refused here, unlike for the optional notes, and with
    // another sentence than a missing size.
    for (const char* size :
         {"0", "-5", "4294967297", "18446744073709551615", "1.5", "\"10\"", "null"}) {
        const std::string body =
            std::string(
                R"({"version": "2", "url": "u", "sha256": "s", "signature": "g", "size": )") +
            size + "}";
        try {
            decodeRelease(body);
            // Reached only if the record was accepted, which is the failure here.
            ADD_FAILURE() << body;
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), outOfRange) << body;
        }
    }
    for (const Case& c : cases) {
        try {
            decodeRelease(c.body);
            ADD_FAILURE() << c.body;
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.sentence) << c.body;
        }
    }
}

TEST(ReleaseTest, SignsIdVersionAndTheLowerCaseDigest) {
    // Each of the three parts ends with a newline, the last one included. Only the digest is
    // lowered, so a feed that writes it in capitals still gives the same signed bytes.
    EXPECT_EQ(signedText("com.x", "2.0", "ABcd"), "com.x\n2.0\nabcd\n");
}

} // namespace
} // namespace kestrova::updater
