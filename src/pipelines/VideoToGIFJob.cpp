/*
 * Checks the length of the requested part, then maps the request's plain fields to the engine's
 * options and leaves the making of the GIF to the engine.
 */
#include "VideoToGIFJob.h"

#include "core/KestrovaError.h"

namespace kestrova::pipelines {

VideoEngine::GifOptions VideoToGIFRequest::gifOptions() const {
    VideoEngine::GifOptions options;
    options.fps = fps;
    options.width = width;
    options.speed = speed;
    options.loop = loop ? VideoEngine::GifLoop::Forever : VideoEngine::GifLoop::Once;
    options.colours = smaller ? VideoEngine::GifColours::Fewer : VideoEngine::GifColours::Full;
    return options;
}

std::filesystem::path videoToGIF(const VideoToGIFRequest& request, Reporter& reporter) {
    // Measured in source seconds: 80 s at speed 2 is refused although it would play for 40 s;
    // exactly 60 s passes.
    if (request.end - request.start > VideoToGIFOptions::maxSeconds) {
        throw KestrovaError("GIFs are limited to 60 s; pick a shorter part.");
    }
    return VideoEngine::makeGIF(request.file,
                                VideoEngine::TimeRange::seconds(request.start, request.end),
                                request.gifOptions(), reporter);
}

} // namespace kestrova::pipelines
