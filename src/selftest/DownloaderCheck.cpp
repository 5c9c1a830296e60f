// The resumable downloader's check: a download stopped part-way and resumed into the same
// file must equal the same file downloaded in one piece.
#include "SelfTest.h"

#include "aivideo/ModelDownloader.h"
#include "aivideo/VideoModelFolder.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Settings.h"

#include <fstream>
#include <thread>

#ifndef KESTROVA_SELFTEST_DOWNLOAD
// An address given by the build is kept; this definition only fills in when there is none.
#define KESTROVA_SELFTEST_DOWNLOAD ""
#endif

namespace kestrova::SelfTest {

namespace fs = std::filesystem;

namespace {

// Whether two files hold the same bytes, read a piece at a time. Throws KestrovaError when
// either cannot be read.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    if (!left || !right) {
        throw KestrovaError("Couldn't read the downloaded files.");
    }
    std::vector<char> one(1 << 16);
    std::vector<char> two(1 << 16);
    while (true) {
        left.read(one.data(), std::streamsize(one.size()));
        right.read(two.data(), std::streamsize(two.size()));
        // Lengths are compared first, so only bytes really read are looked at and not leftovers of
        // an earlier piece. Files of 70,000 and 65,536 bytes match in the first piece, then differ
        // at 4,464 against 0.
        if (left.gcount() != right.gcount() ||
            !std::equal(one.begin(), one.begin() + left.gcount(), two.begin())) {
            return false;
        }
        // Nothing more on either side means equal only if both reached their end; a read error
        // also gives 0 bytes and counts as different.
        if (left.gcount() == 0) {
            return left.eof() && right.eof();
        }
    }
}

} // namespace

std::string testDownloadURL() {
    // A non-empty setting wins over the address built in; an empty one counts as not set.
    const std::optional<std::string> set = Settings::stringValue(Settings::kSelfTestDownloadURL);
    return set && !set->empty() ? *set : std::string(KESTROVA_SELFTEST_DOWNLOAD);
}

std::optional<fs::path> testDownloadCA() {
    const std::optional<std::string> set = Settings::stringValue(Settings::kSelfTestDownloadCA);
    if (!set || set->empty()) {
        return std::nullopt;
    }
    return fs::path(*set);
}

Files downloaderCheck(const DownloadCheck& check) {
    const fs::path partial = Output::tempFolder() / ("kestrova-dl-" + Output::newUUID() + ".part");
    VideoModel::ByteCounter counter(0, [](std::int64_t) {});
    std::stop_source stop;
    {
        // The first download runs until it is stopped; its outcome is not looked at.
        std::jthread first([&] {
            // An exception leaving a thread's function would end the whole program, so all the
            // expected ones stop here, including the Cancelled that the stop brings about.
            try {
                VideoModel::downloadFile(check.url, partial, {}, counter, stop.get_token(),
                                         check.connection);
            } catch (const Cancelled&) {
            } catch (const std::exception&) {
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + check.deadline;
        // A file that doesn't exist yet counts as 0 bytes. The deadline keeps a dead connection
        // from holding the check here for good.
        while (VideoModel::size(partial).value_or(0) < check.stopAt &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The thread is joined as the block closes, so nothing is writing to the file when its
        // size is read next.
        stop.request_stop();
    }
    const std::int64_t stopped = VideoModel::size(partial).value_or(0);
    std::error_code ignored;
    try {
        // The same path is passed again, so the download can go on from the bytes on disk. The
        // empty token means this run can't be stopped.
        VideoModel::downloadFile(check.url, partial, {}, counter, {}, check.connection);
    } catch (...) {
        fs::remove(partial, ignored);
        throw;
    }
    const fs::path whole = Output::temp("download");
    bool same = false;
    try {
        updater::download(check.url, whole, check.connection, 0, {}, {});
        same = sameBytes(whole, partial);
    } catch (...) {
        fs::remove(whole, ignored);
        fs::remove(partial, ignored);
        throw;
    }
    const std::int64_t resumed = VideoModel::size(partial).value_or(0);
    log("    stopped at " + std::to_string(stopped) + " bytes, resumed to " +
        std::to_string(resumed) + "; same as a full download: " + (same ? "true" : "false"));
    fs::remove(whole, ignored);
    fs::remove(partial, ignored);
    // Equal bytes alone don't prove a resume. If the first run had already fetched everything,
    // `resumed` would equal `stopped`, and that fails too. Both files are removed before the
    // throw.
    if (stopped <= 0 || !same || resumed <= stopped) {
        throw KestrovaError("resuming a download failed");
    }
    return {};
}

std::vector<Step> modelSteps(const Context& context) {
    std::vector<Step> steps{{"aivideo", [context] { return aiVideoCheck(context); }}};
    // The address is checked now, so the step isn't listed without one; the step reads it again
    // when it runs.
    if (testDownloadURL().empty()) {
        log("downloader: left out (no test download is set)");
        return steps;
    }
    steps.push_back(
        {"downloader", [] {
             return downloaderCheck(
                 {.url = testDownloadURL(), .connection = {"Kestrova-SelfTest", testDownloadCA()}});
         }});
    return steps;
}

} // namespace kestrova::SelfTest
