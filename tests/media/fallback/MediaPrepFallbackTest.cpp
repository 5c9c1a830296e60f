// Conversion through a stand-in ffmpeg (placed beside this executable by the build) that
// reads a made-up container the media layer cannot open.
#include "TestSupport.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/FFmpegProgram.h"
#include "media/video/MediaPrepConvert.h"
#include "media/video/VideoEngine.h"

#include <gtest/gtest.h>

namespace kestrova::MediaPrepConvert {
namespace {

namespace fs = std::filesystem;

struct StatusLog {
    std::vector<std::optional<std::string>> lines;
    std::function<void(std::optional<std::string>)> callback() {
        return [this](std::optional<std::string> line) { lines.push_back(line); };
    }
};

TEST(MediaPrepConvert, ConvertsWhatOnlyTheFallbackOpensAndReportsFailures) {
    // The stand-in beside this executable is the program found first.
    ASSERT_EQ(FFmpegProgram::path(), FFmpegProgram::bundled());
    ASSERT_TRUE(FFmpegProgram::bundled());
    test::ScratchDir dir;
    test::writeFile(dir / "Party.mkv", "STAND-IN MOVIE\n");
    test::writeFile(dir / "junk.avi", "definitely not a video");
    ASSERT_TRUE(needsPrep(dir / "Party.mkv"));
    StatusLog log;
    const Readable result =
        readable({dir / "Party.mkv", dir / "junk.avi"}, log.callback(), *Reporter::silent());
    ASSERT_EQ(result.urls.size(), 2u);
    const fs::path copy = result.urls[0];
    EXPECT_EQ(copy.filename(), "Party.mp4");
    EXPECT_EQ(copy.parent_path().parent_path(), MediaPrep::folder());
    EXPECT_TRUE(VideoEngine::canRead(copy));
    EXPECT_NEAR(VideoEngine::info(copy).duration, 1.0, 0.1);
    EXPECT_EQ(MediaPrep::original(copy), dir / "Party.mkv");
    EXPECT_FALSE(needsPrep(copy));
    EXPECT_EQ(result.urls[1], dir / "junk.avi");
    EXPECT_EQ(result.error, "ffmpeg couldn't read the file.");
    EXPECT_EQ(log.lines, (std::vector<std::optional<std::string>>{
                             "Preparing Party.mkv (converting to MP4)\u2026",
                             "Preparing junk.avi (converting to MP4)\u2026", std::nullopt}));
    // Muting a converted copy works on the person's own file and keeps its container.
    test::ScratchDir out;
    const auto reporter = Reporter::make([](auto, auto) {}, RunContext{{}, out.path()});
    const fs::path muted = VideoEngine::removeAudio(copy, *reporter);
    EXPECT_EQ(muted, out / "Party muted.mkv");
    EXPECT_FALSE(VideoEngine::info(muted).hasAudio);
    // A copy handed in again stays as it is.
    EXPECT_EQ(readable({copy}, log.callback(), *Reporter::silent()).urls,
              std::vector<fs::path>{copy});
    MediaPrep::cleanUp();
}

} // namespace
} // namespace kestrova::MediaPrepConvert
