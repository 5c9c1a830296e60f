/*
 * Runs downloaderCheck against a local https server in two cases: a large file that is stopped and
 * resumed, and a small one that is complete before the stop. The server's request log shows
 * whether the resume happened, and a listing of the temporary folder is compared before and after
 * each outcome, success or error.
 */
#include "HttpsServer.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "selftest/SelfTest.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrova::SelfTest {
namespace {

namespace fs = std::filesystem;

// What the check left in the temporary folder.
std::vector<fs::path> leftovers() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(Output::tempFolder())) {
        files.push_back(entry.path());
    }
    return files;
}

TEST(DownloaderCheck, StopsResumesAndComparesWithoutLeavingFiles) {
    test::ScratchDir served;
    // The fixed seed makes the served bytes the same on every run.
    std::mt19937 random(5);
    std::string blob(300'000, '\0');
    for (char& byte : blob) {
        byte = char(random());
    }
    test::writeFile(served / "big", blob);
    test::writeFile(served / "small", blob.substr(0, 1000));
    test::HttpsServer server(served.path());
    const updater::Connection trusted{"Kestrova-SelfTest", server.caFile()};
    // Taken just before the check runs, so files already there do not count against it.
    const auto before = leftovers();

    EXPECT_EQ(downloaderCheck({.url = server.url("/slow/big"),
                               .connection = trusted,
                               .stopAt = 50'000,
                               .deadline = std::chrono::seconds(20)}),
              Files{});
    const auto requests = server.requests();
    // Stops the test here on a shorter log, because the next line indexes size() - 2.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_TRUE(requests[requests.size() - 2].starts_with("/slow/big bytes=")); // resumed
    EXPECT_EQ(leftovers(), before);

    // A file that arrives whole before the stop: the resumed request asks beyond its end.
    try {
        // The file has 1,000 bytes, so the stop at 50,000 is never reached.
        downloaderCheck({.url = server.url("/files/small"),
                         .connection = trusted,
                         .stopAt = 50'000,
                         .deadline = std::chrono::milliseconds(500)});
        ADD_FAILURE() << "passed";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "The model download got out of step. Press Download again.");
    }
    EXPECT_EQ(leftovers(), before);
}

} // namespace
} // namespace kestrova::SelfTest
