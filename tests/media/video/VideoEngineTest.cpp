/*
 * Runs the video operations on small generated clips and checks the files they make, the sentences
 * they refuse with and what they leave in the folder. A typical test binds a scratch folder to a
 * reporter, runs operations through it, then reads the results back by probing, decoding or
 * comparing bytes. Results of one test gather in the same folder, so a listing taken at its end
 * also catches leftovers of earlier steps. The last tests feed damaged files and stop requests
 * through the same operations, where an unchanged or empty folder is the main proof.
 */
#include "MediaFixtures.h"

#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "media/MediaProbe.h"
#include "media/VideoFrames.h"
#include "media/video/VideoEngine.h"

#include <gtest/gtest.h>

namespace kestrova::VideoEngine {
namespace {

namespace fs = std::filesystem;
using namespace kestrova::test::media;

// A reporter whose results go to `folder`; `onProgress` sees every fraction.
std::shared_ptr<Reporter> into(const fs::path& folder, std::stop_token token = {},
                               std::function<void()> onProgress = {}) {
    // A report without a fraction does not reach onProgress, so a test that cancels from there
    // does so at the first measured progress. The default token has no stop source behind it and
    // can never ask for a stop.
    return Reporter::make(
        [onProgress](std::optional<double> f, auto) {
            if (f && onProgress) {
                onProgress();
            }
        },
        RunContext{token, folder});
}

// Counts by decoding to the end, so the number is of pictures that really come out and not one
// stored in a header. A file that cannot be opened throws instead of giving 0.
int frames(const fs::path& file) {
    media::VideoDecoder decoder(file, {});
    int n = 0;
    while (decoder.next()) {
        ++n;
    }
    return n;
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        all.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    // The order is by byte: a space comes before a dot, which puts "rotated trimmed 2.mp4" ahead
    // of "rotated trimmed.mp4".
    std::sort(all.begin(), all.end());
    return all;
}

// A message for the person: one finished sentence, no library text in it.
bool isSentence(const std::string& message) {
    // The length is tested first, so back() is never called on an empty message.
    if (message.size() < 8 || message.back() != '.') {
        return false;
    }
    for (const char* raw : {"file:", "Invalid data", "filesystem error", "Error ", "errno"}) {
        if (message.find(raw) != std::string::npos) {
            return false;
        }
    }
    // A digit is a fair start, as in "0:02 of video can't fit in 20 KB." The opening quotation
    // mark, which leads messages that begin with a file name, takes several bytes in UTF-8 and so
    // is compared as a string, not as one character.
    return (message[0] >= 'A' && message[0] <= 'Z') || (message[0] >= '0' && message[0] <= '9') ||
           message.rfind("\u201C", 0) == 0;
}

using test::refusal;

// Facts come from clips that differ in one respect each: turned, at a fractional rate, under
// another codec tag, without sound or in another container.
TEST(VideoInfo, FactsOfVideosAndClearRefusals) {
    const VideoInfo plain = info(clip());
    EXPECT_NEAR(plain.duration, 2.0, 0.1);
    EXPECT_EQ(plain.displaySize, (Size{320, 240}));
    EXPECT_FLOAT_EQ(plain.fps, 30);
    EXPECT_TRUE(plain.hasAudio);
    EXPECT_TRUE(plain.isH264orHEVC());
    // The rate covers the whole file, sound and container included: its bytes times 8 over its
    // seconds. The 1 bit/s of slack is for rounding.
    EXPECT_GE(plain.bitrate, double(Format::size(clip())) * 8 / plain.duration - 1);
    // The display size has the rotation applied, so the sides come out swapped.
    EXPECT_EQ(info(rotatedClip()).displaySize, (Size{240, 320}));
    // The exact rate is 30000/1001 = 29.97003, well inside the tolerance.
    EXPECT_NEAR(info(ntscClip()).fps, 29.97, 0.001);
    EXPECT_TRUE(info(hevcClip("hvc1")).isH264orHEVC());
    // The tag decides as well as the codec: HEVC marked hev1 does not count, while the same codec
    // marked hvc1 does.
    EXPECT_FALSE(info(hevcClip("hev1")).isH264orHEVC());
    EXPECT_FALSE(info(silentClip()).hasAudio);
    EXPECT_TRUE(info(mkvClip()).isH264orHEVC());

    test::ScratchDir dir;
    test::writeFile(dir / "notes.mp4", "hello");
    // Text that is no media at all and a sound file without a picture get the same sentence. For
    // both, canRead answers false where info throws.
    for (const fs::path& bad : {dir / "notes.mp4", toneWav()}) {
        try {
            info(bad);
            FAIL() << bad;
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "\u201C" + bad.filename().string() +
                                           "\u201D has no video that Kestrova can read.");
        }
        EXPECT_FALSE(canRead(bad));
    }
    EXPECT_TRUE(canRead(webmClip()));
}

// A copy type pairs the container to write with the file extension to use, and the two can differ:
// an .m4v is written as mp4 but keeps its own extension.
TEST(VideoCopies, CopyTypesFollowTheContainer) {
    test::ScratchDir dir;
    VideoInfo avc;
    avc.codec = media::fourcc("avc1");
    VideoInfo prores;
    prores.codec = media::fourcc("apcn");
    // The paths under /x name no fixture, so the answer has to come from the extension and the
    // codec alone. The capital letters of .MOV make no difference.
    EXPECT_EQ(copyFileType("/x/Clip.MOV", avc), (CopyType{"mov", "mov"}));
    EXPECT_EQ(copyFileType("/x/clip.m4v", avc), (CopyType{"mp4", "m4v"}));
    EXPECT_EQ(copyFileType("/x/clip.mp4", avc), (CopyType{"mp4", "mp4"}));
    // The codec overrules the name here: ProRes in an .mp4 is copied to a QuickTime file,
    // extension included.
    EXPECT_EQ(copyFileType("/x/clip.mp4", prores), (CopyType{"mov", "mov"}));
    EXPECT_EQ(copyFileType(mkvClip(), info(mkvClip())), (CopyType{"matroska", "mkv"}));
    EXPECT_EQ(copyFileType(webmClip(), info(webmClip())), (CopyType{"webm", "webm"}));
}

// Trims without re-encoding, so the codec, the container and the turn of the picture must all come
// through from the source.
TEST(VideoCopies, FastTrimKeepsCodecsContainerAndRotation) {
    test::ScratchDir dir;
    const auto reporter = into(dir.path());
    const fs::path trimmed = trimFast(rotatedClip(), TimeRange::seconds(0.6, 1.6), *reporter);
    EXPECT_EQ(trimmed.filename(), "rotated trimmed.mp4");
    const VideoInfo facts = info(trimmed);
    // A copy moves whole packets, so the length is held only to within 0.1 s of the 1.6 - 0.6 =
    // 1.0 s asked for.
    EXPECT_NEAR(facts.duration, 1.0, 0.1);
    EXPECT_EQ(facts.displaySize, (Size{240, 320}));
    EXPECT_TRUE(facts.hasAudio);
    // The same source trimmed again gets a numbered name; the first result is not replaced. This
    // is how results behave in the reporter's folder, unlike a path that the caller names.
    const fs::path again = trimFast(rotatedClip(), TimeRange::seconds(0, 1), *reporter);
    EXPECT_EQ(again.filename(), "rotated trimmed 2.mp4");
    const fs::path mkv = trimFast(mkvClip(), TimeRange::seconds(0.5, 1.5), *reporter);
    EXPECT_EQ(mkv.extension(), ".mkv");
    // Opus sound that stays Opus shows that the track was copied, not encoded again.
    EXPECT_EQ(media::probe(mkv).audio->codec, "opus");
    EXPECT_EQ(names(dir.path()),
              (std::vector<std::string>{"clip trimmed.mkv", "rotated trimmed 2.mp4",
                                        "rotated trimmed.mp4"}));
}

// The kinds of the streams of `file` in order: "video", "audio", "subtitle" …
std::vector<std::string> streamKinds(const fs::path& file) {
    std::vector<std::string> kinds;
    Process::Options options;
    // ffprobe prints one stream to a line, and csv=p=0 drops the section name that would otherwise
    // lead it. Blank lines are passed over so they do not count as streams.
    options.onStdout = [&](const std::string& line) {
        if (!line.empty()) {
            kinds.push_back(line);
        }
    };
    // A failed run is recorded as a test failure but does not stop the helper, which still returns
    // the kinds gathered so far.
    EXPECT_TRUE(Process::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                              "csv=p=0", file.string()},
                             options)
                    .succeeded());
    return kinds;
}

