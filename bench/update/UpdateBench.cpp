// The updater's side of bench/update:
//   kestrova_update_bench sign <archive> <version> <record>   signs with a new key, writes the
//                                                            record (version, digest,
//                                                            signature, public key), one a line
//   kestrova_update_bench stage <archive> <record> <install>  verifies and stages beside
//                                                            <install> (the archive is deleted)
#include "core/KestrovaError.h"
#include "updater/Release.h"
#include "updater/Stage.h"

#include <QByteArray>
#include <openssl/evp.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

using namespace kestrova;

// Signature and key bytes are arbitrary and may include a newline, which would split a field of
// the line-based record; Base64 keeps each on one line.
std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// Makes a fresh Ed25519 key pair on each run and writes only its public half to the record, so the
// private key is gone once this returns.
int sign(const std::string& archive, const std::string& version, const std::string& record) {
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_keygen_init(context.get());
    EVP_PKEY_keygen(context.get(), &raw);
    // Keygen hands over ownership through the raw pointer, so it is wrapped here to be freed on
    // every path.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, &EVP_PKEY_free);
    // A raw Ed25519 public key is 32 bytes and a signature 64; the length goes in as the buffer's
    // capacity and comes back as the bytes written, hence its reset before signing.
    std::string publicKey(32, '\0');
    std::size_t length = publicKey.size();
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                &length);
    const std::string digest = updater::fileSha256(archive);
    // The signature covers a text built from the release id, version and digest, so the archive's
    // bytes are bound only through their SHA-256.
    const std::string text = updater::signedText(updater::kReleaseId, version, digest);
    std::string signature(64, '\0');
    length = signature.size();
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> signer(EVP_MD_CTX_new(),
                                                                         &EVP_MD_CTX_free);
    // The digest type stays null because Ed25519 does its own hashing, and it signs only in one
    // call, without incremental updates.
    EVP_DigestSignInit(signer.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(signer.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::ofstream(record) << version << "\n"
                          << digest << "\n"
                          << base64(signature) << "\n"
                          << base64(publicKey) << "\n";
    return 0;
}

int stage(const std::string& archive, const std::string& record, const std::string& install) {
    std::ifstream in(record);
    updater::Release release;
    std::string publicKey;
    // The reads must follow the order in which sign writes the lines: version, digest, signature,
    // public key.
    std::getline(in, release.version);
    std::getline(in, release.sha256);
    std::getline(in, release.signature);
    std::getline(in, publicKey);
    // The signature is passed on still in Base64, while the public key is decoded to its raw bytes
    // first.
    updater::verifyAndStage(
        archive, release, install, "kestrova",
        updater::Trust{QByteArray::fromBase64(QByteArray::fromStdString(publicKey)).toStdString()});
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "sign" && argc == 5) {
            return sign(argv[2], argv[3], argv[4]);
        }
        if (mode == "stage" && argc == 5) {
            return stage(argv[2], argv[3], argv[4]);
        }
    } catch (const KestrovaError& error) {
        std::cerr << error.message() << "\n";
        return 1;
    }
    std::cerr << "usage: kestrova_update_bench sign <archive> <version> <record> | stage <archive> "
                 "<record> <install>\n";
    return 2;
}
