/*
 * Downloads from a local HTTPS server through downloadFile and checks the bytes left on disk, the
 * ranges the server logged, the error sentences and the byte count. One 300,000 byte blob and one
 * server are made for the whole suite, while each test gets its own scratch folder, partial file
 * and counter. The first part of a URL path picks how the server answers, such as in ranges,
 * whole, cut short or slowly. Most checks follow one path: prepare or leave out a partial file,
 * download, then compare the file with the blob. The last test exercises ByteCounter by itself.
 */
#include "aivideo/ModelDownloader.h"
#include "HttpsServer.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "updater/Stage.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace kestrova::VideoModel {
namespace {

namespace fs = std::filesystem;

class ModelDownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::ScratchDir;
        // The fixed seed gives the same bytes on each run, and random content makes a range
        // written at the wrong offset show up in a comparison.
        std::mt19937 random(11);
        s_blob.resize(300'000);
        for (char& byte : s_blob) {
            byte = char(random());
        }
        // All three names hold the same bytes, so s_blob and the digest of "blob" are valid
        // expectations for each of them.
        for (const char* name : {"blob", "cut-blob", "slow-blob"}) {
            test::writeFile(*s_folder / name, s_blob);
        }
        s_server = new test::HttpsServer(s_folder->path());
        s_digest = updater::fileSha256(*s_folder / "blob");
    }
    static void TearDownTestSuite() {
        // The server goes first because it serves files out of the folder.
        delete s_server;
        delete s_folder;
    }
    // The sentence a download gives, or "" when it succeeded.
    std::string downloading(const std::string& path, const FileTarget& target = {},
                            std::stop_token stop = {}) {
        // Only a KestrovaError becomes text; an exception of another type leaves this helper and
        // fails the test.
        try {
            downloadFile(s_server->url(path), m_file, target, m_counter, stop,
                         {"Kestrova", s_server->caFile()});
            return "";
        } catch (const KestrovaError& error) {
            return error.message();
        }
    }
    std::int64_t reported() {
        // The counter holds back reports that follow too soon, so without the flush m_total could
        // lag behind what was added.
        m_counter.flush();
        return m_total;
    }

    test::ScratchDir m_scratch;
    fs::path m_file = m_scratch / "model.safetensors.part";
    // Declared before m_counter, whose callback writes to it. The -1 tells "never reported" from a
    // reported total of 0.
    std::int64_t m_total = -1;
    ByteCounter m_counter{0, [this](std::int64_t total) { m_total = total; }};
    static inline test::ScratchDir* s_folder = nullptr;
    static inline test::HttpsServer* s_server = nullptr;
    static inline std::string s_blob;
    static inline std::string s_digest;
};

