/*
 * Turns a downloaded archive into a staged folder beside the install, in a fixed order: digest,
 * signature, write access, unpack, contents, rename. verifyAndStage() drives the chain, and the
 * digest it computes from the file is the one the signature must cover. unpack() streams entries
 * from a libarchive reader to a disk writer, and confine() rewrites an entry's paths before the
 * writer sees it. Failures travel up as KestrovaError, and Finally objects then remove the private
 * folder and the archive. The finished folder is moved within one parent folder, to the place
 * stagedPath() names.
 */
#include "Stage.h"

#include "core/FileRead.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Strings.h"

#include <QByteArray>
#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova::updater {

namespace fs = std::filesystem;

namespace {

// mkdtemp adds six characters to this, and removeStaleUnpacks() recognises leftovers by the prefix
// and that length, so the two must stay in step.
constexpr const char* kUnpackPrefix = ".Kestrova-unpack-";
constexpr const char* kRefusedEntry = "The update holds a file Kestrova won't unpack, so it wasn't "
                                      "installed.";
constexpr const char* kNotKestrova = "The update doesn't contain Kestrova.";

// Runs `action` when it goes out of scope.
template <typename F> class Finally {
public:
    explicit Finally(F action) : m_action(std::move(action)) {}
    // Runs on return and on a throw alike. A destructor is noexcept, so an action that threw would
    // end the program; the file removals passed in therefore use the error_code overloads.
    ~Finally() { m_action(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F m_action;
};

std::optional<std::string> base64Decode(std::string_view text) {
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded.toStdString();
}

bool signatureHolds(const std::string& message, std::string_view signature64, const Trust& trust) {
    const std::optional<std::string> signature = base64Decode(signature64);
    // An Ed25519 signature is 64 raw bytes (88 base64 characters) and its public key 32; an empty
    // key, as builtIn() gives for an undecodable constant, stops here.
    if (!signature || signature->size() != 64 || trust.publicKey.size() != 32) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(trust.publicKey.data()),
                                    trust.publicKey.size()),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    // The chain stops at the first failure, so a null key or context is not passed on. The digest
    // argument is null because Ed25519 hashes the message itself. The comparison with 1 matters:
    // OpenSSL reports errors with 0 or negative values, and a negative one would count as true.
    return key && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
               signature->size(), reinterpret_cast<const unsigned char*>(message.data()),
               message.size()) == 1;
}

// The path's components, or none when it is empty, absolute or steps out with "..".
std::optional<std::vector<std::string>> innerParts(std::string_view name) {
    if (name.empty() || name.front() == '/') {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    // "Kestrova/./bin/" gives {"Kestrova", "bin"}: the iterator yields "." and, for the trailing
    // slash, an empty part, and both are dropped.
    for (const fs::path& part : fs::path(name)) {
        const std::string text = part.string();
        if (text == "..") {
            return std::nullopt;
        }
        if (!text.empty() && text != ".") {
            parts.push_back(text);
        }
    }
    // A name such as "./" leaves nothing and is refused, so callers may take front() of the
    // result.
    return parts.empty() ? std::nullopt : std::optional(parts);
}

// Whether a link at `entry` (its components) pointing to `target` stays inside the root
// folder, the first component.
bool linkStaysInside(const std::vector<std::string>& entry, std::string_view target) {
    if (target.empty() || target.front() == '/') {
        return false;
    }
    // A link's target is read from the folder that holds the link, so the walk starts without the
    // last component. For {"K", "lib", "a"} and "../bin/b" it goes from {K, lib} to {K}, then {K,
    // bin}, then {K, bin, b}, and the link is accepted.
    std::vector<std::string> at(entry.begin(), entry.end() - 1);
    for (const fs::path& part : fs::path(target)) {
        const std::string text = part.string();
        if (text == "..") {
            // With one component left, ".." would leave the root folder: from {K, lib}, "../../x"
            // fails at its second step, even if a later part would come back in.
            if (at.size() <= 1) {
                return false;
            }
            at.pop_back();
        } else if (!text.empty() && text != ".") {
            at.push_back(text);
        }
    }
    return true;
}

std::string libraryError(struct archive* handle) {
    // libarchive may have no message, and building a std::string from null is undefined.
    const char* text = archive_error_string(handle);
    return text ? text : "";
}

// Does not return: `detail` goes to the log and `sentence` into the exception. Callers depend on
// that, since they dereference the optional they have just tested right after the call.
void refuse(const std::string& detail, const char* sentence = kRefusedEntry) {
    Log::warning("update archive: " + detail);
    throw KestrovaError(sentence);
}

// Refuses an entry that is not a plain file, folder or link inside `root`, or that is
// set-id; points it, and a hard link's target, into `folder` with this user's permissions.
void confine(archive_entry* entry, const std::string& name, const std::vector<std::string>& parts,
             const std::string& root, const fs::path& folder) {
    const mode_t type = archive_entry_filetype(entry);
    const mode_t mode = archive_entry_perm(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
        refuse("entry \"" + name + "\" is a device, pipe or socket");
    }
    if ((mode & (S_ISUID | S_ISGID)) != 0) {
        refuse("entry \"" + name + "\" is set-id");
    }
    if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (!target || !linkStaysInside(parts, target)) {
            refuse("link \"" + name + "\" points outside the folder");
        }
    }
    // A hard link names its target from the archive's top, as an entry name does, so it goes
    // through innerParts() and gets the folder put in front. A symbolic link's target is relative
    // to the link and stays as it is.
    if (const char* hardlink = archive_entry_hardlink(entry)) {
        const std::optional<std::vector<std::string>> target = innerParts(hardlink);
        if (!target || target->front() != root) {
            refuse("hard link \"" + name + "\" points outside the folder");
        }
        archive_entry_set_hardlink(entry, (folder / hardlink).c_str());
    }
    archive_entry_set_pathname(entry, (folder / name).c_str());
    // Owner and group are this user's; set-id bits were refused above.
    archive_entry_set_perm(entry, mode & 0777);
}

// Copies the data of the entry just read from `reader` to `writer`.
void copyData(struct archive* reader, struct archive* writer, const std::string& name) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF) {
            break;
        }
        if (read != ARCHIVE_OK) {
            refuse(std::string("read \"") + name + "\": " + libraryError(reader), kNotKestrova);
        }
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            Log::warning(std::string("update archive: write: ") + libraryError(writer));
            throw KestrovaError(Output::writeFailureText(
                std::error_code(archive_errno(writer), std::generic_category()),
                "Kestrova couldn't unpack the update."));
        }
    }
}

