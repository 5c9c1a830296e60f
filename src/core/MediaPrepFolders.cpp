// The conversion folder of MediaPrep and its lifetime in window and agent mode.
#include "MediaPrep.h"

#include "Log.h"
#include "Output.h"

#include <charconv>
#include <csignal>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrova::MediaPrep {
namespace {

constexpr std::string_view kAgentPrefix = "Kestrova-prepared-agent-";

// Written once when agent mode starts, before any request is served.
std::string& currentName() {
    static std::string name = "Kestrova-prepared";
    return name;
}

} // namespace

std::string folderName() {
    return currentName();
}

fs::path folder() {
    return Output::tempFolder() / folderName();
}

void cleanUp() {
    try {
        std::error_code ec;
        fs::remove_all(folder(), ec);
    } catch (const std::exception& e) {
        // An unsafe temporary folder is refused by Output::tempFolder; nothing to remove.
        Log::warning(std::string("clean-up: ") + e.what());
    }
}

void useAgentFolder() {
    fs::path base;
    try {
        base = Output::tempFolder();
    } catch (const std::exception& e) {
        // Nothing stale can be removed; every later use of the folder reports the problem.
        Log::warning(std::string("agent folder: ") + e.what());
    }
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !base.empty() && !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kAgentPrefix, 0) != 0 || name.size() == kAgentPrefix.size()) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(kAgentPrefix.size());
        int32_t pid = 0;
        const auto [end_, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (err != std::errc() || end_ != rest.data() + rest.size() || pid <= 0) {
            continue;
        }
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
    currentName() = std::string(kAgentPrefix) + std::to_string(::getpid());
}

} // namespace kestrova::MediaPrep
