/*
 * Chooses the folder and name for results and prepares the per-user temporary folder for work
 * files. A result's path runs through one chain: a folder is picked and created, the base name is
 * cleaned and cut to the file system's limit, and detail::reserve then claims a free name by
 * creating its partial. The caller takes that claim over with a PendingFile, as moveInto() does,
 * or gives it back with Output::release(). The temporary folder is checked anew on each request,
 * so callers must expect a KestrovaError every time and not just on first use.
 */
#include "Output.h"

#include "KestrovaError.h"
#include "Log.h"
#include "MediaPrep.h"
#include "OutputNames.h"
#include "Settings.h"
#include "core/QtStrings.h"

#include <QStandardPaths>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrova {

namespace Prefs {

fs::path dataFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/.local/share";
    }
    return fs::path(base.toStdString()) / "Kestrova";
}

// Without a Downloads location the home folder stands in, which gives "~/Kestrova".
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

// `base` cut at a grapheme boundary so that "<base><tail> <counter>.<ext>" fits the file
// system's limit on a name's bytes (NAME_MAX), with trailing spaces trimmed.
std::string fitBase(const fs::path& folder, const std::string& base, const std::string& tail,
                    std::string_view ext) {
    // pathconf returns -1 both on an error and when there is no fixed limit; 255 bytes is assumed
    // in either case.
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) {
        limit = 255;
    }
    // The reservation's prefix comes in front of the longest name.
    const size_t room = detail::kPartialPrefix.size() + tail.size() + std::string(" ").size() +
                        std::to_string(detail::kLastCounter).size() +
                        (ext.empty() ? 0 : 1 + ext.size());
    // With a limit of 255, the tail " Trimmed" (8 bytes) and the extension "mp4", room is 18 + 8 +
    // 1 + 4 + 4 = 35, so the base may take 220 bytes. The comparison keeps the unsigned
    // subtraction from wrapping when room exceeds the limit.
    const size_t budget = size_t(limit) > room ? size_t(limit) - room : 0;
    if (base.size() <= budget) {
        return base;
    }
    const QString text = QString::fromStdString(base);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    // Boundaries are UTF-16 positions but the budget counts UTF-8 bytes, so each prefix is encoded
    // to measure it. With a budget of 5, "éééé" passes at 2 and 4 bytes and stops at 6, which
    // keeps two letters.
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (size_t(text.left(at).toUtf8().size()) > budget) {
            break;
        }
        cut = at;
    }
    while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\t')) {
        --cut;
    }
    // cut stays 0 when even the first grapheme is over the budget, or when only blanks fitted.
    return cut > 0 ? text.left(cut).toStdString() : std::string("Kestrova");
}

fs::path reserveOutput(const fs::path& folder, const std::string& base, const std::string& tail,
                       std::string_view ext) {
    // Only the base is ever shortened; the tail and extension are kept whole, and detail::reserve
    // adds the counter after them within the room fitBase() left.
    const std::string stem = fitBase(folder, base, tail, ext) + tail;
    const std::string dotExt = ext.empty() ? std::string() : "." + std::string(ext);
    return detail::reserve(folder, stem, dotExt);
}

bool isBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Drops control characters but tab, newline and return (which the callers turn into
// spaces) and the bidirectional formatting characters that can make a name read backwards.
void dropControls(QString& text) {
    // Other_Control does not cover format characters such as the zero-width joiner, so joined
    // emoji stay in one piece.
    text.removeIf([](QChar c) {
        return (c.category() == QChar::Other_Control && c != '\n' && c != '\r' && c != '\t') ||
               isBidiControl(c.unicode());
    });
}

// Without its leading dots and the blanks after them: a result is never a hidden file.
QString withoutLeadingDots(const QString& text) {
    // Blanks are skipped only once a dot has been passed: ". .a" becomes "a", while " .a" is left
    // alone because it does not start with a dot. Callers that want leading blanks gone must trim
    // first.
    qsizetype begin = 0;
    while (begin < text.size() &&
           (text[begin] == '.' || (begin > 0 && (text[begin] == ' ' || text[begin] == '\t')))) {
        ++begin;
    }
    return text.mid(begin);
}

// The original's base name made fit for a result's name.
std::string cleanStem(const std::string& stem) {
    QString text = QString::fromStdString(stem);
    dropControls(text);
    // Unlike in sanitizeTitle(), characters such as ':' and '?' stay, since the stem is already
    // part of a file name; a slash cannot occur in it.
    for (QChar& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = QChar(' ');
        }
    }
    text = withoutLeadingDots(text);
    return text.isEmpty() ? std::string("Kestrova") : text.toStdString();
}

// A source given as a bare file name has an empty parent path; it counts as not writable, so the
// result goes to the output folder instead.
bool isWritableFolder(const fs::path& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
}

} // namespace

