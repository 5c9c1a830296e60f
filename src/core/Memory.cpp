#include "Memory.h"

#include <malloc.h>

#include <atomic>

namespace kestrova::Memory {

namespace {
// Set by keepFreed() until giveBack(): glibc's own sliding thresholds stay untouched in a
// process that never asks to keep memory.
std::atomic<bool> keeping = false;
} // namespace

void limitArenas() noexcept {
    mallopt(M_ARENA_MAX, 2);
}

void keepFreed() noexcept {
    keeping = true;
    // The largest block glibc serves from an arena; a gigabyte of top padding keeps the
    // heaps of other threads' arenas as well.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 1 << 30);
}

void giveBack() noexcept {
    if (keeping.exchange(false)) {
        // glibc's starting values: the tops of heaps beyond them go back as blocks are freed
        // (malloc_trim below reaches only the main one).
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        mallopt(M_TOP_PAD, 128 << 10);
    }
    malloc_trim(0);
}

} // namespace kestrova::Memory
