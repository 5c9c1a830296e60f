/*
 * Walks the recording from cut to cut, measuring each piece from the cut actually chosen, so an
 * early cut moves the later ones forward too.
 */
#include "QuietPoints.h"

namespace kestrova::QuietPoints {

std::vector<std::size_t> cutPoints(std::span<const float> samples, double rate,
                                   const PieceRule& rule) {
    // Lengths in whole samples, fractions dropped.
    const auto piece = static_cast<std::size_t>(rule.pieceSeconds * rate);
    const auto search = static_cast<std::size_t>(rule.searchSeconds * rate);
    const auto window = static_cast<std::size_t>(rule.windowSeconds * rate);
    const std::size_t total = samples.size();

    std::vector<std::size_t> cuts{0};
    std::size_t last = 0;
    // The tail keeps more than the search span: by default, 58 s stays whole. A zero piece length
    // would never advance.
    while (piece > 0 && last + piece + search < total) {
        const std::size_t target = last + piece;
        std::size_t cut = target;
        float quietest = 0;
        bool found = false;
        // A zero window skips the search, leaving the cut at the target.
        for (std::size_t at = target - search; window > 0 && at + window <= target; at += window) {
            // Single precision on purpose: the same sums wherever this runs.
            float energy = 0;
            for (std::size_t i = at; i < at + window; ++i) {
                energy += samples[i] * samples[i];
            }
            // Strictly less, so the earliest of equal windows wins: in pure silence at 16 kHz, the
            // first default cut is 672400.
            if (!found || energy < quietest) {
                quietest = energy;
                cut = at + window / 2;
                found = true;
            }
        }
        cuts.push_back(cut);
        last = cut;
    }
    cuts.push_back(total);
    return cuts;
}

} // namespace kestrova::QuietPoints
