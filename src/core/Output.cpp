#include "Output.h"

#include "KestrovaError.h"
#include "Log.h"
#include "MediaPrep.h"
#include "Settings.h"

#include <QStandardPaths>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrova {

namespace Prefs {

fs::path defaultFolder() {
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty()) {
        downloads = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    }
    return fs::path(downloads.toStdString()) / "Kestrova";
}

fs::path outputFolderURL() {
    const auto folder = Settings::stringValue(Settings::kOutputFolder);
    if (folder && !folder->empty()) {
        return fs::path(*folder);
    }
    return defaultFolder();
}

bool saveNextToOriginal() {
    return Settings::boolValue(Settings::kSaveNextToOriginal);
}
bool revealWhenDone() {
    return Settings::boolValue(Settings::kRevealWhenDone);
}

} // namespace Prefs

namespace Output {
namespace {

void createFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        Log::warning("create " + folder.string() + ": " + ec.message());
        throw KestrovaError("The folder “" + folder.string() + "” could not be created.");
    }
}

// The largest counter tried before a folder counts as full; names keep room for it.
constexpr int kLastCounter = 9999;

// `base` cut at a grapheme boundary so that "<base><tail> <counter>.<ext>" fits the file
// system's limit on a name's bytes (NAME_MAX), with trailing spaces trimmed.
std::string fitBase(const fs::path& folder, const std::string& base, const std::string& tail,
                    std::string_view ext) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) {
        limit = 255;
    }
    const size_t room = tail.size() + std::string(" ").size() +
                        std::to_string(kLastCounter).size() + (ext.empty() ? 0 : 1 + ext.size());
    const size_t budget = size_t(limit) > room ? size_t(limit) - room : 0;
    if (base.size() <= budget) {
        return base;
    }
    const QString text = QString::fromStdString(base);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (size_t(text.left(at).toUtf8().size()) > budget) {
            break;
        }
        cut = at;
    }
    while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\t')) {
        --cut;
    }
    return cut > 0 ? text.left(cut).toStdString() : std::string("Kestrova");
}

// Tries "<stem>.<ext>", then "<stem> 2.<ext>" … and creates the first free one exclusively,
// so two runs naming from the same stem at once never get the same file.
fs::path reserve(const fs::path& folder, const std::string& base, const std::string& tail,
                 std::string_view ext) {
    const std::string stem = fitBase(folder, base, tail, ext) + tail;
    const std::string dotExt = ext.empty() ? std::string() : "." + std::string(ext);
    for (int counter = 1; counter <= kLastCounter; ++counter) {
        const std::string name =
            counter == 1 ? stem + dotExt : stem + " " + std::to_string(counter) + dotExt;
        const fs::path candidate = folder / name;
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            Log::warning("reserve " + candidate.string() + ": " + std::strerror(errno));
            throw KestrovaError("Kestrova can't write to the folder “" + folder.string() + "”.");
        }
    }
    Log::warning("reserve: every name up to " + std::to_string(kLastCounter) + " taken for " +
                 (folder / (stem + dotExt)).string());
    throw KestrovaError("The folder “" + folder.string() +
                        "” already holds too many files named “" + stem + dotExt +
                        "”. Move some of them and try again.");
}

bool isWritableFolder(const fs::path& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
}

} // namespace

fs::path url(const fs::path& source, std::string_view suffix, std::string_view ext,
             const RunContext& context, Placement placement) {
    const fs::path original = MediaPrep::original(source);
    fs::path folder;
    if (context.folderOverride) {
        folder = *context.folderOverride;
    } else if (placement == Placement::OutputFolder) {
        folder = Prefs::outputFolderURL();
    } else if (Prefs::saveNextToOriginal() && isWritableFolder(original.parent_path())) {
        folder = original.parent_path();
    } else {
        folder = Prefs::outputFolderURL();
    }
    createFolder(folder);
    const std::string tail = suffix.empty() ? std::string() : " " + std::string(suffix);
    return reserve(folder, original.stem().string(), tail, ext);
}

fs::path url(std::string_view title, std::string_view ext, const RunContext& context) {
    const fs::path folder =
        context.folderOverride ? *context.folderOverride : Prefs::outputFolderURL();
    createFolder(folder);
    return reserve(folder, sanitizeTitle(title), "", ext);
}

