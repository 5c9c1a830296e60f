#include "MediaFixtures.h"

#include "core/Catalog.h"
#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/video/FFmpegProgram.h"
#include "media/video/MediaPrepConvert.h"
#include "media/video/VideoEngine.h"

#include <gtest/gtest.h>

namespace kestrova::MediaPrep {
namespace {

namespace fs = std::filesystem;
using namespace kestrova::test::media;

struct StatusLog {
    std::vector<std::optional<std::string>> lines;
    std::function<void(std::optional<std::string>)> callback() {
        return [this](std::optional<std::string> line) { lines.push_back(line); };
    }
};

TEST(MediaPrepConvert, FilesTheLayerReadsPassUnchanged) {
    StatusLog log;
    const std::vector<fs::path> files{mkvClip(), webmClip(), clip()};
    const Readable result =
        readable(files, ToolID::compressVideo, log.callback(), *Reporter::silent());
    EXPECT_EQ(result.urls, files);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(log.lines, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_FALSE(needsPrep(mkvClip()));

    StatusLog none;
    EXPECT_TRUE(
        readable({}, ToolID::compressVideo, none.callback(), *Reporter::silent()).urls.empty());
    EXPECT_EQ(none.lines.size(), 1u);
    for (const ToolID tool : {ToolID::convertToMP4, ToolID::cutAudio, ToolID::compressImage}) {
        StatusLog quiet;
        test::ScratchDir dir;
        test::writeFile(dir / "odd.mkv", "not a movie");
        const Readable kept =
            readable({dir / "odd.mkv"}, tool, quiet.callback(), *Reporter::silent());
        EXPECT_EQ(kept.urls, std::vector<fs::path>{dir / "odd.mkv"});
        EXPECT_TRUE(quiet.lines.empty());
    }
}

TEST(MediaPrepConvert, ConvertsWhatOnlyTheFallbackOpensAndReportsFailures) {
    if (!FFmpegProgram::isAvailable()) {
        GTEST_SKIP() << "no ffmpeg program";
    }
    test::ScratchDir dir;
    // A concat list: the layer refuses demuxers that open other files; the ffmpeg
    // program follows it (relative names only) into an MP4.
    fs::copy_file(clip(), dir / "part.mp4");
    test::writeFile(dir / "Party.mkv", "ffconcat version 1.0\nfile 'part.mp4'\n");
    test::writeFile(dir / "junk.avi", "definitely not a video");
    ASSERT_TRUE(needsPrep(dir / "Party.mkv"));
    StatusLog log;
    const Readable result = readable({dir / "Party.mkv", dir / "junk.avi"}, ToolID::compressVideo,
                                     log.callback(), *Reporter::silent());
    ASSERT_EQ(result.urls.size(), 2u);
    const fs::path copy = result.urls[0];
    EXPECT_EQ(copy.filename(), "Party.mp4");
    EXPECT_EQ(copy.parent_path().parent_path(), folder());
    EXPECT_TRUE(VideoEngine::canRead(copy));
    EXPECT_EQ(original(copy), dir / "Party.mkv");
    EXPECT_FALSE(needsPrep(copy));
    EXPECT_EQ(result.urls[1], dir / "junk.avi");
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.error->empty());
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
    EXPECT_EQ(readable({copy}, ToolID::compressVideo, log.callback(), *Reporter::silent()).urls,
              std::vector<fs::path>{copy});
    cleanUp();
}

TEST(MediaPrepConvert, AFolderThatCantBeMadeIsReportedNotThrown) {
    if (!FFmpegProgram::isAvailable()) {
        GTEST_SKIP() << "no ffmpeg program";
    }
    test::ScratchDir dir;
    test::writeFile(dir / "junk.avi", "definitely not a video");
    cleanUp();
    test::writeFile(folder(), "a file where the conversion folder belongs");
    StatusLog log;
    const Readable result =
        readable({dir / "junk.avi"}, ToolID::compressVideo, log.callback(), *Reporter::silent());
    fs::remove(folder());
    EXPECT_EQ(result.urls, std::vector<fs::path>{dir / "junk.avi"});
    EXPECT_EQ(result.error, "Kestrova couldn't make a folder for the converted copy of "
                            "\u201Cjunk.avi\u201D.");
    EXPECT_EQ(log.lines.back(), std::nullopt);
}

} // namespace
} // namespace kestrova::MediaPrep