fs::path url(const fs::path& source, std::string_view suffix, std::string_view ext,
             const RunContext& context, Placement placement) {
    // Both the folder and the base name are taken from this path, not from `source`, so a result
    // is named after the original even when the tool reads another file.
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
    // Must come before reserveOutput(), which asks this folder for its name limit and creates the
    // partial in it.
    createFolder(folder);
    const std::string tail = suffix.empty() ? std::string() : " " + std::string(suffix);
    return reserveOutput(folder, cleanStem(original.stem().string()), tail, ext);
}

fs::path url(std::string_view title, std::string_view ext, const RunContext& context) {
    const fs::path folder =
        context.folderOverride ? *context.folderOverride : Prefs::outputFolderURL();
    createFolder(folder);
    // The title's limit counts characters, not bytes, so a title full of emoji can still be cut by
    // fitBase().
    return reserveOutput(folder, sanitizeTitle(title), "", ext);
}

std::string sanitizeTitle(std::string_view title) {
    QString text = qstring(title);
    // Other control characters (a NUL from an agent's JSON among them) have no place in a
    // name and are dropped.
    dropControls(text);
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
    // The first trim exposes dots hidden behind blanks: " .notes" becomes ".notes", then "notes".
    // Without it the later trim would leave a name starting with a dot.
    text = trim(withoutLeadingDots(trim(text)));
    // Cut at the 48th grapheme boundary so an emoji or accented letter is never split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Titles of fewer than 48 graphemes never reach the assignment below and stay whole.
    qsizetype cut = text.size();
    while (finder.toNextBoundary() != -1) {
        if (++count == 48) {
            cut = finder.position();
            break;
        }
    }
    // The cut can fall right after a space, hence the second trim.
    text = trim(text.left(cut));
    return text.isEmpty() ? std::string("Kestrova") : text.toStdString();
}

fs::path tempFolder() {
    const char* env = std::getenv("TMPDIR");
    const fs::path base = env && *env ? fs::path(env) : fs::path("/tmp");
    const uid_t uid = ::getuid();
    const fs::path folder = base / ("Kestrova-" + std::to_string(uid));
    // EEXIST is the normal case after the first call, so it says nothing about what stands there;
    // the lstat below decides that.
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
    // chmod follows links, so it may run only after the lstat test. Mode 0755 leaves 055 under the
    // mask and is tightened; 0700 leaves 0 and is not touched.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw KestrovaError("Kestrova's temporary folder is not safe to use.");
    }
    return folder;
}

fs::path privateFolder(std::string_view name) {
    const fs::path folder = tempFolder() / std::string(name);
    const uid_t uid = ::getuid();
    // The second pass exists for the symlink case: the first removes the link, the second makes
    // the folder. If a link is there again on the second pass, the call gives up and throws.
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
        // Only a link is removed. A regular file or another user's folder stays untouched and ends
        // in the exception.
        if (!S_ISLNK(info.st_mode) || ::unlink(folder.c_str()) != 0) {
            break;
        }
    }
    Log::warning("unsafe temporary folder " + folder.string() + ": " + std::strerror(errno));
    throw KestrovaError("Kestrova's temporary folder is not safe to use.");
}

// The upper case and the 36 characters without braces matter: removable(), which decides what the
// clean-up after a killed run may delete, accepts no lower-case digits and would leave such a work
// file behind.
std::string newUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::string writeFailureText(const std::error_code& error, std::string_view otherwise) {
    // std::errc has no value for a full quota, so EDQUOT is compared by number under both
    // categories an errno value may carry; PendingFile::commit() passes the generic one.
    if (error == std::errc::no_space_on_device ||
        (error.category() == std::generic_category() && error.value() == EDQUOT) ||
        (error.category() == std::system_category() && error.value() == EDQUOT)) {
        return "There isn't enough space on the disk to save the result.";
    }
    return std::string(otherwise);
}

fs::path temp(std::string_view ext) {
    // removable() matches this prefix, and a dot directly after the UUID, so both places must
    // change together.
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

fs::path Output::moveInto(const fs::path& file, const fs::path& destination,
                          std::string_view otherwise) {
    // Made first so that its destructor deletes the partial if anything below throws.
    PendingFile pending(destination);
    std::error_code ec;
    fs::rename(file, pending.tempPath(), ec);
    if (ec) {
        ec.clear();
        // A reserved name already has its empty partial, so the copy must be allowed to overwrite.
        // After a copy `file` still exists and is left to the caller, whereas a rename has
        // consumed it.
        fs::copy_file(file, pending.tempPath(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            Log::warning("copy " + file.string() + ": " + ec.message());
            throw KestrovaError(writeFailureText(ec, otherwise));
        }
    }
    // The returned path can differ from `destination`: if a reserved name was taken meanwhile,
    // commit() moves on to the next counter.
    return pending.commit();
}

void Output::writeBytes(const fs::path& file, std::string_view bytes,
                        std::string_view displayName) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only here. A failed open also leaves the
    // stream in a failed state, which lets the single test below cover opening, writing and
    // closing.
    out.close();
    if (!out) {
        Log::warning("write " + file.string() + " failed");
        throw KestrovaError("Couldn't save " + std::string(displayName) + ".");
    }
}

} // namespace kestrova
