#pragma once
// The updater's network half on libcurl: https only, redirects included; idle time-outs
// (the connection gives up when no byte arrives for a while), never a limit on the whole
// transfer. Any thread; each call blocks until done.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>

namespace kestrova::updater {

struct Connection {
    std::string userAgent;
    // Certificates to trust instead of the system's; only tests set it.
    std::optional<std::filesystem::path> caFile;
};

// The body of the feed at `url` (at most 1 MiB, 20 s idle time-out). Throws KestrovaError
// "The update server didn't answer." for any status but 200 (or an address that is not
// https), another sentence when the server cannot be reached, Cancelled when `stop` is
// requested.
std::string fetchFeed(const std::string& url, const Connection& connection, std::stop_token stop);

// How a download speaks and what it does where its callers differ.
struct DownloadRules {
    // Requests made in all when a transfer breaks off after some bytes (1: never resumed
    // within the call).
    int attempts = 4;
    // A 416 for a partial file: true starts the file again from nothing, false fails with
    // `outOfStep`.
    bool restartPastEnd = true;
    // A 206 whose Content-Range does not start where the file ends (and a 416, above).
    std::string outOfStep;
    // Any other status, or 0 for an address (or a redirect) that is not https.
    std::function<std::string(long status)> refused;
    // The file could not be opened or written.
    std::function<std::string(const std::error_code&)> saveFailed;
    // The transfer broke off (the library's description of why).
    std::function<std::string(const std::string& detail)> stopped;
    // The finished file's digest differs; the file is then cut back to nothing.
    std::string damaged;
};

// What the finished file must be.
struct Expected {
    std::int64_t size = 0; // the full size; 0 or less: unknown
    std::string sha256;    // lower-case hex; empty: not checked
};

// Downloads `url` into `file` (60 s idle time-out), appending to what is already there: a
// file that already holds `expected.size` bytes is not fetched, and an answer that would take
// the file past that size is refused with `rules.damaged` and the file cut back to nothing; a 206
// answer counts only when its Content-Range starts where the file ends; a 200 answer starts the
// file again from nothing (a file that cannot be cut back is a failure). At the end the file's
// digest is compared with `expected.sha256`. `progress` gets the bytes in the file and the full
// size when known (else 0). Throws KestrovaError with the rules' sentences, Cancelled when
// `stop` is requested; what was written stays for the next call.
void download(const std::string& url, const std::filesystem::path& file,
              const Connection& connection, const DownloadRules& rules, const Expected& expected,
              const std::function<void(std::int64_t have, std::int64_t total)>& progress,
              std::stop_token stop);

// The updater's download: the rules above with its sentences ("Download failed." for
// another status or an address that is not https), a 416 starting the file again, a broken
// transfer resumed a few times, nothing written past `size` (0 or less: unknown). `progress`
// gets the fraction done when the size is known.
void download(const std::string& url, const std::filesystem::path& file,
              const Connection& connection, std::int64_t size,
              const std::function<void(double)>& progress, std::stop_token stop);

} // namespace kestrova::updater