TEST(VideoCopies, FastTrimKeepsEveryTrack) {
    test::ScratchDir dir;
    const fs::path trimmed =
        trimFast(manyTracksClip(), TimeRange::seconds(0.5, 1.5), *into(dir.path()));
    // The whole list is compared, so a lost second sound track, lost subtitles or a changed order
    // would each fail.
    EXPECT_EQ(streamKinds(trimmed),
              (std::vector<std::string>{"video", "audio", "audio", "subtitle"}));
    EXPECT_NEAR(info(trimmed).duration, 1.0, 0.05);
}

// Both operations leave the picture as it is: one drops the sound, the other lays a new track
// under it.
TEST(VideoCopies, MutingAndNewSound) {
    test::ScratchDir dir;
    const auto reporter = into(dir.path());
    const fs::path muted = removeAudio(clip(), *reporter);
    EXPECT_EQ(muted.filename(), "clip muted.mp4");
    EXPECT_FALSE(info(muted).hasAudio);
    // All of 2 s at 30 fps is still there, so taking the sound away cost no picture.
    EXPECT_EQ(frames(muted), 60);
    // A video that is silent already is not refused; it gives a muted copy like any other.
    EXPECT_EQ(removeAudio(silentClip(), *reporter).filename(), "silent muted.mp4");

    // The tone lasts 5 s and the video about 2 s. The new track must be cut to the picture, which
    // the limit of 2.2 s below checks with a little room for the last sound frames.
    const fs::path longTone = test::fixture("tone5.m4a", join({sound(5), kAac}));
    const fs::path mixed = dir / "mixed.mp4";
    test::writeFile(mixed, "an old file in the way");
    // The caller names the output here, so the old file in the way is replaced and no numbered
    // name is made.
    muxAudio(silentClip(), longTone, mixed, {"mp4", "mp4"}, *reporter);
    const media::MediaFacts facts = media::probe(mixed);
    ASSERT_TRUE(facts.audio);
    EXPECT_LT(facts.audio->duration, 2.2);
    struct Case {
        fs::path video, audio;
        std::string message;
    };
    // One case for each way to fail: no picture in the first file, no sound in the second, and
    // sound that the target container cannot hold. The Matroska clip carries Opus, which the ipod
    // format has no place for.
    for (const Case& c :
         {Case{toneWav(), longTone, "No video track."},
          Case{clip(), silentClip(), "No sound to add."},
          Case{clip(), mkvClip(), "This video can't take new sound without re-encoding."}}) {
        const fs::path out = dir / "fail.m4v";
        try {
            muxAudio(c.video, c.audio, out, {"ipod", "m4v"}, *reporter);
            FAIL() << c.message;
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        // The output must be gone after each refusal, also when the failure comes only once the
        // container rejects the track.
        EXPECT_FALSE(fs::exists(out));
    }
}

// A codec that neither the copy's own container nor QuickTime can carry: trim and mute
// refuse with the same sentence and leave no reserved name behind.
TEST(VideoCopies, RefusedContainerLeavesNothing) {
    // AVI under a name the layer has no writer for, so the copy's own container is no way out.
    const fs::path snow =
        test::fixture("snow.divx", join({picture("10", 0.5), {"-c:v", "snow", "-f", "avi"}}));
    test::ScratchDir dir;
    const auto reporter = into(dir.path());
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { trimFast(snow, TimeRange::seconds(0, 0.3), *reporter); },
             [&] { removeAudio(snow, *reporter); }}) {
        try {
            operation();
            FAIL() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "This video can't be saved in that format.");
        }
    }
    // Both operations wrote to this one folder, so a single look after the loop covers the names
    // reserved by each.
    EXPECT_TRUE(names(dir.path()).empty());
}

