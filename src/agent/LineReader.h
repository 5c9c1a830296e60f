#pragma once
// Splits a byte stream into lines for the agent server.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova::agent {

// Reads `fd` until end of input (or a read error) and calls `onLine` for each line, without
// its line feed and a carriage return just before it; the last line may lack a line feed.
// A line longer than `maxBytes` is skipped unread and reported through `onTooLong`, so
// memory stays bounded. Both callbacks run on the calling thread.
void readLines(int fd, size_t maxBytes, const std::function<void(std::string_view)>& onLine,
               const std::function<void()>& onTooLong);

// The same over several descriptors read one after the other as one stream (a line may run
// from one into the next). `onLine` returns false to stop: the bytes already read after that
// line are returned, so that another reader can take over; empty at end of input.
std::string readLines(std::span<const int> fds, size_t maxBytes,
                      const std::function<bool(std::string_view)>& onLine,
                      const std::function<void()>& onTooLong);

} // namespace kestrova::agent
