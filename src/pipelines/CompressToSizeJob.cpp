/*
 * Turns megabytes into a whole byte count and hands a size-limited request to the video engine,
 * mapping its sound flag to a track choice.
 */
#include "CompressToSizeJob.h"

#include <cmath>

namespace kestrova::pipelines {

std::optional<int64_t> bytesOf(double megabytes) {
    const double bytes = std::trunc(megabytes * 1'000'000);
    // 2^63 is exactly representable; every double below it converts.
    constexpr double kLimit = 9'223'372'036'854'775'808.0;
    // Checked before the cast, since converting a double outside the 64-bit range is undefined;
    // 0.5 MB passes as 500,000.
    if (!std::isfinite(bytes) || bytes >= kLimit || bytes < -kLimit) {
        return std::nullopt;
    }
    return static_cast<int64_t>(bytes);
}

VideoEngine::SoundTrack CompressToSizeRequest::sound() const {
    return keepAudio ? VideoEngine::SoundTrack::Keep : VideoEngine::SoundTrack::Drop;
}

std::filesystem::path compressToSize(const CompressToSizeRequest& request, Reporter& reporter) {
    return VideoEngine::compressToSize(request.file, request.targetBytes, request.sound(),
                                       request.range, reporter);
}

} // namespace kestrova::pipelines