// Checks two encodes to the same path: a scaled H.264 cut with sound, then a whole HEVC video
// without it.
TEST(VideoTranscode, SizeRateRotationRangeAndSound) {
    test::ScratchDir dir;
    EncodeSettings s;
    // The limit applies to the longer stored side: 320×240 becomes 160×120. The pixels are not
    // turned upright; the rotation is carried over as a mark, so players still show the result in
    // portrait.
    s.longEdge = 160;
    s.videoBitrate = 300'000;
    s.timeRange = TimeRange::seconds(0.5, 1.5);
    const fs::path out = dir / "out.mp4";
    transcode(rotatedClip(), out, s, *Reporter::silent());
    media::MediaFacts facts = media::probe(out);
    EXPECT_EQ(facts.video->width, 160);
    EXPECT_EQ(facts.video->height, 120);
    EXPECT_EQ(facts.video->rotation, media::probe(rotatedClip()).video->rotation);
    EXPECT_EQ(facts.video->codecTag, media::fourcc("avc1"));
    EXPECT_NEAR(facts.duration, 1.0, 0.08);
    EXPECT_EQ(facts.audio->sampleRate, 44100);
    // The range of 1.0 s at 30 fps gives 30 frames, neither one short nor one over at the cuts.
    EXPECT_EQ(frames(out), 30);

    // Starting from fresh settings clears the range and the size limit, which would otherwise
    // carry over to the second encode.
    s = {};
    s.videoBitrate = 200'000;
    s.hevc = true;
    s.includeAudio = false;
    transcode(ntscClip(), out, s, *Reporter::silent()); // replaces the earlier result
    facts = media::probe(out);
    EXPECT_EQ(facts.video->codecTag, media::fourcc("hvc1"));
    EXPECT_FALSE(facts.audio);
    EXPECT_NEAR(facts.video->fps, 29.97, 0.01);

    // A source without a picture is refused before it leaves a file under the output's name.
    EXPECT_THROW(transcode(toneWav(), dir / "x.mp4", s, *Reporter::silent()), KestrovaError);
    EXPECT_FALSE(fs::exists(dir / "x.mp4"));
}

