/*
 * Runs trimming, muting, compressing, fitting to a size and GIF making as one table of named
 * steps, each handed a destination by its caller. Every round binds one fresh folder to the
 * reporter and puts an old file under the destination's name in another. After the step, the
 * returned path, the untouched first folder and the contents of the second show where the result
 * went.
 */
#include "MediaFixtures.h"

#include "core/Format.h"
#include "core/Reporter.h"
#include "media/video/VideoEngine.h"

#include <gtest/gtest.h>

namespace kestrova::VideoEngine {
namespace {

namespace fs = std::filesystem;
using namespace kestrova::test::media;

// A step of a pipeline names its own file: the result replaces what was there, and the
// output folder (bound here as the override) gets nothing.
TEST(VideoDestination, EachResultGoesWhereTheCallerSays) {
    using Step = std::function<fs::path(Reporter&, const Destination&)>;
    EncodeSettings settings;
    settings.videoBitrate = 200'000;
    const std::vector<std::tuple<std::string, std::string, Step>> steps{
        {"trim", "mp4",
         [](Reporter& r, const Destination& d) {
             return trimFast(clip(), TimeRange::seconds(0.5, 1.5), r, d);
         }},
        {"mute", "mp4",
         [](Reporter& r, const Destination& d) { return removeAudio(clip(), r, d); }},
        {"compress", "mp4",
         [&](Reporter& r, const Destination& d) {
             return compress(clip(), "compressed", settings, r, d);
         }},
        {"size", "mp4",
         [](Reporter& r, const Destination& d) {
             return compressToSize(mkvClip(), Format::size(clip()) / 2, SoundTrack::Keep,
                                   std::nullopt, r, d);
         }},
        {"gif", "gif",
         [](Reporter& r, const Destination& d) {
             return makeGIF(clip(), TimeRange::seconds(0, 1), GifOptions{5, 64}, r, d);
         }},
    };
    for (const auto& [name, ext, step] : steps) {
        SCOPED_TRACE(name);
        test::ScratchDir out;
        test::ScratchDir work;
        const fs::path named = work / ("step." + ext);
        test::writeFile(named, "an earlier step's file");
        const auto reporter = Reporter::make([](auto, auto) {}, RunContext{{}, out.path()});
        EXPECT_EQ(step(*reporter, Destination{named}), named);
        EXPECT_TRUE(fs::is_empty(out.path()));
        // One entry means the old file itself was replaced, with no numbered second name or
        // leftover working file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
        if (ext == "gif") {
            EXPECT_EQ(test::readFile(named).substr(0, 6), "GIF89a");
        } else {
            // The old text could not be read as a video, so a duration proves a new file; the
            // shortest video here, the trim, lasts about 1.5 - 0.5 = 1 s.
            EXPECT_GT(info(named).duration, 0.5);
        }
    }
}

} // namespace
} // namespace kestrova::VideoEngine
