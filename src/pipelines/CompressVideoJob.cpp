/*
 * Compresses videos one by one, deriving the encoder settings from each file's own facts and the
 * request's shared choices.
 */
#include "CompressVideoJob.h"

namespace kestrova::pipelines {

VideoEngine::EncodeSettings
CompressVideoRequest::settings(const VideoEngine::VideoInfo& info) const {
    return compressSettings(info, quality, resolution, hevc,
                            keepAudio ? VideoEngine::SoundTrack::Keep
                                      : VideoEngine::SoundTrack::Drop);
}

std::vector<std::filesystem::path> compressVideo(const CompressVideoRequest& request,
                                                 Reporter& reporter) {
    return reporter.each(request.files, [&](const std::filesystem::path& file, size_t) {
        // Read inside the loop because the settings depend on this file; one file's facts must not
        // decide another's encoding.
        const VideoEngine::VideoInfo info = VideoEngine::info(file, reporter.context());
        return VideoEngine::compress(file, "compressed", request.settings(info), reporter);
    });
}

} // namespace kestrova::pipelines
