#include "Memory.h"

#include <malloc.h>

namespace kestrova::Memory {

void limitArenas() noexcept {
    mallopt(M_ARENA_MAX, 2);
}

void giveBack() noexcept {
    malloc_trim(0);
}

} // namespace kestrova::Memory
