// Reserved names, partial files and their journal: a result appears under its name only
// when its data is complete, and the partials of a killed run are removed at the next start.
#include "KestrovaError.h"
#include "Log.h"
#include "Output.h"
#include "OutputNames.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrova {
namespace {

// The start time of process `pid` in clock ticks since boot (field 22 of its stat file),
// which tells a process from a later one that got the same id. Empty when it does not run;
// none when that cannot be told.
std::optional<std::string> processStart(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    if (!in) {
        return errno == ENOENT ? std::optional<std::string>("") : std::nullopt;
    }
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // Fields after the command name start at field 3.
    size_t at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        at = stat.find_first_not_of(' ', at);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        const size_t end = std::min(stat.find(' ', at), stat.size());
        if (field == 22) {
            return stat.substr(at, end - at);
        }
        at = end;
    }
    return std::nullopt;
}

// "<pid>-<start>": this process among all that ever ran since boot.
const std::string& ownId() {
    static const std::string id = [] {
        const std::string pid = std::to_string(::getpid());
        return pid + "-" + processStart(pid).value_or("0");
    }();
    return id;
}

// True unless the process `id` names is known to have ended.
bool mayRun(std::string_view id) {
    const size_t dash = id.find('-');
    int pid = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + dash, pid);
    if (dash == std::string_view::npos || error != std::errc() || end != id.data() + dash ||
        pid <= 0) {
        return true; // not a name of ours
    }
    const auto start = processStart(std::to_string(pid));
    return !start || *start == id.substr(dash + 1);
}

fs::path journalFolder() {
    return Prefs::dataFolder() / "Partials";
}

// What this process has reserved and is writing, under one lock.
struct Partials {
    struct Reservation {
        fs::path partial;
        std::string stem;
        std::string dotExt;
        int counter = 1;
    };

    std::mutex mutex;
    std::map<fs::path, Reservation> reserved; // a name → its reservation, until taken over
    std::set<fs::path> live;                  // every partial file of this process

    // Never destroyed: stop signals and tool threads use it until _exit.
    static Partials& shared() {
        static auto* partials = new Partials;
        return *partials;
    }

    // Rewrites this process's journal (NUL-separated paths) from `live`; called under the
    // lock. A journal that cannot be written only costs the clean-up after a kill.
    void save() const {
        const fs::path folder = journalFolder();
        const fs::path journal = folder / ownId();
        if (live.empty()) {
            ::unlink(journal.c_str());
            return;
        }
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::string data;
        for (const fs::path& path : live) {
            data += path.string();
            data.push_back('\0');
        }
        const fs::path next = folder / (ownId() + ".tmp");
        const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written =
            fd >= 0 && ::write(fd, data.data(), data.size()) == ssize_t(data.size());
        if (fd >= 0) {
            ::close(fd);
        }
        if (!written || ::rename(next.c_str(), journal.c_str()) != 0) {
            Log::warning("partials journal " + journal.string() + ": " + std::strerror(errno));
        }
    }
};

// Whether a journal's entry may be removed: a partial's name, or a work file
// "kestrova-<UUID>[.<ext>]" directly in the temporary folder; nothing else, whatever the
// journal holds.
bool removable(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.starts_with(Output::detail::kPartialPrefix)) {
        return true;
    }
    constexpr std::string_view prefix = "kestrova-";
    constexpr size_t uuid = 36;
    if (!name.starts_with(prefix) || name.size() < prefix.size() + uuid ||
        (name.size() > prefix.size() + uuid && name[prefix.size() + uuid] != '.')) {
        return false;
    }
    for (size_t i = prefix.size(); i < prefix.size() + uuid; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-')) {
            return false;
        }
    }
    try {
        return path.parent_path() == Output::tempFolder();
    } catch (const KestrovaError&) {
        return false;
    }
}

// True when something (a file, a folder, a link) is at `path`; errno tells why not.
bool occupied(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Moves `partial` onto `name` unless something is there: false with errno EEXIST when the
// name is taken. File systems without a no-replace rename get a hard link; those without
// links (a last resort) a check and a rename.
bool placeWithoutReplacing(const fs::path& partial, const fs::path& name) {
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return false;
    }
    if (::link(partial.c_str(), name.c_str()) == 0) {
        ::unlink(partial.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
        return false;
    }
    if (occupied(name)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(partial.c_str(), name.c_str()) == 0;
}

} // namespace

namespace Output::detail {

fs::path nameWithCounter(const fs::path& folder, const std::string& stem, const std::string& dotExt,
                         int counter) {
    return folder / (counter == 1 ? stem + dotExt : stem + " " + std::to_string(counter) + dotExt);
}

fs::path reservationOf(const fs::path& name) {
    return name.parent_path() / (std::string(kPartialPrefix) + name.filename().string());
}

fs::path reserve(const fs::path& folder, const std::string& stem, const std::string& dotExt) {
    Partials& partials = Partials::shared();
    for (int counter = 1; counter <= kLastCounter; ++counter) {
        const fs::path name = nameWithCounter(folder, stem, dotExt, counter);
        if (occupied(name)) {
            continue;
        }
        if (errno != ENOENT) {
            Log::warning("reserve " + name.string() + ": " + std::strerror(errno));
            throw KestrovaError("Kestrova can't write to the folder “" + folder.string() + "”.");
        }
        const fs::path partial = reservationOf(name);
        const std::lock_guard lock(partials.mutex);
        const int fd =
            ::open(partial.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue; // reserved by another run
            }
            Log::warning("reserve " + partial.string() + ": " + std::strerror(errno));
            throw KestrovaError("Kestrova can't write to the folder “" + folder.string() + "”.");
        }
        ::close(fd);
        // Taken between the look and the reservation.
        if (occupied(name)) {
            ::unlink(partial.c_str());
            continue;
        }
        partials.live.insert(partial);
        partials.reserved[name] = {partial, stem, dotExt, counter};
        partials.save();
        return name;
    }
    Log::warning("reserve: every name up to " + std::to_string(kLastCounter) + " taken for " +
                 (folder / (stem + dotExt)).string());
    throw KestrovaError("The folder “" + folder.string() +
                        "” already holds too many files named “" + stem + dotExt +
                        "”. Move some of them and try again.");
}

} // namespace Output::detail

