#include "AIPipelines.h"

#include "core/KestrovaError.h"

#include <cmath>

namespace kestrova {

int64_t pipelines::estimateBytes(double duration, int bitrate) {
    // The 2 % covers the container's index and headers at speech bit rates.
    const double bytes = double(bitrate) * duration / 8 * 1.02;
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(bytes) || bytes >= limit || bytes <= -limit) {
        throw KestrovaError("The size of this much audio can't be estimated.");
    }
    return int64_t(bytes);
}

} // namespace kestrova
