/*
 * Runs a clip whose tone starts late through several compress, trim, cut and mix calls, and checks
 * that the tone still begins at the right moment after the first picture. A table pairs each
 * operation with the onset expected in its result. The loop gives each one its own scratch folder
 * and measures the finished file with toneOnset, so a shift of either the picture or the sound
 * shows up.
 */
#include "../MediaFixtures.h"
#include "core/Reporter.h"
#include "media/AudioReader.h"
#include "media/MediaProbe.h"
#include "media/VideoFrames.h"
#include "media/video/VideoComposer.h"
#include "media/video/VideoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace kestrova::test::media;
using VideoEngine::TimeRange;

// Seconds from the first picture of `file` to the first sound above a whisper.
double toneOnset(const fs::path& file) {
    const media::MediaFacts facts = media::probe(file);
    // Both failure paths return NAN because EXPECT_NEAR also fails on it, whereas a plain 0 could
    // pass for a real onset.
    if (!facts.audio) {
        ADD_FAILURE() << file << " has no sound";
        return NAN;
    }
    media::VideoDecoder pictures(file, {});
    const auto first = pictures.next();
    media::AudioReader reader(file, {.channels = 1});
    const std::vector<float> samples = reader.readAll()[0];
    const auto loud =
        std::find_if(samples.begin(), samples.end(), [](float x) { return std::fabs(x) > 0.05f; });
    if (!first || loud == samples.end()) {
        ADD_FAILURE() << file << " has no picture or no tone";
        return NAN;
    }
    // The index counts from the start of the sound stream, so the stream's own start is added. At
    // 48,000 Hz, a stream starting at 1.0 with a loud first sample gives 1.0, and so does one
    // starting at 0 with 48,000 quiet samples before the tone.
    return facts.audio->start + double(loud - samples.begin()) / reader.sampleRate() - first->time;
}

struct SyncCase {
    const char* operation;
    std::function<fs::path(const fs::path& source, Reporter&)> run;
    double onset; // where the tone (1 s into the source) begins in the result
};

TEST(StreamSync, SoundThatStartsLateStaysUnderItsPicture) {
    const fs::path silence =
        test::fixture("silence.wav", {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "3",
                                      "-c:a", "pcm_s16le"});
    const VideoEngine::EncodeSettings encode{.videoBitrate = 400'000};
    const std::vector<SyncCase> cases{
        {"compress",
         [&](const fs::path& source, Reporter& r) {
             return VideoEngine::compress(source, "re", encode, r);
         },
         1.0},
        {"exact trim",
         [&](const fs::path& source, Reporter& r) {
             VideoEngine::EncodeSettings trim = encode;
             // Dropping the first 0.5 s moves the tone from 1.0 to 0.5.
             trim.timeRange = TimeRange::seconds(0.5, 2.5);
             // Dereferencing folderOverride relies on the loop below, which sets it for each
             // reporter.
             const fs::path out = *r.context().folderOverride / "exact.mp4";
             VideoEngine::transcode(source, out, trim, r);
             return out;
         },
         0.5},
        {"fast trim",
         [](const fs::path& source, Reporter& r) {
             return VideoEngine::trimFast(source, TimeRange::seconds(0.5, 2.5), r);
         },
         0.5},
        {"compress to size",
         [](const fs::path& source, Reporter& r) {
             return VideoEngine::compressToSize(source, 300'000, VideoEngine::SoundTrack::Keep, std::nullopt, r);
         },
         1.0},
        {"cut to kept ranges",
         [](const fs::path& source, Reporter& r) {
             return VideoComposer::keepRanges(source, {{0.5, 2.5}}, "cut", r);
         },
         0.5},
        {"mix",
         [&](const fs::path& source, Reporter& r) {
             // The added track is silent, so any tone found must come from the source's own sound.
             return VideoComposer::replaceAudio(source, silence, 0.8f, "mixed", r);
         },
         1.0},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.operation);
        test::ScratchDir dir;
        const auto reporter = Reporter::make([](auto, auto) {}, RunContext{{}, dir.path()});
        const fs::path result = c.run(lateSoundClip(), *reporter);
        EXPECT_NEAR(toneOnset(result), c.onset, 0.03);
    }
}

} // namespace
} // namespace kestrova
