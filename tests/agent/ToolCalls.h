#pragma once
// Calling one agent tool in-process, as the server does, with its results sent to a folder.

#include "TestSupport.h"
#include "agent/AgentResult.h"
#include "agent/AgentTools.h"
#include "agent/Args.h"
#include "core/Reporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::agent::test {

struct Call {
    AgentResult result;
    std::vector<std::filesystem::path> files; // the paths of the "• " lines, in order
    std::vector<std::string> statuses;
    std::vector<double> fractions;
};

inline Call call(const std::string& tool, const nlohmann::json& arguments,
                 const std::filesystem::path& folder, RunContext context = {}) {
    const AgentTool* found = AgentTools::byName(tool);
    if (!found) {
        throw std::runtime_error("no tool " + tool);
    }
    Call done;
    auto reporter = Reporter::make(
        [&](std::optional<double> fraction, std::optional<std::string> text) {
            if (fraction) {
                done.fractions.push_back(*fraction);
            }
            if (text) {
                done.statuses.push_back(*text);
            }
        },
        context.withFolderOverride(folder));
    done.result = found->run(Args(arguments), *reporter);
    size_t begin = 0;
    const std::string& text = done.result.text;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(begin, end - begin);
        if (line.rfind("• ", 0) == 0) {
            const std::string rest = line.substr(std::string("• ").size());
            done.files.emplace_back(rest.substr(0, rest.find(" — ")));
        }
        begin = end + 1;
    }
    return done;
}

// The refusal text of a call, or "" when it succeeds.
inline std::string refusal(const std::string& tool, const nlohmann::json& arguments,
                           const std::filesystem::path& folder) {
    try {
        call(tool, arguments, folder);
    } catch (const KestrovaError& error) {
        return error.message();
    }
    return "";
}

// Checks that a tool left its input file exactly as it was.
class Untouched {
public:
    explicit Untouched(std::filesystem::path file)
        : m_file(std::move(file)), m_bytes(kestrova::test::readFile(m_file)) {}
    ~Untouched() { EXPECT_EQ(kestrova::test::readFile(m_file), m_bytes) << m_file; }
    Untouched(const Untouched&) = delete;
    Untouched& operator=(const Untouched&) = delete;

private:
    std::filesystem::path m_file;
    std::string m_bytes;
};

// "go forward ten meters", 16 kHz speech from pocketsphinx's own test data.
inline std::filesystem::path goForward() {
    return kestrova::test::fixture("goforward.wav",
                                   {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i",
                                    "/usr/share/pocketsphinx/test/data/goforward.raw"});
}

} // namespace kestrova::agent::test
