#pragma once
// Video to GIF: a part of a video as an animated GIF at a chosen width, frame rate and
// speed, looping or played once, in full colour or fewer for a smaller file.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "media/video/VideoEngine.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct VideoToGIFOptions {
    static constexpr ToolRecord record{"video_to_gif",
                                       ToolID::videoToGIF,
                                       "Video to GIF",
                                       "GIF",
                                       "",
                                       ToolFamily::video,
                                       RouteLine::video,
                                       4};
    static constexpr TimeOption start{OptionNames::start, "Default 0."};
    static constexpr TimeOption end{OptionNames::end, "Default start + 5 s."};
    static constexpr IntegerOption fps{"fps", "Frame rate", 15, 5, 30, "Frame rate. Default 15."};
    static constexpr IntegerOption width{
        OptionNames::width, "Width", 480, 120, 1280, "Width in pixels. Default 480."};
    static constexpr NumberOption speed{
        OptionNames::speed, "Speed", 1, 0.25, 4, "0.5 slow motion … 2 twice as fast. Default 1."};
    static constexpr BoolOption loop{"loop", "Loop forever", true,
                                     "Loop forever (default) or play once."};
    static constexpr BoolOption smaller{"smaller", "Quality", false,
                                        "Fewer colours for a much smaller file."};

    // The page's choices, within the ranges above.
    static constexpr std::array<int, 5> pageWidths{320, 480, 640, 720, 800};
    static constexpr std::array<double, 5> pageFrameRates{5, 10, 15, 20, 25};
    static constexpr std::array<double, 4> pageSpeeds{0.5, 1, 1.5, 2};
    // The page's two segments of `smaller`: off, then on.
    static constexpr std::array<std::string_view, 2> pageColours{"Better", "Smaller file"};

    // The longest part the page's range editor selects.
    static constexpr double pageMaxSeconds = 30;
    // The longest part of the source the job takes, before the speed applies.
    static constexpr double maxSeconds = 60;
    // The length of the part selected when no end is given.
    static constexpr double initialSeconds = 5;
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, start, end, fps, width, speed, loop, smaller);
    }
};

struct VideoToGIFRequest {
    std::filesystem::path file; // already readable by the media layer
    double start = 0;           // seconds of the source
    double end = 0;
    double fps = double(VideoToGIFOptions::fps.initial);
    int width = int(VideoToGIFOptions::width.initial);
    double speed = VideoToGIFOptions::speed.initial;
    bool loop = VideoToGIFOptions::loop.initial;
    bool smaller = VideoToGIFOptions::smaller.initial;

    VideoEngine::GifOptions gifOptions() const;
};

// The part as "<name>.gif". Refuses a part longer than maxSeconds: "GIFs are limited to
// 60 s; pick a shorter part."
std::filesystem::path videoToGIF(const VideoToGIFRequest& request, Reporter& reporter);

} // namespace kestrova::pipelines