// Unpacks the .tar.gz `archive` into `folder` (empty, canonical) and returns its one root
// folder's name.
std::string unpack(const fs::path& archive, const fs::path& folder) {
    const std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                               &archive_read_free);
    const std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(
        archive_write_disk_new(), &archive_write_free);
    if (!reader || !writer) {
        throw KestrovaError("Kestrova ran out of memory while unpacking the update.");
    }
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Names are checked below as well: libarchive's own check of absolute names would also
    // refuse the destination folder put in front of them.
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                          ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), archive.c_str(), 1 << 16) != ARCHIVE_OK) {
        refuse("open: " + libraryError(reader.get()), kNotKestrova);
    }
    std::string root;
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) {
            break;
        }
        if (next != ARCHIVE_OK) {
            refuse(std::string("read: ") + libraryError(reader.get()), kNotKestrova);
        }
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        const std::optional<std::vector<std::string>> parts = innerParts(name);
        if (!parts) {
            refuse("entry \"" + name + "\" is outside the folder");
        }
        if (root.empty()) {
            root = parts->front();
        } else if (parts->front() != root) {
            refuse("entry \"" + name + "\" is outside the root folder \"" + root + "\"");
        }
        // Must come before the header is written: the writer creates the file at the path and with
        // the permissions the entry holds at that moment.
        confine(entry, name, *parts, root, folder);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            refuse(std::string("write \"") + name + "\": " + libraryError(writer.get()));
        }
        if (archive_entry_size(entry) > 0) {
            copyData(reader.get(), writer.get(), name);
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            refuse(std::string("finish \"") + name + "\": " + libraryError(writer.get()));
        }
    }
    // Closing sets the folder times and permissions the writer put off until their contents were
    // in place, so its result counts. An empty root means the archive had no entries.
    if (archive_write_close(writer.get()) != ARCHIVE_OK || root.empty()) {
        refuse("no entries, or the last could not be finished", kNotKestrova);
    }
    return root;
}

void checkReleaseFile(const fs::path& root, const Release& release, const std::string& program) {
    const FileRead::Result text = FileRead::bounded(root / "release.json", 64 * 1024);
    if (text.error) {
        refuse("no readable release.json", kNotKestrova);
    }
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the next test.
    const nlohmann::json facts = nlohmann::json::parse(text.bytes, nullptr, false);
    const auto id = facts.is_object() ? facts.find("id") : facts.end();
    if (!facts.is_object() || id == facts.end() || *id != kReleaseId) {
        refuse("release.json names another program", kNotKestrova);
    }
    const auto version = facts.find("version");
    // A missing version, or one that isn't a JSON string, is refused too. This ties the contents
    // to the version that was offered and signed.
    if (version == facts.end() || *version != release.version) {
        refuse("release.json holds another version than " + release.version,
               "The update holds another version than the one offered, so it wasn't installed.");
    }
    struct stat programFacts {};
    if (::lstat((root / program).c_str(), &programFacts) != 0 || !S_ISREG(programFacts.st_mode) ||
        (programFacts.st_mode & S_IXUSR) == 0) {
        refuse("no program \"" + program + "\"", kNotKestrova);
    }
}

} // namespace

// A constant that doesn't decode gives an empty key, and signatureHolds() then refuses every
// signature.
Trust Trust::builtIn() {
    return Trust{base64Decode(KESTROVA_UPDATE_PUBLIC_KEY).value_or(std::string())};
}

