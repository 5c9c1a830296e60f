/*
 * Builds the inputs an update needs: a fresh Ed25519 key pair, a gzipped tar archive, and a feed
 * record that ties the two together. The order matters: the archive has to be complete on disk
 * before releaseFor() hashes, measures and signs it, and rewriting it afterwards makes the record
 * stale, which tests use to simulate tampering. OpenSSL and libarchive handles sit in unique_ptrs
 * with their own free functions, so a throw releases them. A separate helper process plays the
 * program that is to be replaced.
 */
#include "UpdateFixtures.h"

#include "TestSupport.h"

#include <QByteArray>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <signal.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace kestrova::test {

namespace fs = std::filesystem;

namespace {

std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

} // namespace

KeyPair KeyPair::make() {
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    // EVP_PKEY_keygen allocates the key into this pointer; `key` takes ownership right after the
    // check, so nothing between may return or throw.
    EVP_PKEY* raw = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &raw) != 1) {
        throw std::runtime_error("no key");
    }
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, &EVP_PKEY_free);
    KeyPair pair;
    pair.publicKey.resize(32);
    pair.privateKey.resize(32);
    // The length is both input and output: it gives the buffer's capacity and comes back as the
    // bytes written. It is therefore set to 32 again before the second call.
    std::size_t length = 32;
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                                &length);
    length = 32;
    EVP_PKEY_get_raw_private_key(key.get(),
                                 reinterpret_cast<unsigned char*>(pair.privateKey.data()), &length);
    return pair;
}

std::string KeyPair::sign(const std::string& text) const {
    // Rebuilds the OpenSSL key from the raw bytes on each call, so a KeyPair holds only plain
    // strings and can be copied freely.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                     reinterpret_cast<const unsigned char*>(privateKey.data()),
                                     privateKey.size()),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    // An Ed25519 signature has 64 bytes, which become 88 base64 characters.
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 hashes internally, so no digest is named and the whole text goes in one
    // EVP_DigestSign call. `key` is tested first, so a private key that OpenSSL rejects ends in
    // the exception below.
    if (!key || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
        throw std::runtime_error("no signature");
    }
    return base64(signature);
}

void writeArchive(const fs::path& file, const std::vector<Entry>& entries) {
    const std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                         &archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    if (archive_write_open_filename(writer.get(), file.c_str()) != ARCHIVE_OK) {
        throw std::runtime_error("can't write " + file.string());
    }
    for (const Entry& item : entries) {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        archive_entry_set_perm(entry.get(), item.mode);
        switch (item.kind) {
        case Entry::Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // A tar header comes before the data and states its length, so the size has to be set
            // before archive_write_header.
            archive_entry_set_size(entry.get(), la_int64_t(item.content.size()));
            break;
        case Entry::Kind::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case Entry::Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), item.content.c_str());
            break;
        case Entry::Kind::hardlink:
            // A hard link is a regular-file entry with a link target; `content` names the target's
            // path, and no data follows.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), item.content.c_str());
            break;
        case Entry::Kind::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        case Entry::Kind::device:
            archive_entry_set_filetype(entry.get(), AE_IFCHR);
            // The device numbers are only recorded in the header. No device is created here, so
            // writing the archive needs no special rights.
            archive_entry_set_rdev(entry.get(), makedev(1, 3));
            break;
        }
        archive_write_header(writer.get(), entry.get());
        // For links `content` has already been used as the target, so only files with bytes in
        // them have data to write.
        if (item.kind == Entry::Kind::file && !item.content.empty()) {
            archive_write_data(writer.get(), item.content.data(), item.content.size());
        }
    }
    // Closing writes the end of the archive and flushes gzip, so callers can hash the file as soon
    // as this returns.
    archive_write_close(writer.get());
}

std::vector<Entry> releaseEntries(const std::string& version, const std::string& id,
                                  const std::string& root) {
    // Folders come before what they contain. `version` goes into both the script and release.json,
    // and the link's target is relative, so it still resolves after the root folder is moved or
    // renamed.
    return {
        {root, Entry::Kind::folder, "", 0755},
        {root + "/kestrova", Entry::Kind::file,
         "#!/bin/sh\necho \"started " + version + "\" > \"$KESTROVA_TEST_MARK\"\n", 0755},
        {root + "/release.json", Entry::Kind::file,
         "{\"id\": \"" + id + "\", \"version\": \"" + version + "\"}", 0644},
        {root + "/share", Entry::Kind::folder, "", 0755},
        {root + "/share/data.txt", Entry::Kind::file, "the new version's data\n", 0644},
        {root + "/share/link", Entry::Kind::symlink, "data.txt", 0777},
    };
}

updater::Release releaseFor(const fs::path& archive, const std::string& version, const KeyPair& key,
                            const std::string& url) {
    updater::Release release;
    release.version = version;
    release.url = url;
    // Hash and size are read from the file as it is now. The signed text is made from the release
    // id, the version and this hash; `url` and `size` are not passed to it.
    release.sha256 = updater::fileSha256(archive);
    release.size = std::int64_t(fs::file_size(archive));
    release.signature = key.sign(updater::signedText(updater::kReleaseId, version, release.sha256));
    return release;
}

StandIn::StandIn() {
    // The child turns into a 60-second sleep, so it ends by itself even if stop() is never
    // reached. If exec fails, _exit keeps the child from running on as a second copy of the tests.
    // A failed fork leaves -1, which stop() ignores.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

void StandIn::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // Makes a second stop(), such as the destructor's, do nothing instead of signalling a
        // process id the system may have given to another process. The waitpid before it matters
        // too: a killed but unreaped child still answers "kill -0".
        m_pid = -1;
    }
}

} // namespace kestrova::test
