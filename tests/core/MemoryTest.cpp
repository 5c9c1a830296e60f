#include "core/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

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