void Output::release(const fs::path& reserved) {
    Partials& partials = Partials::shared();
    const std::lock_guard lock(partials.mutex);
    const auto found = partials.reserved.find(reserved);
    if (found == partials.reserved.end()) {
        return;
    }
    ::unlink(found->second.partial.c_str());
    partials.live.erase(found->second.partial);
    partials.reserved.erase(found);
    partials.save();
}

PendingFile::PendingFile(fs::path finalPath) : m_final(std::move(finalPath)) {
    Partials& partials = Partials::shared();
    const std::lock_guard lock(partials.mutex);
    if (const auto found = partials.reserved.find(m_final); found != partials.reserved.end()) {
        m_temp = found->second.partial;
        m_reserved = true;
        m_counter = found->second.counter;
        m_stem = found->second.stem;
        m_dotExt = found->second.dotExt;
        partials.reserved.erase(found);
        return;
    }
    // The extension stays last: some writers choose the format by it.
    m_temp = m_final.parent_path() / (std::string(Output::detail::kPartialPrefix) +
                                      Output::newUUID() + m_final.extension().string());
    partials.live.insert(m_temp);
    partials.save();
}

PendingFile::~PendingFile() {
    if (m_committed) {
        return;
    }
    Partials& partials = Partials::shared();
    const std::lock_guard lock(partials.mutex);
    ::unlink(m_temp.c_str());
    partials.live.erase(m_temp);
    partials.save();
}

fs::path PendingFile::commit() {
    Partials& partials = Partials::shared();
    // Held while the partial moves, so a stop never removes it halfway.
    const std::lock_guard lock(partials.mutex);
    fs::path name = m_final;
    if (!m_reserved) {
        if (::rename(m_temp.c_str(), m_final.c_str()) != 0) {
            const int error = errno;
            Log::warning("rename " + m_temp.string() + ": " + std::strerror(error));
            throw KestrovaError(Output::writeFailureText(
                std::error_code(error, std::generic_category()),
                "The result could not be saved as “" + m_final.filename().string() + "”."));
        }
    } else {
        // Another program may have taken the name; the next one nobody holds is used.
        while (!placeWithoutReplacing(m_temp, name)) {
            const int error = errno;
            do {
                ++m_counter;
                name = Output::detail::nameWithCounter(m_final.parent_path(), m_stem, m_dotExt,
                                                       m_counter);
            } while (error == EEXIST && m_counter <= Output::detail::kLastCounter &&
                     (occupied(name) || occupied(Output::detail::reservationOf(name))));
            if (error != EEXIST || m_counter > Output::detail::kLastCounter) {
                Log::warning("place " + m_temp.string() + ": " + std::strerror(error));
                throw KestrovaError(Output::writeFailureText(
                    std::error_code(error, std::generic_category()),
                    "The result could not be saved as “" + m_final.filename().string() + "”."));
            }
        }
    }
    partials.live.erase(m_temp);
    partials.save();
    m_committed = true;
    m_final = name;
    return m_final;
}

std::vector<fs::path>
PendingFile::commitTogether(const std::vector<std::unique_ptr<PendingFile>>& files) {
    std::vector<fs::path> committed;
    try {
        for (const auto& file : files) {
            committed.push_back(file->commit());
        }
    } catch (...) {
        std::error_code ignored;
        for (const fs::path& file : committed) {
            fs::remove(file, ignored);
        }
        throw;
    }
    return committed;
}

void PendingFile::removeStale() {
    const fs::path folder = journalFolder();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // "<owner>", "<owner>.tmp", or "<journal>~<cleaner>" while another start cleans it.
        std::string_view owner = entry;
        if (const size_t tilde = owner.rfind('~'); tilde != std::string_view::npos) {
            owner.remove_prefix(tilde + 1);
        }
        if (owner.ends_with(".tmp")) {
            owner.remove_suffix(4);
        }
        if (mayRun(owner)) {
            continue;
        }
        // Claimed by renaming, so two starts never clean the same journal.
        const fs::path claimed =
            folder / (entry.substr(0, entry.find('~')) + "~" + std::string(ownId()));
        if (::rename(it->path().c_str(), claimed.c_str()) != 0) {
            continue;
        }
        std::ifstream in(claimed, std::ios::binary);
        std::string path;
        while (std::getline(in, path, '\0')) {
            if (removable(path)) {
                ::unlink(path.c_str());
            }
        }
        ::unlink(claimed.c_str());
    }
}

TempFile::TempFile(std::string_view ext) : m_path(Output::temp(ext)) {
    Partials& partials = Partials::shared();
    const std::lock_guard lock(partials.mutex);
    partials.live.insert(m_path);
    partials.save();
}

TempFile::~TempFile() {
    Partials& partials = Partials::shared();
    const std::lock_guard lock(partials.mutex);
    ::unlink(m_path.c_str());
    partials.live.erase(m_path);
    partials.save();
}

void PendingFile::removeAllBeforeExit() noexcept {
    Partials& partials = Partials::shared();
    // Never released: no partial may be committed or made after this.
    partials.mutex.lock();
    for (const fs::path& partial : partials.live) {
        ::unlink(partial.c_str());
    }
}

} // namespace kestrova
