/*
 * Sets up a throwaway https server for tests. The constructor has openssl create a certificate
 * authority and a server certificate signed by it, then forks a python3 child and reads the port
 * from the first line the child prints. url() builds on that port, requests() reads the log in the
 * served folder, and the destructor ends the child.
 */
#include "HttpsServer.h"

#include "TestSupport.h"
#include "core/Process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kestrova::test {

namespace fs = std::filesystem;

namespace {

// Needs at least two arguments, since the error message names the program and its subcommand.
void run(const std::vector<std::string>& argv) {
    if (!Process::run(argv, {}).succeeded()) {
        throw std::runtime_error("failed: " + argv.front() + " " + argv.at(1));
    }
}

} // namespace

HttpsServer::HttpsServer(fs::path folder) : m_folder(std::move(folder)) {
    const fs::path pki = m_folder / "pki";
    fs::create_directories(pki);
    m_ca = pki / "ca.pem";
    const std::string ec = "ec_paramgen_curve:prime256v1";
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
         (pki / "ca.key").string(), "-out", m_ca.string(), "-days", "2", "-subj",
         "/CN=Kestrova test CA"});
    run({"openssl", "req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
         (pki / "server.key").string(), "-out", (pki / "server.csr").string(), "-subj",
         "/CN=127.0.0.1"});
    // Clients that connect to an IP address match it against the subjectAltName, so the address
    // has to be listed there.
    writeFile(pki / "ext.cnf", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    run({"openssl", "x509", "-req", "-in", (pki / "server.csr").string(), "-CA", m_ca.string(),
         "-CAkey", (pki / "ca.key").string(), "-CAcreateserial", "-out",
         (pki / "server.pem").string(), "-days", "2", "-extfile", (pki / "ext.cnf").string()});
    int pipe[2];
    if (::pipe(pipe) != 0) {
        throw std::runtime_error("no pipe");
    }
    m_pid = ::fork();
    // The child's standard output becomes the pipe. If python3 cannot be started, the child exits
    // without printing a port.
    if (m_pid == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::close(pipe[1]);
        const std::string script = KESTROVA_HTTPS_SERVER;
        const std::string cert = (pki / "server.pem").string();
        const std::string key = (pki / "server.key").string();
        ::execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), m_folder.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    // The parent's write end is closed by now; if it stayed open, a child that died early would
    // leave this read waiting for ever.
    std::string line;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    ::close(pipe[0]);
    // An empty or non-numeric line gives 0 and is treated as a failed start.
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) {
        throw std::runtime_error("the https server did not start");
    }
}

HttpsServer::~HttpsServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> HttpsServer::requests() const {
    std::vector<std::string> lines;
    // With no log file yet, getline fails at once and the result is empty.
    std::ifstream in(m_folder / "requests.log");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace kestrova::test