std::string fileSha256(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat facts {};
    if (fd < 0 || ::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        Log::warning("update: can't read " + file.string());
        throw KestrovaError("Kestrova couldn't read the download.");
    }
    const Finally closer([fd] { ::close(fd); });
    const std::size_t size = std::size_t(facts.st_size);
    // mmap fails for a length of 0, so an empty file keeps a null mapping and is hashed as an
    // empty message below.
    void* mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    if (mapped == MAP_FAILED) {
        throw KestrovaError("Kestrova couldn't read the download.");
    }
    const Finally unmapper([mapped, size] {
        if (mapped) {
            ::munmap(mapped, size);
        }
    });
    if (mapped) {
        ::madvise(mapped, size, MADV_SEQUENTIAL);
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(mapped ? mapped : "", size, digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        throw KestrovaError("Kestrova couldn't read the download.");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3f gives hex[3] and hex[15], "3f". The 32 bytes of SHA-256
        // give 64 digits.
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
}

// "/opt/Kestrova" gives "/opt/.Kestrova-update". Sharing the parent folder suits rename(), which
// can't cross file systems. The path must not end in a slash, or filename() is empty.
fs::path stagedPath(const fs::path& installDir) {
    std::string name = ".";
    name += installDir.filename().string();
    name += "-update";
    return installDir.parent_path() / name;
}

namespace {

// An unpack folder left by an update that was killed: ours, a real folder, and older than
// any unpack takes, so one in progress elsewhere is never touched.
void removeStaleUnpacks(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        struct stat facts {};
        // The length test asks for the prefix plus mkdtemp's six characters. lstat keeps a link
        // from passing as a folder, and 3600 seconds since the last change is the age that counts
        // as abandoned.
        if (name.size() != std::strlen(kUnpackPrefix) + 6 || !name.starts_with(kUnpackPrefix) ||
            ::lstat(entry->path().c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) ||
            facts.st_uid != ::getuid() || ::time(nullptr) - facts.st_mtime < 3600) {
            continue;
        }
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
        Log::info("update: removed the leftover " + entry->path().string());
    }
}

} // namespace

fs::path verifyAndStage(const fs::path& archive, const Release& release, const fs::path& installDir,
                        const std::string& program, const Trust& trust) {
    // Set up before the first check, so a failed digest deletes the archive as well.
    const Finally removeArchive([&archive] {
        std::error_code ignored;
        fs::remove(archive, ignored);
    });
    const std::string digest = fileSha256(archive);
    if (digest != Strings::asciiLower(release.sha256)) {
        throw KestrovaError(
            "The download didn't match the published checksum, so it wasn't installed.");
    }
    // The signature covers the digest just computed, so it vouches for these bytes under this id
    // and version. It must hold before unpack() parses anything.
    if (!signatureHolds(signedText(kReleaseId, release.version, digest), release.signature,
                        trust)) {
        Log::warning("update: the signature of " + release.version + " does not hold");
        throw KestrovaError("The update isn't signed by Kestrova's maker, so it wasn't installed.");
    }
    const fs::path folder = installDir.parent_path();
    // Both the private folder and the staged one are created in the parent, so a missing write
    // permission is reported before unpacking starts.
    if (::access(folder.c_str(), W_OK) != 0) {
        throw KestrovaError("Kestrova can't replace itself in " + folder.string() +
                            ". Move Kestrova to Applications, or run the installer again.");
    }
    removeStaleUnpacks(folder);
    std::string pattern = (folder / (std::string(kUnpackPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const std::error_code error(errno, std::generic_category());
        Log::warning("update: mkdtemp in " + folder.string() + ": " + error.message());
        throw KestrovaError(
            Output::writeFailureText(error, "Kestrova couldn't unpack the update."));
    }
    // Links in the path are resolved first, because ARCHIVE_EXTRACT_SECURE_SYMLINKS would refuse a
    // destination that runs through one.
    const fs::path privateFolder = fs::canonical(pattern);
    const Finally removeUnpacked([&privateFolder] {
        std::error_code ignored;
        fs::remove_all(privateFolder, ignored);
    });
    const fs::path root = privateFolder / unpack(archive, privateFolder);
    struct stat facts {};
    // An archive whose root entry is a single file or a link can get through unpack(), so the type
    // is checked on disk.
    if (::lstat(root.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        refuse("the root entry is not a folder", kNotKestrova);
    }
    checkReleaseFile(root, release, program);
    const fs::path staged = stagedPath(installDir);
    std::error_code ignored;
    // rename() can't replace a folder that has contents, so the old one goes first. A failed
    // removal is ignored here because the rename then fails and reports it.
    fs::remove_all(staged, ignored);
    if (::rename(root.c_str(), staged.c_str()) != 0) {
        const std::error_code error(errno, std::generic_category());
        Log::warning("update: staging into " + staged.string() + ": " + error.message());
        throw KestrovaError(
            Output::writeFailureText(error, "Kestrova couldn't put the update in place."));
    }
    return staged;
}

} // namespace kestrova::updater
