// Runs one video engine operation for the benchmark script and prints the result's path.
//   kestrova-video-bench trim IN START END OUTDIR
//   kestrova-video-bench transcode IN OUTDIR BITRATE
//   kestrova-video-bench compress IN OUTDIR LONGEDGE BITRATE
//   kestrova-video-bench size IN OUTDIR BYTES
//   kestrova-video-bench gif IN OUTDIR START END FPS WIDTH
//   kestrova-video-bench gif-quality IN START END FPS WIDTH OURS.gif THEIRS.gif THEIRS.rgb
//       PSNR of each GIF against the frames it was made from: ours against the frames the
//       engine samples, theirs against THEIRS.rgb (the peer's frames before its palette,
//       raw RGB24)
//   kestrova-video-bench fast-trim IN OUTDIR   (times 10-40 s against copying as many bytes)
//   kestrova-video-bench short LONG OWN OUTDIR  (a 30 s short 540-570 s into LONG against
//                                                one of all of OWN, a 30 s file)
#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/VideoFrames.h"
#include "media/video/VideoComposer.h"
#include "media/video/VideoEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

namespace fs = std::filesystem;

// Seconds `work` takes.
template <typename Work> double timed(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a plain copy of `bytes` bytes costs: read from `from`, written to `to`.
void copyBytes(const fs::path& from, const fs::path& to, int64_t bytes) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
        throw std::runtime_error("copy: cannot open the files");
    }
    std::vector<char> buffer(128 * 1024);
    while (bytes > 0) {
        const ssize_t got =
            ::read(in, buffer.data(), size_t(std::min<int64_t>(bytes, ssize_t(buffer.size()))));
        if (got <= 0 || ::write(out, buffer.data(), size_t(got)) != got) {
            throw std::runtime_error("copy: read or write failed");
        }
        bytes -= got;
    }
    ::close(in);
    ::close(out);
}

// A fast trim of 10-40 s of `input` against copying as many bytes as it writes, best of
// ROUNDS (default 3) each, alternating so the machine's other load hits both alike.
void fastTrimAgainstCopy(const fs::path& input, const fs::path& folder) {
    const char* roundsText = std::getenv("ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 3;
    const auto reporter = Reporter::make([](auto, auto) {}, RunContext{{}, folder});
    double ours = 1e9;
    double copy = 1e9;
    for (int round = 0; round < rounds; ++round) {
        fs::path result;
        ours = std::min(ours, timed([&] {
                            result = VideoEngine::trimFast(
                                input, VideoEngine::TimeRange::seconds(10, 40), *reporter);
                        }));
        const auto bytes = int64_t(fs::file_size(result));
        fs::remove(result);
        const fs::path copied = folder / "copy.bin";
        copy = std::min(copy, timed([&] { copyBytes(input, copied, bytes); }));
        fs::remove(copied);
    }
    std::printf("video fast-trim: ours %.3f s, cp %.3f s, ratio %.2f\n", ours, copy, ours / copy);
}

// A 30 s short from near the end of a long source against a short of a file that is only
// those 30 s, best of ROUNDS (default 3) each, alternating. Equal times mean only the range
// is decoded.
void shortAgainstOwnLength(const fs::path& longInput, const fs::path& ownInput,
                           const fs::path& folder) {
    const char* roundsText = std::getenv("ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 3;
    const auto reporter = Reporter::make([](auto, auto) {}, RunContext{{}, folder});
    const auto make = [&](const fs::path& input, double start) {
        return timed([&] {
            fs::remove(VideoComposer::makeShort({.source = input, .range = {start, start + 30}},
                                                *reporter));
        });
    };
    double fromLong = 1e9;
    double own = 1e9;
    for (int round = 0; round < rounds; ++round) {
        fromLong = std::min(fromLong, make(longInput, 540));
        own = std::min(own, make(ownInput, 0));
    }
    std::printf("video short 30 s of 10 min: ours %.3f s, own 30 s file %.3f s, ratio %.2f\n",
                fromLong, own, fromLong / own);
}

// Squared differences of red, green and blue summed over a picture, and the sample count.
struct Error {
    double squares = 0;
    double samples = 0;
    void add(const QImage& made, const QImage& source) {
        const QImage a = made.convertToFormat(QImage::Format_RGB888);
        const QImage b = source.convertToFormat(QImage::Format_RGB888);
        if (a.size() != b.size()) {
            throw std::runtime_error("gif-quality: frame sizes differ");
        }
        for (int y = 0; y < a.height(); ++y) {
            const uchar* p = a.constScanLine(y);
            const uchar* q = b.constScanLine(y);
            for (int x = 0; x < a.width() * 3; ++x) {
                squares += double(p[x] - q[x]) * double(p[x] - q[x]);
            }
        }
        samples += double(a.width()) * a.height() * 3;
    }
    double psnr() const { return 10 * std::log10(255.0 * 255.0 * samples / squares); }
};

std::vector<QImage> gifFrames(const fs::path& gif) {
    media::VideoDecoder decoder(gif, {});
    std::vector<QImage> frames;
    while (auto frame = decoder.next()) {
        frames.push_back(frame->image);
    }
    return frames;
}

void gifQuality(const std::vector<std::string>& a) {
    const fs::path input = a[1];
    const double start = std::stod(a[2]);
    const double end = std::stod(a[3]);
    const double fps = std::stod(a[4]);
    const int width = std::stoi(a[5]);
    const auto ours = gifFrames(a[6]);
    const auto theirs = gifFrames(a[7]);
    if (ours.empty() || theirs.empty()) {
        throw std::runtime_error("gif-quality: a GIF has no frames");
    }

    // The frames the engine samples: the same times and size as makeGIF.
    Error ourError;
    media::VideoDecoder source(input, {width, 3 * width});
    const int n = VideoEngine::gifFrameCount(end - start, fps, 1);
    for (int i = 0; i < n && size_t(i) < ours.size(); ++i) {
        const auto frame = source.frameAt(start + std::round(i / fps * 600) / 600);
        if (!frame) {
            throw std::runtime_error("gif-quality: a source frame is missing");
        }
        ourError.add(ours[size_t(i)], frame->image);
    }

    Error theirError;
    const QSize size = theirs.front().size();
    std::ifstream raw(a[8], std::ios::binary);
    std::vector<char> bytes(size_t(size.width()) * size_t(size.height()) * 3);
    size_t compared = 0;
    for (const QImage& made : theirs) {
        if (!raw.read(bytes.data(), std::streamsize(bytes.size()))) {
            break;
        }
        const QImage frame(reinterpret_cast<const uchar*>(bytes.data()), size.width(),
                           size.height(), size.width() * 3, QImage::Format_RGB888);
        theirError.add(made, frame);
        ++compared;
    }
    std::printf("  quality: ours %.2f dB PSNR (%zu frames, %lld KB), ffmpeg %.2f dB PSNR (%zu "
                "frames, %lld KB)\n",
                ourError.psnr(), std::min(ours.size(), size_t(n)),
                static_cast<long long>(fs::file_size(a[6]) / 1000), theirError.psnr(), compared,
                static_cast<long long>(fs::file_size(a[7]) / 1000));
}

} // namespace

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
        if (op == "fast-trim" && a.size() == 3) {
            fastTrimAgainstCopy(input, a[2]);
            return 0;
        }
        if (op == "gif-quality" && a.size() == 9) {
            gifQuality(a);
            return 0;
        }
        if (op == "short" && a.size() == 4) {
            shortAgainstOwnLength(input, a[2], a[3]);
            return 0;
        }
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
