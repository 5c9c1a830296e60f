/*
 * Answers questions about the local video model's folder from the disk, and deletes that folder on
 * request. The paths inside it are all built from folder(), so its location is decided in one
 * place. isInstalled() and runtimeReady() compare small record files with the revision and pins
 * compiled into the header, so changing one of those makes an existing setup count as unfinished.
 * Most questions answer a failure with false, zero or none, while install() and remove() throw.
 */
#include "VideoModelFolder.h"

#include "HelperRunner.h"

#include "core/FileRead.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace kestrova::VideoModel {

namespace fs = std::filesystem;

namespace {

// Far more than a real record or marker holds.
constexpr std::int64_t kMaxRecordBytes = 1 << 20;

// Follows links, so a bin/python that links to a real interpreter passes; a directory fails even
// though it may carry the execute bit.
bool isExecutableFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

// Any read error becomes none, which both callers take as "not installed" or "not ready".
std::optional<std::string> readSmall(const fs::path& file) {
    FileRead::Result read = FileRead::bounded(file, kMaxRecordBytes);
    if (read.error) {
        return std::nullopt;
    }
    return std::move(read.bytes);
}

// The separator goes before every pin but the first, so the text doesn't end in a newline.
// runtimeReady() compares it whole: the same pins in another order, or with a newline after the
// last, don't match.
std::string joinedPins() {
    std::string text;
    for (std::string_view pin : packages) {
        if (!text.empty()) {
            text += '\n';
        }
        text += pin;
    }
    return text;
}

} // namespace

fs::path folder() {
    return Prefs::dataFolder() / "AI Video Model";
}
fs::path modelFolder() {
    return folder() / "model";
}
fs::path envFolder() {
    return folder() / "env";
}
fs::path python() {
    return envFolder() / "bin" / "python";
}
fs::path packagesMarker() {
    return envFolder() / "kestrova-packages.txt";
}
fs::path runtimeFolder() {
    return folder() / "runtime";
}
fs::path script() {
    return folder() / "generate.py";
}
fs::path marker() {
    return folder() / "installed.json";
}
fs::path clipsFolder() {
    return folder() / "clips";
}

bool isInstalled() {
    const std::optional<std::string> text = readSmall(marker());
    if (!text) {
        return false;
    }
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // fails the next test.
    const nlohmann::json record = nlohmann::json::parse(*text, nullptr, false);
    if (!record.is_object()) {
        return false;
    }
    const auto found = record.find("revision");
    // The type is tested before get_ref, which throws on a value of another type.
    if (found == record.end() || !found->is_string() ||
        found->get_ref<const std::string&>() != revision) {
        return false;
    }
    const auto pins = record.find("packages");
    // Equal lengths rule out extra pins and keep the index below in range; the order of the pins
    // counts too.
    if (pins == record.end() || !pins->is_array() || pins->size() != packages.size()) {
        return false;
    }
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const nlohmann::json& pin = (*pins)[i];
        if (!pin.is_string() || pin.get_ref<const std::string&>() != packages[i]) {
            return false;
        }
    }
    // The record can outlive the environment, so the interpreter itself is checked last.
    return isExecutableFile(python());
}

bool runtimeReady() {
    if (!isExecutableFile(python())) {
        return false;
    }
    const std::optional<std::string> text = readSmall(packagesMarker());
    return text && *text == joinedPins();
}

int memoryGB() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    // Multiplied as doubles, so the product can't overflow. 4,063,232 pages of 4,096 bytes are
    // 15.5 GiB, which gives 16.
    const double bytes = double(pages) * double(pageSize);
    return int(std::round(bytes / 1073741824.0)); // std::round: halves away from zero
}

std::optional<std::string> unsupportedReason() {
    // The runtime (a Python environment with a diffusion model on a graphics processor) is
    // made by an installer this build does not have.
    return std::string(
        "The video model needs a runtime that this Linux build of Kestrova can't install.");
}

std::int64_t freeBytes() {
    struct statvfs facts {};
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0' || ::statvfs(home, &facts) != 0) {
        return 0;
    }
    // f_bavail counts the blocks an ordinary user may fill, without those reserved for root, in
    // units of f_frsize.
    return std::int64_t(facts.f_bavail) * std::int64_t(facts.f_frsize);
}

std::optional<std::int64_t> size(const fs::path& file) {
    struct stat facts {};
    if (::stat(file.c_str(), &facts) != 0) {
        return std::nullopt;
    }
    return std::int64_t(facts.st_size);
}

std::int64_t downloadedModelBytes() {
    const fs::path base = modelFolder();
    std::int64_t sum = 0;
    for (const ModelFile& file : files) {
        const fs::path whole = base / fs::path(file.path);
        // A finished file wins over its ".part", so one model file is never counted twice.
        if (const auto bytes = size(whole)) {
            sum += *bytes;
        } else if (const auto part = size(fs::path(whole).concat(".part"))) {
            sum += *part;
        }
    }
    return sum;
}

std::int64_t diskUsage() {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder(), fs::directory_options::skip_permission_denied,
                                          error);
    if (error) {
        return 0;
    }
    std::int64_t sum = 0;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        struct stat facts {};
        if (::lstat(walk->path().c_str(), &facts) == 0 && !S_ISDIR(facts.st_mode)) {
            // st_blocks is in units of 512 bytes whatever the volume's block size: a one-byte file
            // that occupies 4,096 bytes has 8 blocks and adds 4,096.
            sum += std::int64_t(facts.st_blocks) * 512;
        }
    }
    return sum;
}

// Divides by 1e9, not 2^30: totalBytes, 21,637,105,642, reads "21.6 GB".
std::string gb(std::int64_t bytes) {
    return Format::decimals(double(bytes) / 1e9, 1) + " GB";
}

void install(const std::function<void(const std::string&, double)>&, std::stop_token) {
    // The dereference relies on unsupportedReason() always returning a text here; if it can ever
    // return none, this line must change with it.
    throw KestrovaError(*unsupportedReason());
}

void remove() {
    const fs::path place = folder();
    std::error_code error;
    // Doesn't follow a link, so a link at this place shows up as a link and is refused below. A
    // status that can't be read isn't a directory either, and is refused as well.
    const fs::file_status status = fs::symlink_status(place, error);
    if (status.type() == fs::file_type::not_found) {
        return;
    }
    // Only the folder this program made under its own data folder is deleted: never a link
    // to somewhere else, never a relative or unexpected place.
    if (!place.is_absolute() || place.filename() != "AI Video Model" ||
        place.parent_path().filename() != "Kestrova" || status.type() != fs::file_type::directory) {
        Log::warning("video model: refused to remove " + place.string());
        throw KestrovaError("Kestrova removes only its own video model folder, and " +
                            place.string() + " isn't one.");
    }
    fs::remove_all(place);
}

HelperSetup HelperSetup::current() {
    HelperSetup setup;
    setup.folder = VideoModel::folder();
    setup.python = VideoModel::python();
    setup.revision = std::string(VideoModel::revision);
    setup.installed = VideoModel::isInstalled();
    setup.memoryGB = VideoModel::memoryGB();
    return setup;
}

} // namespace kestrova::VideoModel
