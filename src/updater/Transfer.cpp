/*
 * Fetches the update feed into memory and downloads archives into a file that can be continued
 * after a break. Both go through libcurl handles from makeEasy(), whose callbacks run inside
 * curl_easy_perform() on the calling thread. For a download, a Request carries the state between
 * takeHeader(), writeBody() and the retry loop: the callbacks note why they refused an answer, and
 * the loop reads those notes once curl has returned. The partial file itself is the record of
 * progress, so its size decides where the next request starts.
 */
#include "Transfer.h"

#include "Stage.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Strings.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>

namespace kestrova::updater {

namespace {

constexpr std::size_t kMaxFeedBytes = 1 << 20;
constexpr long kFeedIdleSeconds = 20;
constexpr long kDownloadIdleSeconds = 60;
constexpr int kDownloadAttempts = 4;

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Easy makeEasy(const std::string& url, const Connection& connection, long idleSeconds) {
    // The static makes the global set-up run once, even with several threads arriving together,
    // and a failure is remembered for later calls.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Easy easy(ready ? curl_easy_init() : nullptr, &curl_easy_cleanup);
    if (!easy) {
        throw KestrovaError("Kestrova couldn't start a download.");
    }
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Redirects are followed, so the https rule is set for the first address and for the later
    // ones separately; another scheme ends in CURLE_UNSUPPORTED_PROTOCOL, which callers test for.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, connection.userAgent.c_str());
    // Idle time-outs only: a slow but moving download is never cut off.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // Progress calls are off by default in curl, and without them stopCheck() would not run and a
    // stop request would go unnoticed during a transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (connection.caFile) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, connection.caFile->c_str());
    }
    return easy;
}

long responseCode(CURL* handle) {
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// A non-zero result makes curl abort the transfer. The callers look at the stop token before the
// result code, so this ends as Cancelled and not as a network error.
int stopCheck(void* token, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::stop_token*>(token)->stop_requested() ? 1 : 0;
}

std::size_t collectFeed(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    const std::size_t bytes = size * count;
    // Taking fewer bytes than offered makes curl fail with CURLE_WRITE_ERROR, which fetchFeed()
    // reports as a feed that is too large. The cap is 1 << 20, or 1048576 bytes.
    if (body->size() + bytes > kMaxFeedBytes) {
        return 0;
    }
    body->append(data, bytes);
    return bytes;
}

// One request of a download, appending to the partial file.
struct Request {
    int fd = -1;
    std::int64_t offset = 0; // bytes in the file before this answer's body
    CURL* handle = nullptr;
    std::stop_token stop;
    const DownloadRules* rules = nullptr;
    const std::function<void(std::int64_t, std::int64_t)>* progress = nullptr;
    std::string contentRange;
    bool decided = false;
    std::string refusal;       // a sentence when the answer was refused
    std::error_code saveError; // when the file could not be written
    // Body bytes written by this request; offset + received is the file's length.
    std::int64_t received = 0;
    std::int64_t limit = 0; // the full size promised, when known: no byte is written past it
    bool overLimit = false;
};

// The first byte of "bytes <first>-<last>/<total>", when the text has that form.
std::optional<std::int64_t> rangeStart(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (value.substr(0, unit.size()) != unit) {
        return std::nullopt;
    }
    value.remove_prefix(unit.size());
    std::int64_t first = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), first);
    if (error != std::errc() || end == value.data() + value.size() || *end != '-') {
        return std::nullopt;
    }
    return first;
}

std::size_t takeHeader(char* data, std::size_t size, std::size_t count, void* target) {
    auto* request = static_cast<Request*>(target);
    const std::string_view line(data, size * count);
    // curl passes the headers of redirect answers too, one line per call and not null-terminated,
    // so a status line drops a range left from the answer before.
    if (line.substr(0, 5) == "HTTP/") {
        request->contentRange.clear(); // a new answer (after a redirect)
    } else if (Strings::asciiLower(line.substr(0, 14)) == "content-range:") {
        request->contentRange = Strings::trimmed(line.substr(14), " \t\r\n");
    }
    return size * count;
}