std::string sanitizeTitle(std::string_view title) {
    QString text = QString::fromUtf8(title.data(), qsizetype(title.size()));
    // Other control characters (a NUL from an agent's JSON among them) have no place in a
    // name and are dropped.
    text.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control && c != '\n' && c != '\r' && c != '\t';
    });
    for (QChar& c : text) {
        switch (c.unicode()) {
        case '/':
        case ':':
        case '\\':
        case '?':
        case '%':
        case '*':
        case '|':
        case '"':
        case '<':
        case '>':
        case '\n':
        case '\r':
        case '\t':
            c = QChar(' ');
            break;
        default:
            break;
        }
    }
    const auto trim = [](const QString& s) {
        qsizetype begin = 0;
        qsizetype end = s.size();
        while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) {
            ++begin;
        }
        while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) {
            --end;
        }
        return s.mid(begin, end - begin);
    };
    text = trim(text);
    // Cut at the 48th grapheme boundary so an emoji or accented letter is never split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = text.size();
    while (finder.toNextBoundary() != -1) {
        if (++count == 48) {
            cut = finder.position();
            break;
        }
    }
    text = trim(text.left(cut));
    return text.isEmpty() ? std::string("Kestrova") : text.toStdString();
}

fs::path tempFolder() {
    const char* env = std::getenv("TMPDIR");
    const fs::path base = env && *env ? fs::path(env) : fs::path("/tmp");
    const uid_t uid = ::getuid();
    const fs::path folder = base / ("Kestrova-" + std::to_string(uid));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Log::warning("mkdir " + folder.string() + ": " + std::strerror(errno));
        throw KestrovaError("Kestrova can't create its temporary folder.");
    }
    // lstat: a symlink planted in a shared /tmp must never be followed.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) {
        Log::warning("unsafe temporary folder " + folder.string());
        throw KestrovaError("Kestrova's temporary folder is not safe to use.");
    }
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw KestrovaError("Kestrova's temporary folder is not safe to use.");
    }
    return folder;
}

fs::path privateFolder(std::string_view name) {
    const fs::path folder = tempFolder() / std::string(name);
    const uid_t uid = ::getuid();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            break;
        }
        // lstat: a symlink planted while the temporary folder was open to others is removed,
        // never followed.
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) {
            break;
        }
        if (S_ISDIR(info.st_mode) && info.st_uid == uid) {
            if ((info.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0) {
                return folder;
            }
            break;
        }
        if (!S_ISLNK(info.st_mode) || ::unlink(folder.c_str()) != 0) {
            break;
        }
    }
    Log::warning("unsafe temporary folder " + folder.string() + ": " + std::strerror(errno));
    throw KestrovaError("Kestrova's temporary folder is not safe to use.");
}

std::string newUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::string writeFailureText(const std::error_code& error, std::string_view otherwise) {
    if (error == std::errc::no_space_on_device ||
        (error.category() == std::generic_category() && error.value() == EDQUOT) ||
        (error.category() == std::system_category() && error.value() == EDQUOT)) {
        return "There isn't enough space on the disk to save the result.";
    }
    return std::string(otherwise);
}

fs::path temp(std::string_view ext) {
    std::string name = "kestrova-" + newUUID();
    if (!ext.empty()) {
        name += "." + std::string(ext);
    }
    return tempFolder() / name;
}

} // namespace Output

fs::path Destination::resolve(const fs::path& source, std::string_view suffix, std::string_view ext,
                              const RunContext& context) const {
    return path ? *path : Output::url(source, suffix, ext, context);
}

PendingFile::PendingFile(fs::path finalPath) : m_final(std::move(finalPath)) {
    std::string name = ".kestrova-" + Output::newUUID() + ".partial";
    const std::string ext = m_final.extension().string();
    name += ext;
    m_temp = m_final.parent_path() / name;
}

PendingFile::~PendingFile() {
    if (m_committed) {
        return;
    }
    std::error_code ec;
    fs::remove(m_temp, ec);
    // Only our own empty reservation is removed, never a real file.
    if (fs::is_regular_file(m_final, ec) && fs::file_size(m_final, ec) == 0) {
        fs::remove(m_final, ec);
    }
}

fs::path PendingFile::commit() {
    std::error_code ec;
    fs::rename(m_temp, m_final, ec);
    if (ec) {
        Log::warning("rename " + m_temp.string() + ": " + ec.message());
        throw KestrovaError("The result could not be saved as “" + m_final.filename().string() +
                            "”.");
    }
    m_committed = true;
    return m_final;
}

fs::path Output::moveInto(const fs::path& file, const fs::path& destination,
                          std::string_view otherwise) {
    PendingFile pending(destination);
    std::error_code ec;
    fs::rename(file, pending.tempPath(), ec);
    if (ec) {
        ec.clear();
        fs::copy_file(file, pending.tempPath(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            Log::warning("copy " + file.string() + ": " + ec.message());
            throw KestrovaError(writeFailureText(ec, otherwise));
        }
    }
    return pending.commit();
}

TempFile::~TempFile() {
    std::error_code ec;
    fs::remove(m_path, ec);
}

} // namespace kestrova
