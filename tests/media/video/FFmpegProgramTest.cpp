#include "TestSupport.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/video/FFmpegProgram.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A stand-in ffmpeg: a shell script with the given body.
fs::path stub(const test::ScratchDir& dir, const std::string& body) {
    const fs::path file = dir / "ffmpeg";
    test::writeFile(file, "#!/bin/sh\n" + body + "\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

TEST(FFmpegProgram, PrefixArgumentsProgressAcrossSplitLines) {
    test::ScratchDir dir;
    const fs::path args = dir / "args.txt";
    const fs::path ffmpeg = stub(dir, "for a in \"$@\"; do echo \"$a\" >> '" + args.string() +
                                          "'; done\n"
                                          "printf 'out_time_us=N/A\\nout_time_'; sleep 0.1\n"
                                          "printf 'us=1500000\\nprogress=continue\\n'");
    std::vector<double> fractions;
    auto reporter = Reporter::make([&](std::optional<double> f, auto) {
        if (f) {
            fractions.push_back(*f);
        }
    });
    FFmpegProgram::runWith(ffmpeg, {"-i", "a b; rm -rf x", "out.mp4"}, 3.0, *reporter);
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 0.5);
    EXPECT_EQ(test::readFile(args), "-hide_banner\n-nostdin\n-y\n-progress\npipe:1\n-nostats\n"
                                    "-i\na b; rm -rf x\nout.mp4\n");
}

TEST(FFmpegProgram, FailureCarriesTheLastLineOfStandardError) {
    test::ScratchDir dir;
    auto reporter = Reporter::silent();
    struct Case {
        std::string body;
        std::string message;
    };
    for (const Case& c :
         {Case{"echo noise >&2; echo 'Invalid data found when processing input' >&2; "
               "echo >&2; exit 1",
               "Invalid data found when processing input"},
          Case{"exit 1", "ffmpeg failed."},
          Case{"head -c 5000 /dev/zero | tr '\\0' x >&2; echo >&2; echo last >&2; exit 2",
               "last"}}) {
        SCOPED_TRACE(c.body);
        const fs::path ffmpeg = stub(dir, c.body);
        try {
            FFmpegProgram::runWith(ffmpeg, {}, std::nullopt, *reporter);
            FAIL() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(FFmpegProgram, CancelStopsTheChildAndProbesHaveATimeLimit) {
    test::ScratchDir dir;
    const fs::path ffmpeg = stub(dir, "sleep 30");
    std::stop_source stop;
    auto reporter = Reporter::make([](auto, auto) {}, RunContext{stop.get_token(), {}});
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(FFmpegProgram::runWith(ffmpeg, {}, 1.0, *reporter), Cancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    const auto probeStart = std::chrono::steady_clock::now();
    EXPECT_EQ(FFmpegProgram::bannerWith(ffmpeg, dir / "x.mp4", std::chrono::milliseconds(300)), "");
    EXPECT_LT(std::chrono::steady_clock::now() - probeStart, std::chrono::seconds(10));
}

TEST(FFmpegProgram, BannerReaders) {
    const std::string banner =
        "Input #0, mov,mp4, from 'a.mp4':\n  Duration: 01:02:03.50, start: 0.000000, bitrate: 1 "
        "kb/s\n  Stream #0:0: Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1920x1080 [SAR "
        "1:1], 30 fps\n  Stream #0:1: Audio: aac (LC), 48000 Hz, stereo\n";
    EXPECT_EQ(FFmpegProgram::videoCodecIn(banner), "h264");
    EXPECT_EQ(FFmpegProgram::durationIn(banner), 3723.5);
    EXPECT_TRUE(FFmpegProgram::hasAudioIn(banner));
    EXPECT_EQ(FFmpegProgram::frameSizeIn(banner), (std::pair{1920, 1080}));
    EXPECT_EQ(FFmpegProgram::durationIn("Duration: N/A, start: 0.000000"), std::nullopt);
    EXPECT_EQ(FFmpegProgram::videoCodecIn("Audio: mp3"), std::nullopt);
    EXPECT_EQ(FFmpegProgram::progressOf("out_time_us=1500000", 3.0), 0.5);
    for (const std::optional<double> d :
         {std::optional<double>{}, std::optional(0.0), std::optional(-1.0)}) {
        EXPECT_EQ(FFmpegProgram::progressOf("out_time_us=1500000", d), std::nullopt);
    }
    EXPECT_EQ(FFmpegProgram::progressOf("out_time_us=N/A", 3.0), std::nullopt);
    EXPECT_EQ(FFmpegProgram::h264Args("x.mp4"), FFmpegProgram::softwareH264Args());
}

} // namespace
} // namespace kestrova
