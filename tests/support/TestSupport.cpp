/*
 * Implements the shared test helpers: scratch folders, cached fixtures, file access, waiting on Qt
 * events and a FIFO that notices readers. Fixtures are built under a unique partial name in the
 * cache and renamed into place, so the final name appears only once the content is complete and
 * later calls return it directly. Clean-up uses error codes, so a failed removal neither throws
 * from a destructor nor hides an earlier error.
 */
#include "TestSupport.h"

#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrova::test {

ScratchDir::ScratchDir() {
    // The UUID keeps folders apart when several tests or processes share the temporary folder.
    m_path = fs::temp_directory_path() / ("kestrova-test-" + Output::newUUID());
    fs::create_directories(m_path);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

fs::path fixture(const std::string& name, const std::vector<std::string>& args) {
    const fs::path cache = KESTROVA_FIXTURE_CACHE;
    const fs::path target = cache / name;
    // The name alone is the cache key: changed args have no effect while a file of that name
    // exists.
    if (fs::exists(target)) {
        return target;
    }
    fs::create_directories(cache);
    // Write under a private name, then rename: concurrent makers never see half a file.
    const fs::path partial = cache / (".partial-" + Output::newUUID() + "-" + name);
    // The partial path ends in `name`, so ffmpeg still sees the extension from which it picks the
    // output format.
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(partial.string());
    std::string errors;
    Process::Options options;
    options.onStderr = [&](const std::string& line) { errors += line + "\n"; };
    const auto result = Process::run(argv, options);
    if (!result.succeeded()) {
        std::error_code ec;
        fs::remove(partial, ec);
        throw std::runtime_error("fixture " + name + " failed: " + errors);
    }
    // Renaming a file over an existing one replaces it in one step, so a maker that finishes
    // second does no harm.
    fs::rename(partial, target);
    return target;
}

fs::path fixtureFolder(const std::string& name, const std::function<void(const fs::path&)>& make) {
    const fs::path cache = KESTROVA_FIXTURE_CACHE;
    const fs::path target = cache / name;
    if (fs::exists(target)) {
        return target;
    }
    // Made under a private name, then renamed: the first maker's folder is the one kept.
    const fs::path partial = cache / (".partial-" + Output::newUUID() + "-" + name);
    fs::create_directories(partial);
    try {
        make(partial);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(partial, ec);
        throw;
    }
    std::error_code renamed;
    // Unlike a file, a folder with content cannot be replaced by a rename, so a maker that lost
    // the race gets an error here. It is a real failure only if the target still does not exist.
    fs::rename(partial, target, renamed);
    if (renamed) {
        std::error_code ec;
        fs::remove_all(partial, ec);
        if (!fs::exists(target)) {
            throw std::runtime_error("fixture folder " + name + " failed: " + renamed.message());
        }
    }
    return target;
}

fs::path sourceFixture(const std::string& relative) {
    return fs::path(KESTROVA_SOURCE_DIR) / "tests" / "fixtures" / relative;
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const fs::path& file) {
    // Reserved up front and read in large pieces: tests read the cut-out network's hundreds
    // of megabytes, which a growing stream buffer would copy several times.
    std::ifstream in(file, std::ios::binary);
    std::string bytes;
    std::error_code ec;
    // The size is only a hint for reserving memory; a missing file ends up as an empty string.
    if (const auto size = fs::file_size(file, ec); !ec) {
        bytes.reserve(size);
    }
    std::vector<char> piece(1 << 20);
    // The last piece is usually short, which makes read() fail with gcount() above 0. A file of
    // 1.5 MiB gives 1,048,576 bytes, then 524,288 with a failed read, then 0, which ends the loop.
    while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0) {
        bytes.append(piece.data(), size_t(in.gcount()));
    }
    return bytes;
}

// Only KestrovaError is turned into text; other exceptions pass through to the test.
std::string refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const KestrovaError& error) {
        return error.message();
    }
    return "";
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition comes before the clock, so something already true succeeds even with a timeout
    // of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Without the waitpid the child would remain a zombie, and its id would still count as an existing
// process.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

FifoTrap::FifoTrap(fs::path path) : m_path(std::move(path)) {
    if (::mkfifo(m_path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the FIFO " + m_path.string());
    }
    m_watch = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // A non-blocking open for writing succeeds only while a reader waits in its open.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // Set before the close: a blocking reader sees end of file only once the writer
                // closes, so the flag is already true when its read returns.
                m_opened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

FifoTrap::~FifoTrap() {
    // The thread is joined before the FIFO is removed, so it never polls a path that is gone.
    m_watch.request_stop();
    m_watch.join();
    std::error_code ec;
    fs::remove(m_path, ec);
}

} // namespace kestrova::test