// Settles what the answer means for the partial file, once, before its first byte is
// written: a 200 starts the file again, a 206 must continue exactly where it ends.
bool decide(Request& request) {
    if (request.decided) {
        return request.refusal.empty() && !request.saveError;
    }
    request.decided = true;
    const long status = responseCode(request.handle);
    // The server sent the whole file, perhaps ignoring the range. Cutting to 0 also moves where
    // the next write lands, because the file is open with O_APPEND.
    if (status == 200) {
        if (::ftruncate(request.fd, 0) != 0) {
            request.saveError = std::error_code(errno, std::generic_category());
            return false;
        }
        request.offset = 0;
        return true;
    }
    if (status == 206) {
        const std::optional<std::int64_t> start = rangeStart(request.contentRange);
        // An unreadable or missing range is an empty optional, which is unequal to any number.
        // With 600 bytes in the file, "bytes 600-999/1000" is accepted and "bytes 500-999/1000" is
        // refused, as it would repeat 100 bytes.
        if (start != request.offset) {
            Log::warning("download: a partial answer \"" + request.contentRange +
                         "\" for a file of " + std::to_string(request.offset) + " bytes");
            request.refusal = request.rules->outOfStep;
            return false;
        }
        return true;
    }
    if (status == 416 && request.offset > 0) {
        return false; // settled by the caller once the request has ended
    }
    Log::warning("download: status " + std::to_string(status));
    request.refusal = request.rules->refused(status);
    return false;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* request = static_cast<Request*>(target);
    if (!decide(*request)) {
        return 0;
    }
    std::size_t left = size * count;
    // Checked before writing, so a block that would cross the limit is dropped whole: with offset
    // 600, received 300 and a limit of 1000, a block of 200 would reach 1100. A limit of 0 means
    // no known size.
    if (request->limit > 0 &&
        request->offset + request->received + std::int64_t(left) > request->limit) {
        request->overLimit = true;
        return 0;
    }
    while (left > 0) {
        const ssize_t written = ::write(request->fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 sets no errno, so it is recorded as a full disk; without this case the
        // loop could spin without getting on.
        if (written <= 0) {
            request->saveError =
                std::error_code(written < 0 ? errno : ENOSPC, std::generic_category());
            return 0;
        }
        data += written;
        left -= std::size_t(written);
        request->received += written;
    }
    if (*request->progress) {
        // The length covers this answer alone. Resuming at 600 with 400 bytes to come reports a
        // total of 1000; an unknown length reports 0.
        curl_off_t length = -1; // of this answer's body
        curl_easy_getinfo(request->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        (*request->progress)(request->offset + request->received,
                             length > 0 ? request->offset + std::int64_t(length) : 0);
    }
    return size * count;
}

std::int64_t fileSize(int fd) {
    struct stat facts {};
    return ::fstat(fd, &facts) == 0 ? std::int64_t(facts.st_size) : 0;
}

// The file a download appends to, opened without following a link; closed with this.
struct AppendFile {
    int fd;
    // O_APPEND keeps writes at the end even after the file is cut to 0; with a plain offset they
    // would leave a gap of zeros. A failed open leaves fd negative and errno set for download() to
    // read.
    explicit AppendFile(const std::filesystem::path& file)
        : fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600)) {}
    ~AppendFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
};

// A request for the rest of the file `fd` holds, through `handle`.
Request requestFor(int fd, CURL* handle, std::stop_token stop, const DownloadRules& rules,
                   const std::function<void(std::int64_t, std::int64_t)>& progress,
                   std::int64_t limit) {
    Request request;
    request.fd = fd;
    request.offset = fileSize(fd);
    request.handle = handle;
    request.stop = std::move(stop);
    request.rules = &rules;
    request.progress = &progress;
    request.limit = limit;
    return request;
}

// After a failed transfer: returns when it broke off after some bytes and may go on from
// where it stopped, else throws.
void throwUnlessResumable(CURLcode result, const Request& request, int attempt,
                          const DownloadRules& rules) {
    Log::warning(std::string("download: ") + curl_easy_strerror(result));
    if (result == CURLE_UNSUPPORTED_PROTOCOL) {
        throw KestrovaError(rules.refused(0));
    }
    // A request that brought no bytes ends the download even with attempts left. With attempts at
    // 4, breaks in requests 1 to 3 that followed some bytes lead to a resume, and one in request 4
    // throws.
    if (request.received == 0 || attempt >= rules.attempts) {
        throw KestrovaError(rules.stopped(curl_easy_strerror(result)));
    }
}

// Asks for the rest of the file (all of it when it holds nothing yet) and writes the answer
// to it, as `request` says.
CURLcode transfer(Request& request) {
    CURL* easy = request.handle;
    if (request.offset > 0) {
        // An open-ended range: 600 bytes on disk ask for "600-". With an empty file no range is
        // sent. curl copies the string, so it may go out of scope before the transfer.
        const std::string range = std::to_string(request.offset) + "-";
        curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    }
    // curl keeps these addresses until it is done, so `request` must stay where it is; they are
    // set here and not in requestFor(), which returns it by value.
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &takeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &stopCheck);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &request.stop);
    return curl_easy_perform(easy);
}

} // namespace

