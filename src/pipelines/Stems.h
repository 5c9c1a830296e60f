#pragma once
// Steps the sound clean-up jobs share: the engines' progress mapped onto part of the bar,
// and several result files that appear together or not at all.

#include "core/Reporter.h"
#include "media/audio/AudioFormat.h"
#include "media/audio/STFT.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::AIPipelines {

// An engine's progress p reaching `reporter` as lower + (upper − lower) × p; each call
// first stops the run with Cancelled when it has been cancelled.
ProgressFunction progressWithin(Reporter& reporter, double lower, double upper);

struct Stem {
    const Channels& samples;
    std::string suffix;
};

// Writes every stem as `format` named after `input` with its suffix (the output rule), and
// puts them in place only once all are complete: on failure none is left. Returns their
// paths in order. Throws KestrovaError, or Cancelled when `context` is cancelled.
std::vector<std::filesystem::path> writeStems(const std::vector<Stem>& stems, double rate,
                                              const std::filesystem::path& input,
                                              AudioFormat format, int bitRate,
                                              const RunContext& context);

} // namespace kestrova::AIPipelines
