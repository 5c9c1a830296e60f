/*
 * Exercises download() and fetchFeed() over real https against one local server, which the suite
 * starts once and its tests share. Tests name a server path whose prefix picks the server's
 * behaviour (whole, ranged, cut off, redirected), and downloading() turns the outcome into a
 * sentence that can be compared. Each test writes to its own scratch file, so a partial download
 * exists only where the test put one. The server's request log then shows which byte range was
 * asked for.
 */
#include "updater/Transfer.h"
#include "TestSupport.h"
#include "UpdateFixtures.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;

class TransferTest : public ::testing::Test {
protected:
    // The fixed seed 7 gives the same 300,000 bytes on every run. The folder is made before the
    // server, which is handed its path.
    static void SetUpTestSuite() {
        s_folder = new test::ScratchDir;
        std::mt19937 random(7);
        s_blob.resize(300'000);
        for (char& byte : s_blob) {
            byte = char(random());
        }
        test::writeFile(*s_folder / "blob", s_blob);
        s_server = new test::HttpsServer(s_folder->path());
    }
    // The server goes first because it was given the folder's path to serve from.
    static void TearDownTestSuite() {
        delete s_server;
        delete s_folder;
    }
    static Connection connection() { return {"Kestrova-Updater/1.0", s_server->caFile()}; }
    static std::string url(const std::string& path) { return s_server->url(path); }
    // The sentence a download gives, or "" when it succeeded.
    std::string downloading(const std::string& path, std::vector<double>* fractions = nullptr,
                            std::int64_t size = 0) {
        // A KestrovaError becomes its message, so one EXPECT_EQ covers success and failure; other
        // exceptions reach gtest. A `size` of 0 sets no limit: the 300,000-byte blob passes with
        // it.
        try {
            download(url(path), m_file, connection(), size,
                     [fractions](double fraction) {
                         if (fractions) {
                             fractions->push_back(fraction);
                         }
                     },
                     {});
            return "";
        } catch (const KestrovaError& error) {
            return error.message();
        }
    }
    // A logged line is the path, a space and the range, such as "/cut/blob bytes=150000-".
    // Matching the path with its space at position 0 keeps a longer path with the same start from
    // being counted.
    static std::size_t requestsFor(const std::string& path) {
        const auto lines = s_server->requests();
        return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(path + " ", 0) == 0;
        }));
    }

    test::ScratchDir m_scratch;
    fs::path m_file = m_scratch / "download.part";
    static inline test::ScratchDir* s_folder = nullptr;
    static inline test::HttpsServer* s_server = nullptr;
    static inline std::string s_blob;
};