std::string fetchFeed(const std::string& url, const Connection& connection, std::stop_token stop) {
    Easy easy = makeEasy(url, connection, kFeedIdleSeconds);
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collectFeed);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, &stopCheck);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &stop);
    const CURLcode result = curl_easy_perform(easy.get());
    if (stop.stop_requested()) {
        throw Cancelled();
    }
    if (result == CURLE_UNSUPPORTED_PROTOCOL) {
        Log::warning("update check: " + url + " is not an https address");
        throw KestrovaError("The update server didn't answer.");
    }
    if (result != CURLE_OK) {
        Log::warning(std::string("update check: ") + curl_easy_strerror(result));
        throw KestrovaError(result == CURLE_WRITE_ERROR
                                ? "The update feed is too large."
                                : "Kestrova couldn't reach the update server.");
    }
    if (responseCode(easy.get()) != 200) {
        throw KestrovaError("The update server didn't answer.");
    }
    return body;
}

void download(const std::string& url, const std::filesystem::path& file,
              const Connection& connection, const DownloadRules& rules, const Expected& expected,
              const std::function<void(std::int64_t, std::int64_t)>& progress,
              std::stop_token stop) {
    const auto saveFailure = [&](const std::error_code& error) {
        Log::warning("download: " + file.string() + ": " + error.message());
        return KestrovaError(rules.saveFailed(error));
    };
    const AppendFile opened(file);
    if (opened.fd < 0) {
        throw saveFailure(std::error_code(errno, std::generic_category()));
    }
    const int fd = opened.fd;
    const auto cutBack = [&] {
        if (::ftruncate(fd, 0) != 0) {
            throw saveFailure(std::error_code(errno, std::generic_category()));
        }
    };
    const auto checked = [&] {
        // fileSha256() gives lower-case digits and the comparison is exact, so the expected digest
        // must be lower case too. An empty one turns the check off.
        if (!expected.sha256.empty() && fileSha256(file) != expected.sha256) {
            Log::warning("download: " + file.string() + " has another digest than " +
                         expected.sha256);
            cutBack();
            throw KestrovaError(rules.damaged);
        }
    };
    if (expected.size > 0 && fileSize(fd) >= expected.size) {
        checked();
        return;
    }
    for (int attempt = 1;; ++attempt) {
        Easy easy = makeEasy(url, connection, kDownloadIdleSeconds);
        Request request = requestFor(fd, easy.get(), stop, rules, progress, expected.size);
        CURLcode result = transfer(request);
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        // Must stay ahead of the decide() below: a 416 leaves neither a refusal nor a save error,
        // so a second call would take it as accepted.
        if (responseCode(easy.get()) == 416 && request.offset > 0) {
            if (!rules.restartPastEnd) {
                throw KestrovaError(rules.outOfStep);
            }
            // The partial file is longer than the server's: start again from nothing.
            cutBack();
            continue;
        }
        // curl may not call writeBody() for an empty body, so the answer is settled here at the
        // latest.
        if (result == CURLE_OK && !decide(request)) {
            result = CURLE_WRITE_ERROR; // an empty body that was still refused
        }
        // A save error, an overrun and a refusal are read before the result code, because to curl
        // they look like the same CURLE_WRITE_ERROR and would otherwise be treated as a broken
        // connection.
        if (request.saveError) {
            throw saveFailure(request.saveError);
        }
        if (request.overLimit) {
            // A server sending more than the promised size is not sending the file.
            Log::warning("download: " + url + " sent more than " + std::to_string(expected.size) +
                         " bytes");
            cutBack();
            throw KestrovaError(rules.damaged);
        }
        if (!request.refusal.empty()) {
            throw KestrovaError(request.refusal);
        }
        if (result == CURLE_OK) {
            checked();
            return;
        }
        throwUnlessResumable(result, request, attempt, rules);
    }
}

void download(const std::string& url, const std::filesystem::path& file,
              const Connection& connection, std::int64_t size,
              const std::function<void(double)>& progress, std::stop_token stop) {
    static const DownloadRules rules{
        .attempts = kDownloadAttempts,
        .restartPastEnd = true,
        .outOfStep = "Download failed.",
        .refused = [](long) { return std::string("Download failed."); },
        .saveFailed =
            [](const std::error_code& error) {
                return Output::writeFailureText(error, "Kestrova couldn't save the download.");
            },
        .stopped =
            [](const std::string&) {
                return std::string("The download stopped before it was complete. Check the "
                                   "connection and try again.");
            },
        .damaged = "Download failed.",
    };
    // No digest is passed, so the checksum step in the other download() is skipped;
    // verifyAndStage() compares the digest itself.
    download(
        url, file, connection, rules, {.size = size, .sha256 = {}},
        [&progress](std::int64_t have, std::int64_t total) {
            // A total of 0 means the length is unknown, and then nothing is reported; this also
            // avoids a division by zero. 700 of 1000 bytes gives 0.7.
            if (progress && total > 0) {
                progress(std::clamp(double(have) / double(total), 0.0, 1.0));
            }
        },
        stop);
}

} // namespace kestrova::updater
