#pragma once
// What the updater's tests make for themselves: an Ed25519 key pair and signatures, release
// archives (good or tampered); the local https server is in the shared test support.

#include "HttpsServer.h"
#include "updater/Release.h"
#include "updater/Stage.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test {

struct KeyPair {
    std::string publicKey; // 32 raw bytes
    std::string privateKey;
    static KeyPair make();
    // base64 of the signature of `text`.
    std::string sign(const std::string& text) const;
    updater::Trust trust() const { return {publicKey}; }
};

// One entry of a test archive.
struct Entry {
    enum class Kind { file, folder, symlink, hardlink, fifo, device };
    std::string name;
    Kind kind = Kind::file;
    std::string content; // a file's bytes, a link's target
    unsigned mode = 0644;
};

// A .tar.gz with `entries`, in order.
void writeArchive(const std::filesystem::path& file, const std::vector<Entry>& entries);
// The entries of a release: "<root>/kestrova" (a script that writes "started <version>"
// into the file named by $KESTROVA_TEST_MARK), "<root>/release.json" and a data file.
std::vector<Entry> releaseEntries(const std::string& version,
                                  const std::string& id = std::string(updater::kReleaseId),
                                  const std::string& root = "Kestrova-2.0-linux-x86_64");
// The feed record for `archive` signed with `key` (signature over `version`).
updater::Release releaseFor(const std::filesystem::path& archive, const std::string& version,
                            const KeyPair& key, const std::string& url = "");

// A process standing in for the running program until stop() ends and reaps it, so that
// it no longer exists for "kill -0".
class StandIn {
public:
    StandIn();
    ~StandIn() { stop(); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    pid_t pid() const { return m_pid; }
    void stop();

private:
    pid_t m_pid = -1;
};

} // namespace kestrova::test