TEST_F(ModelDownloaderTest, ResumesWithAPartialAnswerAndChecksTheDigest) {
    test::writeFile(m_file, s_blob.substr(0, 1000));
    // The digest is that of the whole blob, so it can match only if the 1000 bytes already on disk
    // count along with the 299,000 that arrive.
    EXPECT_EQ(downloading("/files/blob", {0, s_digest}), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
    EXPECT_EQ(s_server->requests().back(), "/files/blob bytes=1000-");
    EXPECT_EQ(reported(), std::int64_t(s_blob.size()) - 1000); // only what arrived

    // Complete already: no request at all.
    const std::size_t asked = s_server->requests().size();
    EXPECT_EQ(downloading("/files/blob", {std::int64_t(s_blob.size()), s_digest}), "");
    EXPECT_EQ(s_server->requests().size(), asked);
}

TEST_F(ModelDownloaderTest, AWholeAnswerStartsAgainAndTakesTheCountBack) {
    // These bytes are not the blob's, so appending to them or keeping them would fail the content
    // check below.
    test::writeFile(m_file, std::string(5000, 'x'));
    EXPECT_EQ(downloading("/norange/blob"), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
    // The 5000 discarded bytes are subtracted again: 300,000 - 5000 = 295,000. A caller that began
    // its total at 5000 thus ends at 300,000.
    EXPECT_EQ(reported(), std::int64_t(s_blob.size()) - 5000);
}

TEST_F(ModelDownloaderTest, RefusesAnswersThatDoNotFitTheFile) {
    struct Case {
        const char* path;
        std::string start; // the partial file
        std::string sentence;
    };
    const Case cases[] = {
        // Complete but of unknown size: the server has nothing beyond its end.
        {"/files/blob", s_blob, "The model download got out of step. Press Download again."},
        {"/badrange/blob", s_blob.substr(0, 1000),
         "The model download got out of step. Press Download again."},
        {"/status/404", "",
         "The model server answered 404. Check the internet connection and "
         "try again."},
        {"/tohttp/blob", "",
         "The model server's address isn't secure (https), so Kestrova won't download from it."},
    };
    for (const Case& c : cases) {
        // Every case shares m_file, so each one first overwrites what the case before it left.
        test::writeFile(m_file, c.start);
        EXPECT_EQ(downloading(c.path), c.sentence) << c.path;
        EXPECT_EQ(test::readFile(m_file), c.start) << c.path; // kept for the next try
    }
}

TEST_F(ModelDownloaderTest, ADamagedFileIsEmptied) {
    EXPECT_EQ(downloading("/files/blob", {0, std::string(64, '0')}),
              "A downloaded model file was damaged and has been discarded. Press Download to "
              "fetch it again.");
    // The file stays but holds nothing, so the next try begins at byte 0 and doesn't resume after
    // damaged data.
    EXPECT_EQ(fs::file_size(m_file), 0u);
    // A complete file with the wrong digest is not taken as done either.
    test::writeFile(m_file, std::string(s_blob.size(), 'x'));
    // The length equals the target's size, so only the digest can tell this file from a finished
    // one.
    EXPECT_NE(downloading("/files/blob", {std::int64_t(s_blob.size()), s_digest}), "");
    EXPECT_EQ(fs::file_size(m_file), 0u);
}

TEST_F(ModelDownloaderTest, ADroppedConnectionKeepsWhatArrived) {
    const std::string sentence = downloading("/cut/cut-blob");
    // The reason in the parentheses comes from the failed connection, so only the fixed text
    // around it is compared.
    EXPECT_TRUE(sentence.starts_with("The download stopped (")) << sentence;
    EXPECT_TRUE(sentence.ends_with("). Press Download to continue where it left off."));
    const std::string kept = test::readFile(m_file);
    // With nothing kept, the prefix check and the resumed range below would prove nothing.
    ASSERT_GT(kept.size(), 0u);
    EXPECT_EQ(kept, s_blob.substr(0, kept.size()));

    EXPECT_EQ(downloading("/cut/cut-blob"), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
    EXPECT_EQ(s_server->requests().back(),
              "/cut/cut-blob bytes=" + std::to_string(kept.size()) + "-");
}

TEST_F(ModelDownloaderTest, CancelledThenResumed) {
    std::stop_source stop;
    std::thread watcher([&] {
        // The existence test comes first because file_size throws for a missing file, and the
        // download may not have created it yet.
        test::waitFor([&] { return fs::exists(m_file) && fs::file_size(m_file) >= 50'000; });
        stop.request_stop();
    });
    // Called directly, not through downloading(), because the exception's type is what matters
    // here.
    EXPECT_THROW(downloadFile(s_server->url("/slow/slow-blob"), m_file, {}, m_counter,
                              stop.get_token(), {"Kestrova", s_server->caFile()}),
                 Cancelled);
    // Joined before the test goes on, since destroying a std::thread that is still joinable ends
    // the program.
    watcher.join();
    const std::size_t stopped = fs::file_size(m_file);
    EXPECT_GE(stopped, 50'000u);
    EXPECT_LT(stopped, s_blob.size());

    EXPECT_EQ(downloading("/slow/slow-blob", {std::int64_t(s_blob.size()), s_digest}), "");
    EXPECT_EQ(test::readFile(m_file), s_blob);
    EXPECT_EQ(s_server->requests().back(),
              "/slow/slow-blob bytes=" + std::to_string(stopped) + "-");
    // One counter spans both attempts, so the bytes before the stop and those after it add up to
    // the whole blob, with none counted twice.
    EXPECT_EQ(reported(), std::int64_t(s_blob.size()));
}

TEST(ByteCounter, ReportsTheFirstAdditionAtOnceThenAtMostFiveTimesASecond) {
    std::vector<std::int64_t> reports;
    ByteCounter counter(0, [&](std::int64_t total) { reports.push_back(total); });
    const auto start = std::chrono::steady_clock::now();
    // Sixty additions of 10 give 600 over at least 0.6 s. The limit below uses the measured time
    // because sleeps may run long; at exactly 0.6 s it allows 4 reports.
    for (int i = 1; i <= 60; ++i) {
        counter.add(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 10);
    // The first at once, then one per 0.2 s at most.
    EXPECT_LE(double(reports.size()), 1 + took / 0.2);
    EXPECT_GE(reports.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // A negative amount lowers the total, 600 - 100 = 500, and the flush delivers it even if the
    // last report was less than 0.2 s ago.
    counter.add(-100);
    counter.flush();
    EXPECT_EQ(reports.back(), 500);
}

} // namespace
} // namespace kestrova::VideoModel
