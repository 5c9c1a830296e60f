#pragma once
// The moments of a talk worth a short: windows of whole sentences scored by a fixed formula
// (word rate, questions, exclamations, hook words, closeness to the wanted length), the best
// that do not overlap, and the AI writer's pick among them with an on-screen hook line each.

#include "core/RunContext.h"
#include "language/Transcript.h"
#include "pipelines/AIPipelines.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova::pipelines {

struct Clip {
    SecondsRange range;              // seconds in the video, lower ≤ upper
    std::string text;                // its sentences joined by single spaces
    double score = 0;                // higher is better
    std::optional<std::string> hook; // the on-screen hook line, when the writer gave one

    // The same moment: both bounds equal.
    bool sameMoment(const Clip& other) const { return range == other.range; }
};

// The ten words that make an opening sentence hook the viewer, each worth 0.25.
const std::vector<std::string>& hookWords();

// The score of sentences `first` … `last` of `sentences` against a wanted length of `target`
// seconds (see candidateClips).
double clipScore(const std::vector<Cue>& sentences, size_t first, size_t last, double target);

// The best windows of whole sentences of about `target` seconds (> 0) that do not overlap,
// best first. May hold more than `count` clips; when the greedy choice keeps fewer, the
// largest set of up to `count` with the best total. Windows whose padded range would start
// after the end of the sound are left out. Pure.
std::vector<Clip> candidateClips(const Transcript& transcript, double target, int count = 1);

// The writer's choice of `count` clips among the first ten, in its order, each with its
// hook; topped up in ranked order without hooks. Without a writer, or when it fails, the
// first `count` clips unchanged. Throws only Cancelled.
std::vector<Clip> pickWithAI(const std::vector<Clip>& clips, int count,
                             const RunContext& context = {});

// Reads the writer's "number | hook" answer against a pool of clips: the picks in answer
// order (numbers from 1; unknown or repeated ones skipped), topped up from the pool to `count`
// and cut to `count`. Exposed for tests.
std::vector<Clip> readPicks(const std::string& answer, const std::vector<Clip>& pool, int count);

} // namespace kestrova::pipelines
