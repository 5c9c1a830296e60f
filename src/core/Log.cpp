/*
 * Writes each message to standard error as one prefixed line, under a single mutex so that threads
 * take turns.
 */
#include "Log.h"

#include <cstdio>
#include <mutex>

namespace kestrova::Log {
namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
void write(std::string_view level, std::string_view text) {
    std::lock_guard guard(lock());
    // The explicit lengths are needed because a string_view may lack a terminating zero.
    std::fprintf(stderr, "kestrova: %.*s: %.*s\n", int(level.size()), level.data(),
                 int(text.size()), text.data());
}
} // namespace

void warning(std::string_view text) {
    write("warning", text);
}
void info(std::string_view text) {
    write("info", text);
}

} // namespace kestrova::Log
