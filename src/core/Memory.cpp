#include "Memory.h"

#include <malloc.h>

namespace kestrova::Memory {

void giveBack() noexcept {
    malloc_trim(0);
}

} // namespace kestrova::Memory
