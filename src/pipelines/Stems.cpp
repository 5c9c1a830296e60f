#include "Stems.h"

#include "core/Output.h"
#include "media/audio/AudioEngine.h"

#include <memory>

namespace fs = std::filesystem;

namespace kestrova::AIPipelines {

ProgressFunction progressWithin(Reporter& reporter, double lower, double upper) {
    return [&reporter, lower, upper](double p) {
        reporter.checkCancelled();
        reporter.progress(lower + (upper - lower) * p);
    };
}

std::vector<fs::path> writeStems(const std::vector<Stem>& stems, double rate, const fs::path& input,
                                 AudioFormat format, int bitRate, const RunContext& context) {
    // Each stem is written into its reserved partial; the names appear only after the last
    // write succeeded, and a failure on the way deletes every partial.
    std::vector<std::unique_ptr<PendingFile>> pending;
    for (const Stem& stem : stems) {
        const fs::path name =
            Output::url(input, stem.suffix, AudioFormats::rawValue(format), context);
        pending.push_back(std::make_unique<PendingFile>(name));
        AudioEngine::writePCM(stem.samples, rate, pending.back()->tempPath(), format, bitRate,
                              [&context](double) { context.checkCancelled(); });
    }
    context.checkCancelled(); // a cancel during the last block still leaves nothing
    return PendingFile::commitTogether(pending);
}

} // namespace kestrova::AIPipelines
