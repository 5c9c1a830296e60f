#pragma once
// Where a long recording is cut into pieces for recognition: near every piece length, at
// the quietest short window of the span just before it, so that a cut falls between words.
// Pure; any thread.

#include <cstddef>
#include <span>
#include <vector>

namespace kestrova::QuietPoints {

struct PieceRule {
    double pieceSeconds = 50;
    double searchSeconds = 8; // how far before each piece mark a quiet point is looked for
    double windowSeconds = 0.05;
};

// The cut positions in samples: 0, each cut, and the sample count last, ascending. Every
// piece but the last lasts between piece − search + window/2 and piece − window/2 seconds;
// the last lasts at most piece + search. Samples of one channel at `rate` Hz.
std::vector<std::size_t> cutPoints(std::span<const float> samples, double rate,
                                   const PieceRule& rule = {});

} // namespace kestrova::QuietPoints
