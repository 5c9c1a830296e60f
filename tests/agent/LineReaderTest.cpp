/*
 * Tests both forms of readLines. One reads a single descriptor to its end and reports lines over
 * the limit through a second callback. The other reads a list of descriptors as one stream, lets
 * the line callback stop it, and returns the bytes it had read past that line. The first is fed
 * through a pipe, the second from in-memory files.
 */
#include "agent/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrova::agent {
namespace {

// Feeds `input` through a pipe and returns the lines read, "<too long>" for refused ones.
std::vector<std::string> linesOf(const std::string& input, size_t maxBytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Writing needs its own thread: a pipe holds a limited amount, so an input of 200,000 bytes
    // would block before readLines started.
    std::thread writer([&] {
        size_t done = 0;
        while (done < input.size()) {
            // A write to a pipe may take just part of the bytes, so the loop goes on from where it
            // stopped.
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
    // The thread uses this function's locals by reference and must end before they go.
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
    // With a limit of 100, a line of exactly 100 bytes passes. A carriage return is dropped before
    // a line feed but kept inside a line, and a last line without a line feed still counts.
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

// A descriptor holding `bytes` from its start.
int filled(const std::string& bytes) {
    const int fd = ::memfd_create("line-reader-test", MFD_CLOEXEC);
    // Writing leaves the offset at the end, so it is moved back for the reader.
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

TEST(LineReader, ReadsSeveralInputsAsOneStreamAndStopsWithTheRestUnread) {
    struct Case {
        std::vector<std::string> inputs;
        // Empty in the cases that read to the end, as none of them has an empty line to match it.
        std::string stopAt; // the line whose callback returns false
        std::vector<std::string> lines;
        std::string rest;
    };
    const std::vector<Case> cases = {
        // A line runs from the first input into the second.
        {{"one\ntw", "o\nthree"}, "", {"one", "two", "three"}, ""},
        // The bytes read after the stopping line come back, a partial line included.
        {{"call\nping\npar", "tial\n"}, "call", {"call"}, "ping\npar"},
        {{"a\n", "stop\nb\n"}, "stop", {"a", "stop"}, "b\n"},
        {{"", "only\n"}, "", {"only"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs.front());
        std::vector<int> fds;
        for (const std::string& input : c.inputs) {
            fds.push_back(filled(input));
        }
        std::vector<std::string> lines;
        // In the second case “call” stops the reading while the first input is in memory, so
        // “ping\npar” comes back and “tial” stays in the second descriptor.
        const std::string rest = readLines(
            fds, 100,
            [&](std::string_view line) {
                lines.emplace_back(line);
                return line != c.stopAt;
            },
            [] {});
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(rest, c.rest);
        for (const int fd : fds) {
            ::close(fd);
        }
    }
}

} // namespace
} // namespace kestrova::agent
