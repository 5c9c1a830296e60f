// The foreign sets and the copy map of MediaPrep, in the core because the catalog and
// output naming need them; the conversion is the video engine's.
#include "MediaPrep.h"
#include "FileType.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace kestrova::MediaPrep {
namespace {

std::mutex& mapLock() {
    static std::mutex lock;
    return lock;
}

std::map<fs::path, fs::path>& originals() {
    static std::map<fs::path, fs::path> map;
    return map;
}

} // namespace

const std::set<std::string>& foreignVideo() {
    static const std::set<std::string> set{"mkv",  "mk3d", "webm", "avi",  "flv", "f4v", "wmv",
                                           "asf",  "ts",   "mts",  "m2ts", "3gp", "3g2", "mpg",
                                           "mpeg", "vob",  "ogv",  "divx", "rm",  "rmvb"};
    return set;
}

const std::set<std::string>& foreignAudio() {
    static const std::set<std::string> set{"ogg", "oga",  "opus", "wma", "ape", "wv",
                                           "ac3", "eac3", "dts",  "amr", "mka", "tta"};
    return set;
}

bool isForeignVideo(const fs::path& file) {
    return foreignVideo().count(lowerExtension(file)) > 0;
}

fs::path original(const fs::path& file) {
    std::lock_guard guard(mapLock());
    const auto found = originals().find(file);
    return found == originals().end() ? file : found->second;
}

void alias(const fs::path& intermediate, const fs::path& madeFrom) {
    const fs::path root = original(madeFrom);
    std::lock_guard guard(mapLock());
    originals()[intermediate] = root;
}

} // namespace kestrova::MediaPrep