TEST_F(TransferTest, DownloadsTheWholeFileWithProgress) {
    std::vector<double> fractions;
    EXPECT_EQ(downloading("/files/blob", &fractions), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST_F(TransferTest, GoesOnWhereAPartialFileEnds) {
    test::writeFile(m_file, s_blob.substr(0, 1000));
    std::vector<double> fractions;
    EXPECT_EQ(downloading("/files/blob", &fractions), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
    EXPECT_EQ(s_server->requests().back(), "/files/blob bytes=1000-");
    // Progress counts the bytes already on disk: 1000 of 300,000 is about 0.0033, so the first
    // fraction may not be lower. The 1e-9 allows for rounding.
    EXPECT_GE(fractions.front(), 1000.0 / double(s_blob.size()) - 1e-9);
}

TEST_F(TransferTest, AWholeAnswerStartsThePartialFileAgain) {
    // These bytes are not the blob's start, so anything left of them after the full answer would
    // break the comparison below.
    test::writeFile(m_file, std::string(5000, 'x'));
    EXPECT_EQ(downloading("/norange/blob"), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
}

TEST_F(TransferTest, APartialAnswerMustStartWhereTheFileEnds) {
    test::writeFile(m_file, s_blob.substr(0, 1000));
    EXPECT_EQ(downloading("/badrange/blob"), "Download failed.");
    // The refused answer adds nothing and the 1000 good bytes stay, so a later try could still
    // resume from them.
    EXPECT_EQ(test::readFile(m_file), s_blob.substr(0, 1000));
}

TEST_F(TransferTest, AFileThatCannotBeCutBackIsAFailure) {
    // /dev/null takes writes but cannot be truncated.
    m_file = "/dev/null";
    EXPECT_EQ(downloading("/files/blob"), "Kestrova couldn't save the download.");
}

TEST_F(TransferTest, NothingIsKeptPastThePromisedSize) {
    // Whole, resumed and redirected answers alike stop at the size; what came is discarded.
    for (const std::string path : {"/files/blob", "/norange/blob", "/tohttps/blob"}) {
        test::writeFile(m_file, s_blob.substr(0, 1000));
        // The limit of 200,000 is below the blob's 300,000 bytes. The file ends up empty, so even
        // the 1000 correct bytes written beforehand go.
        EXPECT_EQ(downloading(path, nullptr, 200'000), "Download failed.") << path;
        EXPECT_EQ(fs::file_size(m_file), 0u) << path;
    }
    // The exact size passes.
    EXPECT_EQ(downloading("/files/blob", nullptr, std::int64_t(s_blob.size())), "");
    // The loop left an empty file, so this fetches all 300,000 bytes against a limit of exactly
    // 300,000: reaching the size is allowed, passing it is not.
    EXPECT_EQ(test::readFile(m_file), s_blob);
}

TEST_F(TransferTest, ResumesATransferThatBrokeOff) {
    EXPECT_EQ(downloading("/cut/blob"), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
    // One download() call makes both requests: the first ends after 150,000 bytes and the second
    // asks for the rest from there.
    EXPECT_EQ(requestsFor("/cut/blob"), 2u);
    EXPECT_EQ(s_server->requests().back(), "/cut/blob bytes=150000-");
}

TEST_F(TransferTest, FollowsOnlyHttpsAndRefusesOtherAnswers) {
    EXPECT_EQ(downloading("/tohttps/blob"), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
    // Without this the next tries would start with a complete file in place.
    fs::remove(m_file);
    EXPECT_EQ(downloading("/tohttp/blob"), "Download failed.");
    EXPECT_EQ(downloading("/status/404"), "Download failed.");
    try {
        // downloading() can only address the test server, so the plain http address is passed to
        // download() directly.
        download("http://127.0.0.1:9/blob", m_file, connection(), 0, {}, {});
        ADD_FAILURE() << "plain http downloaded";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "Download failed.");
    }
}

TEST_F(TransferTest, TheFeedComesOnlyFromAServerThatAnswers) {
    test::writeFile(*s_folder / "feed.json", "{}");
    EXPECT_EQ(fetchFeed(url("/files/feed.json"), connection(), {}), "{}");
    struct Case {
        std::string url;
        Connection connection;
        std::string sentence;
    };
    // A 304 has no feed to offer and counts as no answer, just like a 500 or a redirect to http. A
    // failed certificate check gives the other sentence, because no connection came about.
    const Case cases[] = {
        {url("/status/500"), connection(), "The update server didn't answer."},
        {url("/status/304"), connection(), "The update server didn't answer."},
        {url("/tohttp/feed.json"), connection(), "The update server didn't answer."},
        // A certificate the system does not trust.
        {url("/files/feed.json"),
         {"Kestrova-Updater/1.0", std::nullopt},
         "Kestrova couldn't reach the update server."},
    };
    for (const Case& c : cases) {
        try {
            fetchFeed(c.url, c.connection, {});
            // Reached only if the fetch returns; without it a feed wrongly accepted would pass
            // unnoticed.
            ADD_FAILURE() << c.url;
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.sentence) << c.url;
        }
    }
}

} // namespace
} // namespace kestrova::updater
