#include "core/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

// The sanitizer's allocator stands in for glibc's and keeps what is freed in quarantine.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROVA_GLIBC_MALLOC 0
#endif
#endif
#if !defined(KESTROVA_GLIBC_MALLOC) && defined(__SANITIZE_ADDRESS__)
#define KESTROVA_GLIBC_MALLOC 0
#endif
#ifndef KESTROVA_GLIBC_MALLOC
#define KESTROVA_GLIBC_MALLOC 1
#endif

namespace kestrova {
namespace {

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096 / (1 << 20);
}

// 96 MB in blocks of 4 MB, each filled and then freed, on a thread of its own (as a network
// is read on a worker thread).
void churn() {
    std::thread([] {
        std::vector<char*> blocks;
        for (int i = 0; i < 24; ++i) {
            blocks.push_back(new char[4 << 20]);
            std::memset(blocks.back(), 1, 4 << 20);
        }
        for (char* block : blocks) {
            delete[] block;
        }
    }).join();
}

TEST(Memory, KeepsWhatIsFreedUntilGivenBackThenTrimsAsBefore) {
    if (!KESTROVA_GLIBC_MALLOC) {
        GTEST_SKIP() << "glibc's allocator is replaced in this build";
    }
    const double base = residentMB();
    Memory::keepFreed();
    churn();
    EXPECT_GT(residentMB(), base + 80) << "freed blocks went back to the system";
    Memory::giveBack();
    // Ended: what is freed now goes back, the kept blocks with it (the thread that frees next
    // takes the same arena).
    churn();
    EXPECT_LT(residentMB(), base + 16) << "freed blocks stayed after giveBack";
}

} // namespace
} // namespace kestrova
