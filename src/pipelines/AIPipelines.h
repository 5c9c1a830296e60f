#pragma once
// Small shared steps of the pipelines: closed ranges of seconds and their arithmetic.
// Pure functions; safe from any thread.

#include <vector>

namespace kestrova {

// A closed range of seconds, lower ≤ upper.
struct SecondsRange {
    double lower = 0;
    double upper = 0;
    double length() const noexcept { return upper - lower; }
    bool operator==(const SecondsRange&) const = default;
};

namespace AIPipelines {

// `ranges` with every range of `removing` taken out, one removed range after another.
// Pieces of 0.05 s or less are dropped; what is left keeps the order of the ranges it came
// from. With nothing to remove the ranges come back unchanged.
std::vector<SecondsRange> subtract(const std::vector<SecondsRange>& ranges,
                                   const std::vector<SecondsRange>& removing);

} // namespace AIPipelines

namespace TavroPipelines {

// The disjoint ranges covering the same time as `ranges`, in ascending order; overlapping
// and touching ranges are joined.
std::vector<SecondsRange> merged(std::vector<SecondsRange> ranges);

} // namespace TavroPipelines

} // namespace kestrova
