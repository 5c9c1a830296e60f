// Runs one video engine operation for the benchmark script and prints the result's path.
//   kestrova-video-bench trim IN START END OUTDIR
//   kestrova-video-bench transcode IN OUTDIR BITRATE
//   kestrova-video-bench compress IN OUTDIR LONGEDGE BITRATE
//   kestrova-video-bench size IN OUTDIR BYTES
//   kestrova-video-bench gif IN OUTDIR START END FPS WIDTH
#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/video/VideoEngine.h"

#include <iostream>
#include <string>
#include <vector>

using namespace kestrova;

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() < 3) {
        std::cerr << "usage: see the comment at the top of VideoBench.cpp\n";
        return 2;
    }
    try {
        const std::string& op = a[0];
        const std::filesystem::path input = a[1];
        auto reporter = [](const std::filesystem::path& folder) {
            return Reporter::make([](auto, auto) {}, RunContext{{}, folder});
        };
        std::filesystem::path result;
        if (op == "trim" && a.size() == 5) {
            result = VideoEngine::trimFast(
                input, VideoEngine::TimeRange::seconds(std::stod(a[2]), std::stod(a[3])),
                *reporter(a[4]));
        } else if (op == "transcode" && a.size() == 4) {
            VideoEngine::EncodeSettings s;
            s.videoBitrate = std::stoi(a[3]);
            result = std::filesystem::path(a[2]) / "transcoded.mp4";
            VideoEngine::transcode(input, result, s, *reporter(a[2]));
        } else if (op == "compress" && a.size() == 5) {
            VideoEngine::EncodeSettings s;
            s.longEdge = std::stoi(a[3]);
            s.videoBitrate = std::stoi(a[4]);
            result = VideoEngine::compress(input, "compressed", s, *reporter(a[2]));
        } else if (op == "size" && a.size() == 4) {
            result =
                VideoEngine::compressToSize(input, std::stoll(a[3]), VideoEngine::SoundTrack::Keep,
                                            std::nullopt, *reporter(a[2]));
        } else if (op == "gif" && a.size() == 7) {
            result = VideoEngine::makeGIF(
                input, VideoEngine::TimeRange::seconds(std::stod(a[3]), std::stod(a[4])),
                {.fps = std::stod(a[5]), .width = std::stoi(a[6])}, *reporter(a[2]));
        } else {
            std::cerr << "unknown operation or wrong arguments\n";
            return 2;
        }
        std::cout << result.string() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