// A video stream whose codec is unknown (its tag renamed): the decoder's refusal.
TEST(VideoTranscode, RefusesAVideoItCannotDecode) {
    const fs::path known =
        test::fixture("known.avi", join({picture("10", 0.5), {"-s", "64x48", "-c:v", "mpeg4"}}));
    test::ScratchDir dir;
    std::string bytes = test::readFile(known);
    // The new tag is as long as the old one, so no offset or size in the AVI changes and only the
    // codec becomes unknown. The search may resume at the same place because the replaced bytes no
    // longer match.
    for (size_t at = bytes.find("FMP4"); at != std::string::npos; at = bytes.find("FMP4", at)) {
        bytes.replace(at, 4, "ZZZZ");
    }
    const fs::path unknown = dir / "unknown.avi";
    test::writeFile(unknown, bytes);
    EncodeSettings s;
    s.videoBitrate = 200'000;
    EXPECT_EQ(refusal([&] { transcode(unknown, dir / "t.mp4", s, *Reporter::silent()); }),
              "Kestrova can't decode this video.");
    // Only the source is left: the refused encode has not kept its output name.
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"unknown.avi"});
}

// A result under the size threshold is left alone, whatever its rate, and a missing source raises
// no error. The bytes are compared, since a re-encode could keep the name and the length.
TEST(VideoTranscode, KeepRateNearLeavesSmallResultsAlone) {
    test::ScratchDir dir;
    const fs::path result = dir / "r.mp4";
    fs::copy_file(clip(), result);
    const std::string before = test::readFile(result);
    keepRateNear(silentClip(), result, 1.1, *Reporter::silent()); // under 2,000,000 bytes
    keepRateNear(dir / "missing.mp4", result, 1.1, *Reporter::silent());
    EXPECT_EQ(test::readFile(result), before);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"r.mp4"});
}

// A large result far above its source's rate is re-encoded near that rate and swapped in
// under its own name, whole and in sync.
TEST(VideoTranscode, KeepRateNearSwapsInASmallerReencode) {
    // Constant-rate padding makes the file heavy even where the picture is simple: 12 Mbit/s over
    // 2 s is about 3,000,000 bytes, clear of the 2,000,000 checked below.
    const fs::path heavy = test::fixture(
        "heavy.mp4",
        join({picture(),
              sound(),
              {"-c:v", "libx264", "-preset", "ultrafast", "-b:v", "12M", "-minrate", "12M",
               "-maxrate", "12M", "-bufsize", "2M", "-x264-params", "nal-hrd=cbr"},
              kAac,
              {"-shortest"}}));
    test::ScratchDir dir;
    const fs::path result = dir / "r.mp4";
    fs::copy_file(heavy, result);
    const int64_t before = Format::size(result);
    // These two assertions end the test if the fixture comes out too light or too near the
    // source's rate, when there would be no reason to re-encode and the checks after it would mean
    // nothing.
    ASSERT_GT(before, 2'000'000);
    ASSERT_TRUE(isFarAboveRate(info(clip()).bitrate, info(result).bitrate, before, 1.1));
    keepRateNear(clip(), result, 1.1, *Reporter::silent());
    EXPECT_LT(Format::size(result), before / 2);
    const VideoInfo after = info(result);
    EXPECT_TRUE(after.hasAudio);
    EXPECT_NEAR(after.duration, 2.0, 0.1);
    // All 60 frames of the 2 s are in the smaller file, so the saving does not come from lost
    // picture.
    EXPECT_EQ(frames(result), 60);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"r.mp4"});
}

// Covers both outcomes of a compression: a smaller encode, or the source's own bytes when encoding
// gains nothing.
TEST(VideoCompress, SmallerResultOrTheOriginalsBytes) {
    test::ScratchDir dir;
    const auto reporter = into(dir.path());
    EncodeSettings s;
    s.videoBitrate = 150'000;
    s.audioBitrate = 64'000;
    const fs::path small = compress(clip(), "compressed", s, *reporter);
    EXPECT_EQ(small.filename(), "clip compressed.mp4");
    EXPECT_LT(Format::size(small), Format::size(clip()));
    EXPECT_EQ(frames(small), 60);
    // A source already tiny: no attempt shrinks it, so the original's own bytes stand in
    // for an MP4.
    const fs::path tiny = test::fixture(
        "tiny.mp4", {"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=30:duration=2", "-c:v",
                     "libx264", "-preset", "veryslow", "-crf", "51"});
    // A flat red picture at the coarsest usual quality needs far less than 4 Mbit/s, so this
    // target leaves nothing to save.
    s.videoBitrate = 4'000'000;
    const fs::path kept = compress(tiny, "compressed", s, *reporter);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole video files.
    EXPECT_TRUE(test::readFile(kept) == test::readFile(tiny));
}

