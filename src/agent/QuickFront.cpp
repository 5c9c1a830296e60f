/*
 * Answers protocol lines from a parsed catalog until one needs the full server, then replaces the
 * process image with it. readLines feeds each line to a callback that either lets Front answer it
 * or stops the loop; the stopped line and the input read after it go into an in-memory file whose
 * descriptor number is passed on the command line. When that hand-over fails, the same bytes are
 * read again here, with Front answering tool calls by an error. catalogJson and readCatalog are
 * the two ends of the catalog format and must agree on its keys.
 */
#include "QuickFront.h"

#include "AgentProtocol.h"
#include "Instructions.h"
#include "LineReader.h"

#include "core/Output.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrova::agent {

using nlohmann::json;

namespace {

// Equal to kServerMaxLineBytes in ServerProcess.cpp: 16 * 1024 * 1024 = 16777216 bytes. With a
// larger cap here, a line taken by this process could be refused after the hand-over.
constexpr size_t kMaxLineBytes = size_t(16) * 1024 * 1024;

class Front : public AgentProtocol {
public:
    using AgentProtocol::AgentProtocol;

    // Set after a failed hand-over and not cleared again; from then on lines skip needsFullServer
    // and go straight to handle.
    bool broken = false; // the full server could not start

protected:
    void call(const RequestId& id, const json&) override {
        // Reached only when the full server could not be started.
        reply(id, {{"content", json::array({{{"type", "text"},
                                             {"text", "Kestrova's tools couldn't start. "
                                                      "Reinstall Kestrova, then try again."}}})},
                   {"isError", true}});
    }
    void cancelled(const json&) override {}
};

// A write may take only part of the bytes, so the view shrinks by what was taken and the loop goes
// on; an empty view succeeds without a write.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// A descriptor, open across exec, holding `bytes` from its start; -1 on failure.
int handOverInput(std::string_view bytes) {
    // The flags stay 0 because MFD_CLOEXEC would close the descriptor at execv, and the full
    // server would find nothing behind its number.
    const int fd = ::memfd_create("kestrova-mcp-input", 0);
    if (fd < 0) {
        return -1;
    }
    // Writing leaves the offset at the end, and the offset is carried across execv; without the
    // rewind the next reader would see end of file at once.
    if (!writeAll(fd, bytes) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ToolCatalog readCatalog(std::string_view catalog) {
    const json parsed = json::parse(catalog);
    ToolCatalog result;
    for (const json& entry : parsed.at("tools")) {
        AgentTool tool;
        tool.name = entry.at("name").get<std::string>();
        tool.title = entry.at("title").get<std::string>();
        tool.description = entry.at("description").get<std::string>();
        tool.properties = entry.at("properties");
        tool.required = entry.at("required").get<std::vector<std::string>>();
        tool.readOnly = entry.at("readOnly").get<bool>();
        result.tools.push_back(std::move(tool));
    }
    result.routes = parsed.at("routes").get<std::string>();
    return result;
}

std::string catalogJson(const std::vector<AgentTool>& tools) {
    json entries = json::array();
    for (const AgentTool& tool : tools) {
        entries.push_back({{"name", tool.name},
                           {"title", tool.title},
                           {"description", tool.description},
                           {"properties", tool.properties},
                           {"required", tool.required},
                           {"readOnly", tool.readOnly}});
    }
    const json catalog{{"tools", entries}, {"routes", routingLines(recordsOf(tools))}};
    return catalog.dump(1);
}

bool needsFullServer(std::string_view line) {
    // The last argument turns exceptions off: bad JSON gives a discarded value, which is neither
    // array nor object and so ends in false below.
    const json message = json::parse(line.begin(), line.end(), nullptr, false);
    if (message.is_array()) {
        return true;
    }
    if (!message.is_object()) {
        return false; // a parse error, answered here as there
    }
    const auto method = message.find("method");
    return method != message.end() && *method == "tools/call";
}

void runQuickFront(int argc, char** argv, const std::filesystem::path& full,
                   std::string_view catalog, std::string version) {
    std::signal(SIGPIPE, SIG_IGN);
    // As in the full server: only the Wire writes to the real standard output.
    const int protocolOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    // Partial results of a killed earlier server go at every start, as in the full server.
    PendingFile::removeStale();
    const ToolCatalog known = readCatalog(catalog);
    Wire wire;
    wire.open(protocolOut, [] { ::_exit(0); });
    Front front({[&known]() -> const std::vector<AgentTool>& { return known.tools; },
                 [&known] { return instructionsFor(known.routes); }},
                wire, std::move(version));

    std::vector<int> input{STDIN_FILENO};
    for (;;) {
        std::string waiting;
        std::string rest = readLines(
            input, kMaxLineBytes,
            [&](std::string_view line) {
                // Returning false ends readLines. The added line feed also keeps `waiting`
                // non-empty, which is how a stop is told from end of input below.
                if (!front.broken && needsFullServer(line)) {
                    waiting = std::string(line) + "\n";
                    return false;
                }
                front.handle(line);
                return true;
            },
            [&front] { front.refuseLine(); });
        if (waiting.empty()) {
            ::_exit(0); // end of input
        }
        // If B stopped the loop and C had already been read behind it, this gives B, a line feed,
        // then C. Without `rest`, C would be lost, since it has already left standard input.
        waiting += rest;
        const int handed = handOverInput(waiting);
        if (handed >= 0) {
            // args holds bare pointers into this string and into `full`, so both must live until
            // execv.
            const std::string fd = std::to_string(handed);
            std::vector<char*> args{const_cast<char*>(full.c_str()), const_cast<char*>("--mcp"),
                                    const_cast<char*>("--mcp-input"),
                                    const_cast<char*>(fd.c_str())};
            // "--mcp" is already in place, so the caller's copy is dropped: with descriptor 5,
            // "--mcp --x" becomes "--mcp --mcp-input 5 --x".
            for (int i = 1; i < argc; ++i) {
                if (std::string_view(argv[i]) != "--mcp") {
                    args.push_back(argv[i]);
                }
            }
            args.push_back(nullptr);
            // A stop during the hand-over waits, blocked across execv, for the full server's
            // own handler; the default action would end the new program with the signal.
            sigset_t stops;
            sigemptyset(&stops);
            for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
                sigaddset(&stops, stop);
            }
            sigset_t before;
            ::sigprocmask(SIG_BLOCK, &stops, &before);
            ::dup2(protocolOut, STDOUT_FILENO);
            ::execv(full.c_str(), args.data());
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            std::fprintf(stderr, "kestrova: %s could not start\n", full.c_str());
            ::close(handed);
        }
        // Without the full server, calls get an error; the unanswered lines come first.
        front.broken = true;
        const int again = handOverInput(waiting);
        input = again >= 0 ? std::vector<int>{again, STDIN_FILENO} : std::vector<int>{STDIN_FILENO};
    }
}

} // namespace kestrova::agent
