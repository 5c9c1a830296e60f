#pragma once
// The Quality picker of the pages that write a lossy format at a bit rate the person picks.

#include "core/Option.h"

#include <array>
#include <cstdint>

namespace kestrova::pipelines {

// Bit rates in kbps, smallest first. The agent passes any whole number in its option's range
// instead, so these have no agent names.
inline constexpr std::array<Choice<int64_t>, 4> qualities{{
    {"", "128 kbps (small)", 128},
    {"", "192 kbps (great)", 192},
    {"", "256 kbps (best)", 256},
    {"", "320 kbps", 320},
}};

} // namespace kestrova::pipelines