// Three outcomes by how the target compares with the source: it fits already, it fits after an
// encode, or it is too small to try.
TEST(VideoCompressToSize, CopiesFitsAndRefuses) {
    test::ScratchDir dir;
    const auto reporter = into(dir.path());
    // The clip is already under 10,000,000 bytes, so it is copied byte for byte with its sound.
    // The target, in decimal units, becomes part of the name.
    const fs::path copy =
        compressToSize(clip(), 10'000'000, SoundTrack::Keep, std::nullopt, *reporter);
    EXPECT_EQ(copy.filename(), "clip 10MB.mp4");
    EXPECT_TRUE(test::readFile(copy) == test::readFile(clip()));
    const int64_t target = Format::size(clip()) / 2;
    // The source is Matroska and the result still an MP4. The target is a ceiling that may be met
    // exactly but not passed.
    const fs::path fit =
        compressToSize(mkvClip(), target, SoundTrack::Keep, std::nullopt, *reporter);
    EXPECT_LE(Format::size(fit), target);
    EXPECT_EQ(fit.extension(), ".mp4");
    try {
        // 20,000 bytes over 2 s leave 20,000 × 8 / 2 = 80,000 bit/s for picture and sound
        // together, which is refused with the length and the size in the sentence.
        compressToSize(clip(), 20'000, SoundTrack::Keep, std::nullopt, *reporter);
        FAIL();
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(),
                  "0:02 of video can't fit in 20 KB. Trim it shorter or pick a bigger size.");
    }
}

// Checks the frame count against range, rate and speed, and the loop by the bytes that carry it.
TEST(VideoGif, FramesDelaysLoopAndSize) {
    test::ScratchDir dir;
    const auto reporter = into(dir.path());
    const fs::path gif =
        makeGIF(rotatedClip(), TimeRange::seconds(0, 1),
                {.fps = 15, .width = 120, .colours = GifColours::Fewer}, *reporter);
    EXPECT_EQ(gif.filename(), "rotated.gif");
    const media::MediaFacts facts = media::probe(gif);
    // The width refers to the upright picture: 240×320 at 120 wide is 160 high. Unlike a
    // transcode, a GIF has no rotation mark, so the pixels themselves must be turned.
    EXPECT_EQ(facts.video->width, 120);
    EXPECT_EQ(facts.video->height, 160);
    EXPECT_EQ(frames(gif), 15);
    // This is the name of the GIF extension block that makes players repeat. Without it a GIF
    // plays once, as the second file must.
    EXPECT_NE(test::readFile(gif).find("NETSCAPE2.0"), std::string::npos);
    const fs::path once =
        makeGIF(clip(), TimeRange::seconds(0.5, 1.5),
                {.fps = 10, .width = 64, .speed = 2, .loop = GifLoop::Once}, *reporter);
    // Twice the speed halves the playing time: 1.0 s of video becomes 0.5 s, which at 10 fps is 5
    // frames.
    EXPECT_EQ(frames(once), 5);
    EXPECT_EQ(test::readFile(once).find("NETSCAPE2.0"), std::string::npos);
    EXPECT_THROW(makeGIF(toneWav(), TimeRange::seconds(0, 1), {.fps = 10, .width = 64}, *reporter),
                 KestrovaError);
    // The refused sound file has left no third name.
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"clip.gif", "rotated.gif"}));
}

// A saturated test pattern keeps its colours: red stays red, yellow stays yellow.
TEST(VideoGif, SaturatedColoursSurvive) {
    const fs::path source = test::fixture(
        "pattern-202x114.mp4",
        join({{"-f", "lavfi", "-i", "testsrc2=size=202x114:rate=10:duration=1"}, kH264}));
    test::ScratchDir dir;
    const auto reporter = into(dir.path());
    const fs::path gif =
        makeGIF(source, TimeRange::seconds(0, 1), {.fps = 10, .width = 202}, *reporter);
    // The GIF is as wide as the source, so no scaling blurs the comparison and the difference
    // measured is that of the colours. Both sides are the first frame.
    const auto shown = media::VideoDecoder(source, {.maxWidth = 202}).frameAt(0);
    const auto made = media::VideoDecoder(gif, {}).next();
    ASSERT_TRUE(shown && made);
    // The two pictures are compared pixel by pixel, which needs equal sizes, so a mismatch ends
    // the test here.
    ASSERT_EQ(made->image.size(), shown->image.size());
    EXPECT_GE(psnr(made->image, shown->image), 30);
}

