#pragma once
// Proving a downloaded release and putting it beside the install: its SHA-256 against the
// feed, the Ed25519 signature of id, version and digest against the program's key, then a
// secure unpack into a private folder beside the install and a check of its release.json.
// Any thread; blocks.

#include "Release.h"

#include <filesystem>
#include <string>

namespace kestrova::updater {

struct Trust {
    std::string publicKey; // the 32 bytes of an Ed25519 public key
    // The key built into this program.
    static Trust builtIn();
};

// The lower-case hexadecimal SHA-256 of `file`, read in one pass from a mapping. Throws
// KestrovaError when it cannot be read.
std::string fileSha256(const std::filesystem::path& file);

// Where the new version waits beside `installDir` until the swap: ".<name>-update".
std::filesystem::path stagedPath(const std::filesystem::path& installDir);

// Checks `archive` (a .tar.gz whose one root folder holds `program` and release.json) for
// `release` and moves its root folder to stagedPath(installDir), replacing what stood there.
// The archive is deleted whatever happens. Throws KestrovaError on the first failure; nothing
// is unpacked unless digest and signature hold, and nothing is left but the staged folder.
std::filesystem::path verifyAndStage(const std::filesystem::path& archive, const Release& release,
                                     const std::filesystem::path& installDir,
                                     const std::string& program, const Trust& trust);

} // namespace kestrova::updater
