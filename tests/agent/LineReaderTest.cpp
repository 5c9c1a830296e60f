#include "agent/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrova::agent {
namespace {

// Feeds `input` through a pipe and returns the lines read, "<too long>" for refused ones.
std::vector<std::string> linesOf(const std::string& input, size_t maxBytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
            if (n <= 0) {
                break;
            }
            done += size_t(n);
        }
        ::close(fds[1]);
    });
    std::vector<std::string> lines;
    readLines(
        fds[0], maxBytes, [&](std::string_view line) { lines.emplace_back(line); },
        [&] { lines.emplace_back("<too long>"); });
    writer.join();
    ::close(fds[0]);
    return lines;
}

TEST(LineReader, SplitsLinesAndBoundsTheirLength) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;
    };
    const std::string big(200000, 'x');
    const std::vector<Case> cases = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"", {}},
        {"a\rb\n", {"a\rb"}},
        {big + "\nok\n", {"<too long>", "ok"}},
        {"ok\n" + big, {"ok", "<too long>"}},
        {std::string(100, 'y') + "\n", {std::string(100, 'y')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(linesOf(c.input, 100), c.lines);
    }
}

} // namespace
} // namespace kestrova::agent