// Small pictures whose width is not a multiple of 16 (phones, stickers, tiny clips): whole
// GIFs and thumbnails at their own size and scaled.
TEST(VideoGif, OddSizedSourcesMakeGifsAndThumbnails) {
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{2, 2}, {30, 30}, {202, 114}, {360, 640}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        const fs::path source = test::fixture(
            "odd-" + size + ".mp4",
            join({{"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=10:duration=1"}, kH264}));
        test::ScratchDir dir;
        const auto reporter = into(dir.path());
        // The second width is a little over half: 30 gives 16, 202 gives 102 and 360 gives the odd
        // 181. For a source 2 wide it is 2 again, the same as its own.
        for (const int gifWidth : {width, std::max(1, width / 2 + 1)}) {
            const fs::path gif =
                makeGIF(source, TimeRange::seconds(0, 1),
                        {.fps = 10, .width = gifWidth, .colours = GifColours::Fewer}, *reporter);
            EXPECT_EQ(frames(gif), 10);
            EXPECT_EQ(media::probe(gif).video->width, gifWidth);
        }
        // Asking for the source's own height must give its exact size back, with no rounding to a
        // convenient width.
        const auto thumbs = thumbnails(source, 3, height);
        ASSERT_EQ(thumbs.size(), 3u);
        EXPECT_EQ(thumbs[0].size(), QSize(width, height));
        // A height of 7 fits none of these sources evenly, and for the 2×2 one it means enlarging;
        // both pictures must still come.
        EXPECT_EQ(thumbnails(source, 2, 7).size(), 2u);
    }
}

TEST(VideoThumbnails, EvenlySpacedUprightFrames) {
    const auto thumbs = thumbnails(rotatedClip(), 4, 64);
    ASSERT_EQ(thumbs.size(), 4u);
    // The last argument is the height of the upright picture: 240×320 at 64 high is 48 wide.
    EXPECT_EQ(thumbs[0].size(), QSize(48, 64));
    // No picture to show and no pictures wanted both give an empty list, not an error.
    EXPECT_TRUE(thumbnails(toneWav(), 3, 64).empty());
    EXPECT_TRUE(thumbnails(clip(), 0, 64).empty());
}

