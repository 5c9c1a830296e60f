/*
 * Checks how readable() answers for files that need no conversion and for one whose converted copy
 * has nowhere to go. Each test hands it a list of files, a StatusLog callback and a silent
 * reporter, then compares the returned paths, the error text and the status lines received.
 */
#include "MediaFixtures.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/FFmpegProgram.h"
#include "media/video/MediaPrepConvert.h"
#include "media/video/VideoEngine.h"

#include <gtest/gtest.h>

namespace kestrova::MediaPrepConvert {
namespace {

namespace fs = std::filesystem;
using namespace kestrova::test::media;

struct StatusLog {
    std::vector<std::optional<std::string>> lines;
    // The lambda keeps a pointer to this log, so the log must stay in place for as long as the
    // callback can run.
    std::function<void(std::optional<std::string>)> callback() {
        return [this](std::optional<std::string> line) { lines.push_back(line); };
    }
};

TEST(MediaPrepConvert, FilesTheLayerReadsPassUnchanged) {
    StatusLog log;
    const std::vector<fs::path> files{mkvClip(), webmClip(), clip()};
    const Readable result = readable(files, log.callback(), *Reporter::silent());
    EXPECT_EQ(result.urls, files);
    EXPECT_FALSE(result.error);
    // A lone nullopt means that no status text was sent, only the empty status.
    EXPECT_EQ(log.lines, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_FALSE(needsPrep(mkvClip()));
    // Sound in a movie container is sound: nothing to convert, nothing for ffmpeg to refuse.
    EXPECT_FALSE(needsPrep(test::fixture(
        "memo.mp4", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"})));

    StatusLog none;
    EXPECT_TRUE(readable({}, none.callback(), *Reporter::silent()).urls.empty());
    EXPECT_EQ(none.lines.size(), 1u);
}

TEST(MediaPrepConvert, AFolderThatCantBeMadeIsReportedNotThrown) {
    if (!FFmpegProgram::isAvailable()) {
        GTEST_SKIP() << "no ffmpeg program";
    }
    test::ScratchDir dir;
    test::writeFile(dir / "junk.avi", "definitely not a video");
    MediaPrep::cleanUp();
    // A plain file on the folder's path makes creating the directory fail, so the path has to be
    // free first.
    test::writeFile(MediaPrep::folder(), "a file where the conversion folder belongs");
    StatusLog log;
    const Readable result = readable({dir / "junk.avi"}, log.callback(), *Reporter::silent());
    fs::remove(MediaPrep::folder());
    // The unconverted path is still returned alongside the error.
    EXPECT_EQ(result.urls, std::vector<fs::path>{dir / "junk.avi"});
    EXPECT_EQ(result.error, "Kestrova couldn't make a folder for the converted copy of "
                            "\u201Cjunk.avi\u201D.");
    EXPECT_EQ(log.lines.back(), std::nullopt);
}

} // namespace
} // namespace kestrova::MediaPrepConvert
