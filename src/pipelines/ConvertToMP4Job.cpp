/*
 * Makes MP4s from videos by choosing a reader for each file: Kestrova first, the ffmpeg program as
 * the fallback. When neither is available for a file, the error names it and tells how to install
 * the program.
 */
#include "ConvertToMP4Job.h"

#include "core/KestrovaError.h"
#include "media/video/VideoEngine.h"
#include "media/video/VideoRecipes.h"

namespace kestrova::pipelines {

namespace fs = std::filesystem;

std::string unreadableText(const std::vector<fs::path>& files) {
    std::string names;
    for (const fs::path& file : files) {
        names += (names.empty() ? "" : ", ") + file.filename().string();
    }
    return "Kestrova can't read " + names + ". Install " + FFmpegProgram::withInstallCommand() +
           " to convert " + (files.size() == 1 ? "it." : "them.");
}

std::vector<fs::path> convertToMP4(const ConvertToMP4Request& request, Reporter& reporter) {
    return reporter.each(request.files, [&](const fs::path& file, size_t) {
        if (VideoEngine::canRead(file)) {
            return VideoRecipes::convertToMP4(file, VideoRecipes::Reader::Kestrova, request.video,
                                              reporter);
        }
        // Asked only after Kestrova's own reader declines, so a missing program does not stop
        // readable files. The check runs per file, so files earlier in the list are already
        // converted when this throws.
        if (!FFmpegProgram::isAvailable()) {
            throw KestrovaError(unreadableText({file}));
        }
        return VideoRecipes::convertToMP4(file, VideoRecipes::Reader::FFmpegProgram, request.video,
                                          reporter);
    });
}

} // namespace kestrova::pipelines