// Ranges that keep nothing of the video are refused before anything is written; a range
// running past the end keeps what there is; GIF frames past the end are left out.
TEST(VideoRanges, OutsideTheVideoAreRefusedAndLeaveNothing) {
    test::ScratchDir dir;
    const auto reporter = into(dir.path());
    const std::string refused = "The end must be after the start (the video is 2.0 s long).";
    const TimeRange afterTheEnd = TimeRange::seconds(3, 5);
    const TimeRange backwards = TimeRange::seconds(1.5, 1.0);
    // One range starts after the video ends, the other ends before it starts. Both keep nothing
    // and get the same sentence, which states the length of the video.
    for (const TimeRange& range : {afterTheEnd, backwards}) {
        SCOPED_TRACE(range.start);
        EXPECT_EQ(refusal([&] { trimFast(clip(), range, *reporter); }), refused);
        EXPECT_EQ(
            refusal([&] { compressToSize(clip(), 100'000, SoundTrack::Keep, range, *reporter); }),
            refused);
        EncodeSettings s;
        s.videoBitrate = 200'000;
        s.timeRange = range;
        EXPECT_EQ(refusal([&] { transcode(clip(), dir / "t.mp4", s, *reporter); }), refused);
    }
    EXPECT_EQ(refusal([&] { makeGIF(clip(), backwards, {.fps = 10, .width = 64}, *reporter); }),
              refused);
    // A GIF answers differently here: the range itself is in order, so the refusal comes from
    // finding no frames in it.
    EXPECT_EQ(refusal([&] { makeGIF(clip(), afterTheEnd, {.fps = 10, .width = 64}, *reporter); }),
              "Couldn't read frames from this video.");
    // Looked at before the two good results below are written to the same folder.
    EXPECT_TRUE(names(dir.path()).empty());

    // The end is drawn in from 5 s to the video's 2 s, which leaves 2 - 1 = 1 s.
    const fs::path tail = trimFast(clip(), TimeRange::seconds(1, 5), *reporter);
    EXPECT_NEAR(info(tail).duration, 1.0, 0.1);
    const fs::path gif =
        makeGIF(clip(), TimeRange::seconds(0, 5), {.fps = 10, .width = 64}, *reporter);
    EXPECT_EQ(frames(gif), 20); // 2 s of picture, not 5 s with a frozen last frame
}

// Pictures beyond 8,192 pixels a side or 36 megapixels are refused with a sentence before
// any of them is decoded; nothing is written.
TEST(VideoLimits, OversizedPicturesAreRefused) {
    // Only the side is over the limit: 9000 is more than 8,192, while 9000 × 16 = 144,000 pixels
    // is tiny.
    const fs::path wide = test::fixture("wide.mp4", join({{"-f", "lavfi", "-i",
                                                           "color=c=blue:size=9000x16:rate=2:"
                                                           "duration=1"},
                                                          kH264}));
    // Only the area is over the limit: both sides are under 8,192, but 6400 × 6000 = 38,400,000
    // pixels is more than 36 million.
    const fs::path huge = test::fixture("huge.mp4", join({{"-f", "lavfi", "-i",
                                                           "color=c=blue:size=6400x6000:rate=2:"
                                                           "duration=1"},
                                                          kH264}));
    for (const fs::path& source : {wide, huge}) {
        SCOPED_TRACE(source.filename());
        test::ScratchDir dir;
        const auto reporter = into(dir.path());
        const std::string refused = "\u201C" + source.filename().string() +
                                    "\u201D is too large to open. Kestrova takes videos of up to "
                                    "8,192 pixels a side and 36 megapixels in all.";
        EXPECT_EQ(refusal([&] { info(source); }), refused);
        EXPECT_EQ(refusal([&] { trimFast(source, TimeRange::seconds(0, 0.5), *reporter); }),
                  refused);
        EXPECT_EQ(refusal([&] {
                      compressToSize(source, 100'000, SoundTrack::Keep, std::nullopt, *reporter);
                  }),
                  refused);
        EncodeSettings s;
        s.videoBitrate = 200'000;
        // A small output does not get round the limit, which is about the source. The same holds
        // for the decoder's maxWidth below.
        s.longEdge = 640;
        EXPECT_EQ(refusal([&] { transcode(source, dir / "t.mp4", s, *reporter); }), refused);
        EXPECT_EQ(refusal([&] { media::VideoDecoder(source, {.maxWidth = 64}); }), refused);
        EXPECT_EQ(refusal([&] {
                      makeGIF(source, TimeRange::seconds(0, 1), {.fps = 2, .width = 64}, *reporter);
                  }),
                  "Couldn't read frames from this video.");
        // These two report the refusal through their result, an empty list and false, and do not
        // throw.
        EXPECT_TRUE(thumbnails(source, 2, 32).empty());
        EXPECT_FALSE(canRead(source));
        EXPECT_TRUE(names(dir.path()).empty());
    }
    // Just inside the limit: 8,192 a side.
    const fs::path widest = test::fixture("widest.mp4", join({{"-f", "lavfi", "-i",
                                                               "color=c=blue:size=8192x16:rate=2:"
                                                               "duration=1"},
                                                              kH264}));
    // The limit is inclusive: 8,192 itself is accepted.
    EXPECT_EQ(info(widest).displaySize, (Size{8192, 16}));
}

// A file cut short after its index: every operation ends in a sentence or a shorter
// result, never a crash, and leaves no partial file.
TEST(VideoEngineDamage, TruncatedInputs) {
    test::ScratchDir dir;
    // With faststart the index sits at the front, so cutting off the tail keeps it whole. The file
    // opens and promises 2 s, but the data of its later part is gone.
    const fs::path indexed = test::fixture(
        "indexed.mp4", join({picture(), sound(), kH264, kAac, {"-movflags", "+faststart"}}));
    const std::string bytes = test::readFile(indexed);
    const fs::path cut = dir / "cut.mp4";
    test::writeFile(cut, bytes.substr(0, bytes.size() * 6 / 10));
    // Results go to a folder of their own, so the damaged sources beside it never show up in the
    // listings.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const auto reporter = into(out);
    // Each operation either makes a whole, readable result or refuses with a sentence and
    // leaves the folder as it was: no partial file, no empty reserved name.
    using Operation = std::function<fs::path()>;
    const std::vector<std::pair<std::string, Operation>> operations{
        {"trim", [&] { return trimFast(cut, TimeRange::seconds(0.5, 1.9), *reporter); }},
        {"transcode",
         [&] {
             EncodeSettings s;
             s.videoBitrate = 200'000;
             transcode(cut, out / "t.mp4", s, *reporter);
             return out / "t.mp4";
         }},
        {"gif",
         [&] {
             return makeGIF(cut, TimeRange::seconds(0, 2), {.fps = 10, .width = 64}, *reporter);
         }},
        {"size",
         [&] { return compressToSize(cut, 50'000, SoundTrack::Keep, std::nullopt, *reporter); }},
        {"compress",
         [&] {
             EncodeSettings s;
             s.videoBitrate = 150'000;
             return compress(cut, "compressed", s, *reporter);
         }},
        {"mute", [&] { return removeAudio(cut, *reporter); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        // Good results of earlier operations stay in this folder, so a refusal is compared with
        // the listing taken just before it and not with an empty one.
        const std::vector<std::string> before = names(out);
        fs::path result;
        try {
            result = operation();
        } catch (const KestrovaError& error) {
            EXPECT_TRUE(isSentence(error.message())) << error.message();
            EXPECT_EQ(names(out), before);
            continue;
        }
        // A shorter result: it opens and shows a picture (its damaged end may not decode).
        EXPECT_GT(info(result).duration, 0);
        // One decoded picture is enough here, since a copied file may still end in damaged data.
        EXPECT_TRUE(media::VideoDecoder(result, {}).next());
    }
    // By now the folder holds only what succeeded, so an empty file would be a name reserved and
    // never filled.
    for (const auto& name : names(out)) {
        EXPECT_GT(Format::size(out / name), 0) << name;
        EXPECT_EQ(name.find(".kestrova-"), std::string::npos) << name;
    }
    // Reading the facts may succeed, as the index is whole, or refuse; only the wording of a
    // refusal is checked.
    try {
        info(cut);
    } catch (const KestrovaError& error) {
        EXPECT_TRUE(isSentence(error.message())) << error.message();
    }
    // The pictures are not checked: the call has only to return, since an exception would fail the
    // test.
    thumbnails(cut, 3, 32);
    // A file with its index cut off refuses every operation the same clean way.
    const fs::path headless = dir / "headless.mp4";
    // The second half of the bytes begins past the index at the front, so nothing says where the
    // pictures lie.
    test::writeFile(headless, bytes.substr(bytes.size() / 2));
    for (const auto& [name, operation] : std::vector<std::pair<std::string, Operation>>{
             {"trim", [&] { return trimFast(headless, TimeRange::seconds(0, 1), *reporter); }},
             {"gif",
              [&] {
                  return makeGIF(headless, TimeRange::seconds(0, 1), {.fps = 10, .width = 64},
                                 *reporter);
              }},
             {"size",
              [&] {
                  return compressToSize(headless, 50'000, SoundTrack::Keep, std::nullopt,
                                        *reporter);
              }},
             {"compress", [&] {
                  return compress(headless, "compressed", {.videoBitrate = 400'000}, *reporter);
              }}}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> before = names(out);
        // A shorter result is not accepted here: every operation must refuse, and the sentence it
        // refuses with is checked.
        EXPECT_TRUE(isSentence(refusal([&run = operation] { run(); })));
        EXPECT_EQ(names(out), before);
    }
}

// Every long operation stops at its next unit of work and leaves nothing behind.
TEST(VideoEngineCancel, EachOperationLeavesNothing) {
    using Operation = std::function<void(Reporter&, const fs::path&)>;
    const std::vector<std::pair<std::string, Operation>> operations{
        {"trim",
         [](Reporter& r, const fs::path&) { trimFast(clip(), TimeRange::seconds(0.2, 1.8), r); }},
        {"mute", [](Reporter& r, const fs::path&) { removeAudio(clip(), r); }},
        {"mux",
         [](Reporter& r, const fs::path& d) {
             muxAudio(silentClip(), toneWav(), d / "m.mov", {"mov", "mov"}, r);
         }},
        {"transcode",
         [](Reporter& r, const fs::path& d) {
             EncodeSettings s;
             s.videoBitrate = 200'000;
             transcode(clip(), d / "t.mp4", s, r);
         }},
        {"compress",
         [](Reporter& r, const fs::path&) {
             EncodeSettings s;
             s.videoBitrate = 200'000;
             compress(clip(), "compressed", s, r);
         }},
        {"size",
         [](Reporter& r, const fs::path&) {
             compressToSize(mkvClip(), 100'000, SoundTrack::Keep, std::nullopt, r);
         }},
        {"gif",
         [](Reporter& r, const fs::path&) {
             makeGIF(clip(), TimeRange::seconds(0, 2), {.fps = 15, .width = 100}, r);
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        test::ScratchDir dir;
        // A stop source cannot be reset after a request, so each operation needs its own. It is
        // declared before the reporter, whose callback refers to it, and so outlives it.
        std::stop_source stop;
        const auto reporter = into(dir.path(), stop.get_token(), [&] { stop.request_stop(); });
        // The first fraction reported asks for the stop, which the operation must then notice
        // through its token. One that reported no fraction would run to its end and fail here.
        EXPECT_THROW(operation(*reporter, dir.path()), Cancelled);
        EXPECT_TRUE(names(dir.path()).empty());
    }
    // The facts and the container checks are read under the run's stop token too.
    std::stop_source stopped;
    // The stop is asked for before the calls begin, so they must check the token themselves, with
    // no progress report to prompt them.
    stopped.request_stop();
    const RunContext cancelled{stopped.get_token(), std::nullopt};
    EXPECT_THROW(info(clip(), cancelled), Cancelled);
    // The inner info call runs without the stopped context and succeeds, so the exception can come
    // only from the container check.
    EXPECT_THROW(copyFileType(mkvClip(), info(mkvClip()), cancelled), Cancelled);
}

} // namespace
} // namespace kestrova::VideoEngine
