/*
 * Runs copyPackets() and muxStreams() on the fixtures and inspects what they wrote. Results are
 * mostly read back through probe(), which shows streams, codecs and length; topBoxes() adds the
 * order of the MP4 boxes, and VideoDecoder with psnr() compares actual pictures. The remaining
 * tests expect refusals: a codec the container can't hold, a missing stream, a full disk and a
 * stop during the copy.
 */
#include "MediaFixtures.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"
#include "media/VideoFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kestrova::media {
namespace {

using namespace kestrova::test::media;

// Offsets of the top-level boxes of an MP4 file by type.
std::map<std::string, size_t> topBoxes(const std::filesystem::path& file) {
    const std::string bytes = test::readFile(file);
    std::map<std::string, size_t> boxes;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        // The cast to uint8_t comes first because char may be signed: 0x80 would otherwise widen
        // to a huge number and spoil the size.
        const auto byte = [&](size_t i) { return uint64_t(uint8_t(bytes[at + i])); };
        uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        // A size of 1 means that the real size follows the type as a 64-bit big-endian number, in
        // bytes 8 to 15 of the box.
        if (size == 1) {
            size = 0;
            for (size_t i = 8; i < 16; ++i) {
                size = size << 8 | byte(i);
            }
        }
        // emplace() keeps the first offset when a type occurs again.
        boxes.emplace(bytes.substr(at + 4, 4), at);
        // A size of 0 means the box runs to the end of the file. Stepping on by it would loop
        // forever, so the walk ends once the box is recorded.
        if (size < 8) {
            break;
        }
        at += size_t(size);
    }
    return boxes;
}

TEST(PacketCopy, TrimsARangeKeepingCodecsAndRotation) {
    test::ScratchDir dir;
    const auto out = dir / "trim.mp4";
    // Key frames lie 0.5 s apart, so 0.6 s falls between two of them and decoding has to start
    // from the one at 0.5 s.
    copyPackets({.input = rotatedClip(), .output = out, .start = 0.6, .end = 1.6},
                *Reporter::silent());
    const MediaFacts facts = probe(out);
    EXPECT_NEAR(facts.duration, 1.0, 0.1);
    ASSERT_TRUE(facts.video && facts.audio);
    EXPECT_EQ(facts.video->codec, "h264");
    // Compared with the probed input rather than a fixed number, since the turn may read as 90 or
    // 270.
    EXPECT_EQ(facts.video->rotation, probe(rotatedClip()).video->rotation);
    EXPECT_EQ(facts.audio->codec, "aac");
    // The index comes first, so the result plays while it loads.
    const auto boxes = topBoxes(out);
    ASSERT_TRUE(boxes.count("moov") && boxes.count("mdat"));
    EXPECT_LT(boxes.at("moov"), boxes.at("mdat"));
}

TEST(PacketCopy, ARangeEndingAmongBFramesKeepsItsLastPicturesWhole) {
    test::ScratchDir dir;
    const auto out = dir / "trim.mp4";
    // At 30 fps the range holds frames 9 (0.3 s) to 31 (1.033 s), which makes 23. Frame 31 may be
    // a B-frame that needs a reference shown after 1.05 s, so that packet has to be kept without
    // its picture being shown.
    copyPackets({.input = bFramesClip(), .output = out, .start = 0.3, .end = 1.05},
                *Reporter::silent());
    VideoDecoder result(out, {});
    std::optional<DecodedFrame> last;
    int count = 0;
    while (auto frame = result.next()) {
        last = std::move(frame);
        ++count;
    }
    // The frames from 0.3 s up to 1.05 s, and none of those kept only to decode them.
    EXPECT_EQ(count, 23);
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->time, 0.7333, 0.01);
    VideoDecoder source(bFramesClip(), {});
    // Times in the result count from the cut, so 0.7333 s there is 1.0333 s in the source.
    const auto same = source.frameAt(last->time + 0.3);
    ASSERT_TRUE(same);
    // 40 dB allows a mean squared error of about 6.5 (255² / 10⁴); a picture decoded without its
    // reference would differ far more.
    EXPECT_GT(psnr(last->image, same->image), 40);
}

TEST(PacketCopy, MutesAndCopiesSoundAsItIs) {
    test::ScratchDir dir;
    copyPackets({.input = mkvClip(), .output = dir / "muted.mkv", .streams = StreamPick::VideoOnly},
                *Reporter::silent());
    const MediaFacts muted = probe(dir / "muted.mkv");
    EXPECT_TRUE(muted.video);
    EXPECT_FALSE(muted.audio);
    copyPackets({.input = clip(), .output = dir / "sound.m4a", .streams = StreamPick::AudioOnly},
                *Reporter::silent());
    const MediaFacts sound = probe(dir / "sound.m4a");
    EXPECT_FALSE(sound.video);
    EXPECT_EQ(sound.audio->codec, "aac");
}

TEST(PacketCopy, RefusesCodecsTheContainerCannotHold) {
    test::ScratchDir dir;
    // Opus does not go into an iTunes audio file.
    EXPECT_THROW(
        copyPackets({.input = mkvClip(), .output = dir / "x.m4a", .streams = StreamPick::AudioOnly},
                    *Reporter::silent()),
        KestrovaError);
}

TEST(PacketCopy, MuxesTheSoundOfAnotherFileCutToThePicture) {
    test::ScratchDir dir;
    const auto longTone = test::fixture("tone5.m4a", join({sound(5), kAac}));
    muxStreams({.video = silentClip(), .audio = longTone, .output = dir / "mux.mp4"},
               *Reporter::silent());
    const MediaFacts facts = probe(dir / "mux.mp4");
    ASSERT_TRUE(facts.audio);
    // The tone lasts 5 s and the picture 2 s; the extra 0.2 s leaves room for whole AAC blocks.
    EXPECT_LT(facts.audio->duration, 2.2);
    // Each input must bring its own kind of stream: here the first has no picture, and in the next
    // call the second has no sound.
    EXPECT_THROW(muxStreams({.video = toneWav(), .audio = longTone, .output = dir / "a.mp4"},
                            *Reporter::silent()),
                 KestrovaError);
    EXPECT_THROW(muxStreams({.video = clip(), .audio = silentClip(), .output = dir / "b.mp4"},
                            *Reporter::silent()),
                 KestrovaError);
}

TEST(PacketCopy, AFullDiskGetsTheOneWriteFailureSentence) {
    const auto longTone = test::fixture("tone5.m4a", join({sound(5), kAac}));
    std::string message;
    try {
        // The path has no extension to tell the format by, so the container is named.
        muxStreams({.video = clip(), .audio = longTone, .output = "/dev/full", .container = "mp4"},
                   *Reporter::silent());
    } catch (const KestrovaError& error) {
        message = error.message();
    }
    // The message starts out empty, so this also fails when nothing is thrown.
    EXPECT_EQ(message, "There isn't enough space on the disk to save the result.");
}

TEST(PacketCopy, Cancels) {
    test::ScratchDir dir;
    std::stop_source stop;
    auto reporter = Reporter::make([](auto, auto) {}, RunContext{stop.get_token(), {}});
    // Open the input first, then cancel at the first packet.
    auto cancelling = Reporter::make(
        [&](std::optional<double>, std::optional<std::string>) { stop.request_stop(); },
        RunContext{stop.get_token(), {}});
    // The stop is requested only inside the progress callback, so this relies on the copy
    // reporting at least once before it ends.
    EXPECT_THROW(copyPackets({.input = clip(), .output = dir / "c.mp4"}, *cancelling), Cancelled);
}

} // namespace
} // namespace kestrova::media
