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

// Downloads `url` into `file` (60 s idle time-out), continuing a partial file already there:
// a 206 answer counts only when its Content-Range starts where the file ends; a 200 answer
// starts the file again from nothing. A transfer that breaks off is resumed a few times.
// `progress` gets the fraction done when the size is known. Throws KestrovaError ("Download
// failed." for another status or an address that is not https), Cancelled when `stop` is
// requested; what was written stays for the next call.
void download(const std::string& url, const std::filesystem::path& file,
              const Connection& connection, const std::function<void(double)>& progress,
              std::stop_token stop);

} // namespace kestrova::updater
