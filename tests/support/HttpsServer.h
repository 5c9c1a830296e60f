#pragma once
// A local https server on 127.0.0.1 for tests of downloads: https_server.py serving a
// folder, with a certificate authority made for the run (trust it through caFile()).

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test {

// The https server of https_server.py serving `folder`, with a CA made for it.
class HttpsServer {
public:
    explicit HttpsServer(std::filesystem::path folder);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;
    std::string url(const std::string& path) const; // "https://127.0.0.1:<port><path>"
    const std::filesystem::path& caFile() const { return m_ca; }
    // The requests so far, "<path> <range or ->" each.
    std::vector<std::string> requests() const;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_ca;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace kestrova::test
