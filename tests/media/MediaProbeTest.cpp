/*
 * Checks probe() against small media files whose size, rate, codecs and length are set by the
 * arguments given to ffmpeg. The first tests compare the returned facts with those arguments. The
 * later ones expect an exception for plain text, cut files, playlists, a folder and a stop
 * requested beforehand. Files a test writes itself go into its own ScratchDir, and FIFO traps show
 * whether probing one file led to a second being opened.
 */
#include "MediaFixtures.h"

#include "core/KestrovaError.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

namespace kestrova::media {
namespace {

using namespace kestrova::test::media;

TEST(MediaProbe, ReadsVideoAndSoundFacts) {
    const MediaFacts facts = probe(clip());
    ASSERT_TRUE(facts.video);
    ASSERT_TRUE(facts.audio);
    // AAC stores sound in blocks of 1024 samples, about 23 ms at 44.1 kHz, so the length need not
    // be exactly 2 s.
    EXPECT_NEAR(facts.duration, 2.0, 0.1);
    EXPECT_EQ(facts.video->width, 320);
    EXPECT_EQ(facts.video->height, 240);
    EXPECT_EQ(facts.video->rotation, 0);
    EXPECT_DOUBLE_EQ(facts.video->fps, 30.0);
    EXPECT_EQ(facts.video->codec, "h264");
    EXPECT_EQ(facts.video->codecTag, fourcc("avc1"));
    EXPECT_EQ(facts.audio->codec, "aac");
    EXPECT_EQ(facts.audio->channels, 2);
    EXPECT_EQ(facts.audio->sampleRate, 44100);
}

TEST(MediaProbe, RotationComesFromTheDisplayMatrix) {
    const MediaFacts facts = probe(rotatedClip());
    ASSERT_TRUE(facts.video);
    // A quarter turn reads as 90 or 270 depending on the direction it is counted in. Both swap the
    // stored 320×240 into the 240×320 expected below.
    EXPECT_TRUE(facts.video->rotation == 90 || facts.video->rotation == 270);
    EXPECT_EQ(facts.video->displayWidth, 240);
    EXPECT_EQ(facts.video->displayHeight, 320);
}

TEST(MediaProbe, FrameRateTagsAndForeignContainers) {
    // 30000/1001 is 29.97003, so a rate rounded to 30 would fail here.
    EXPECT_NEAR(probe(ntscClip()).video->fps, 29.97, 0.001);
    EXPECT_EQ(probe(hevcClip("hvc1")).video->codecTag, fourcc("hvc1"));
    EXPECT_EQ(probe(hevcClip("hev1")).video->codecTag, fourcc("hev1"));
    const MediaFacts mkv = probe(mkvClip());
    EXPECT_EQ(mkv.video->codec, "h264");
    EXPECT_EQ(mkv.audio->codec, "opus");
    EXPECT_EQ(probe(webmClip()).video->codec, "vp9");
    EXPECT_FALSE(probe(toneWav()).video);
}

TEST(MediaProbe, RefusesWhatIsNotAPlainMediaFile) {
    test::ScratchDir dir;
    test::writeFile(dir / "notes.mp4", "just some text, not a movie\n");
    test::writeFile(dir / "empty.mov", "");
    // The box headers at the start still announce more data than these 2000 bytes hold.
    const std::string truncated = test::readFile(clip()).substr(0, 2000);
    test::writeFile(dir / "cut.mp4", truncated);
    // A playlist would make the demuxer open the files it names.
    test::writeFile(dir / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" +
                                           clip().string() + "\n#EXT-X-ENDLIST\n");
    // Both lists name a clip that exists, so a missing target can't be the reason for the refusal.
    test::writeFile(dir / "list.ffconcat",
                    "ffconcat version 1.0\nfile '" + clip().string() + "'\n");
    for (const char* name :
         {"notes.mp4", "empty.mov", "cut.mp4", "list.m3u8", "list.ffconcat", "missing.mp4"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(probe(dir / name), KestrovaError);
    }
    EXPECT_THROW(probe(dir.path()), KestrovaError); // a folder
}

// Files under video names whose demuxers would open a second file: a VobSub index its .sub
// beside it, a playlist, a concat list and a DASH manifest the part they name. Each named
// file is a FIFO that notices being opened (and would otherwise keep the open waiting).
TEST(MediaProbe, NoInputOpensAnotherFile) {
    test::ScratchDir dir;
    struct Case {
        const char* name;
        std::string content;
        const char* opens;
    };
    const std::vector<Case> cases = {
        {"subs.mp4",
         "# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\n"
         "id: en, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n",
         "subs.sub"},
        {"playlist.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\npart.ts\n#EXT-X-ENDLIST\n",
         "part.ts"},
        {"list.mkv", "ffconcat version 1.0\nfile 'part.mov'\n", "part.mov"},
        {"manifest.mp4",
         "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\" "
         "mediaPresentationDuration=\"PT2S\"><Period><AdaptationSet mimeType=\"video/mp4\">"
         "<Representation id=\"1\" bandwidth=\"1000\"><BaseURL>part.m4v</BaseURL>"
         "</Representation></AdaptationSet></Period></MPD>\n",
         "part.m4v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trap has to be in place before probe() runs, and it sits at the very path that the
        // content names or implies.
        const test::FifoTrap trap(dir / c.opens);
        test::writeFile(dir / c.name, c.content);
        EXPECT_THROW(probe(dir / c.name), KestrovaError);
        // The exception alone would not prove this: a demuxer could open the second file first and
        // fail afterwards.
        EXPECT_FALSE(trap.hasBeenOpened());
    }
}

TEST(MediaProbe, CancelledBeforeOpening) {
    std::stop_source stop;
    // The clip itself is valid, so the stop is the only reason for probe() to give up.
    stop.request_stop();
    EXPECT_THROW(probe(clip(), RunContext{stop.get_token(), {}}), Cancelled);
}

} // namespace
} // namespace kestrova::media
