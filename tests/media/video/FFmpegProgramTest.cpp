/*
 * Covers running the ffmpeg program as a child process: the arguments it gets, its progress, its
 * errors turned into sentences, cancelling, time limits and the reading of its banner. Shell
 * scripts stand in for the program where exact output or timing matters. The tests that need the
 * real program skip themselves when none is found. The later ones follow hostile or endless inputs
 * through MediaPrepConvert, decodedAudio and VideoEngine, which must refuse them and leave no
 * output behind.
 */
#include "MediaFixtures.h"

#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "media/FFmpegProgram.h"
#include "media/video/MediaPrepConvert.h"
#include "media/video/VideoEngine.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
namespace fx = test::media;

// A stand-in ffmpeg: a shell script with the given body.
fs::path stub(const test::ScratchDir& dir, const std::string& body) {
    const fs::path file = dir / "ffmpeg";
    test::writeFile(file, "#!/bin/sh\n" + body + "\n");
    // The script has to be executable, or it can't be started as a program.
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

TEST(FFmpegProgram, PrefixArgumentsProgressAcrossSplitLines) {
    test::ScratchDir dir;
    const fs::path args = dir / "args.txt";
    // The script writes down each argument on its own line, then prints a time that isn't known
    // yet, and then one progress line in two halves with a pause between them. A reader that
    // parsed each chunk as it came would miss the key.
    const fs::path ffmpeg = stub(dir, "for a in \"$@\"; do echo \"$a\" >> '" + args.string() +
                                          "'; done\n"
                                          "printf 'out_time_us=N/A\\nout_time_'; sleep 0.1\n"
                                          "printf 'us=1500000\\nprogress=continue\\n'");
    std::vector<double> fractions;
    // A report may carry no fraction, so only real ones are kept.
    auto reporter = Reporter::make([&](std::optional<double> f, auto) {
        if (f) {
            fractions.push_back(*f);
        }
    });
    // The argument with spaces and a semicolon must arrive as one piece, which shows that no shell
    // reads the command.
    FFmpegProgram::runWith(ffmpeg, {"-i", "a b; rm -rf x", "out.mp4"}, 3.0, *reporter);
    ASSERT_FALSE(fractions.empty());
    // 1,500,000 µs are 1.5 s, half of the 3 s given as the duration. The N/A line must not add a
    // fraction of its own.
    EXPECT_DOUBLE_EQ(fractions.back(), 0.5);
    // The fixed options come before the caller's: overwrite without asking, read nothing from
    // standard input, and send progress to standard output.
    EXPECT_EQ(test::readFile(args), "-hide_banner\n-nostdin\n-y\n-progress\npipe:1\n-nostats\n"
                                    "-i\na b; rm -rf x\nout.mp4\n");
}

TEST(FFmpegProgram, FailuresAreSentencesThatNameTheFileAndItsLastComplaint) {
    test::ScratchDir dir;
    auto reporter = Reporter::silent();
    struct Case {
        std::string body;
        std::string message;
        // Empty unless a case needs it; without an input file the sentence can't name one and
        // falls back to the general form.
        std::vector<std::string> arguments = {};
    };
    // Messages show the name without the file: prefix and the folder. The digits in it look like a
    // frame size and must come through whole.
    const std::vector<std::string> input{"-i", "file:/in/Holiday 1080x1080.mkv", "out.mp4"};
    // Known complaints become fixed sentences; otherwise the last useful line of the error output
    // is quoted. Blank lines and the closing "Conversion failed!" are passed over, and so is the
    // hint after the stream map error. A path in front of the complaint is dropped, as in "Broken
    // pipe". The last case puts 5000 characters ahead of its final line, and only that line may be
    // quoted.
    for (const Case& c :
         {Case{"echo noise >&2; echo 'file:zero.mkv: Invalid data found when processing input' "
               ">&2; echo >&2; exit 1",
               "ffmpeg couldn't read the file."},
          Case{"echo \"Stream map '0:a:0' matches no streams.\" >&2; echo \"To ignore this, add a "
               "trailing '?' to the map.\" >&2; exit 1",
               "ffmpeg found no picture or sound it could use in the file."},
          Case{"echo 'av_interleaved_write_frame(): No space left on device' >&2; exit 1",
               "There isn't enough space on the disk to save the result."},
          Case{"exit 1", "ffmpeg failed."},
          Case{"exit 1", "ffmpeg couldn't convert \u201CHoliday 1080x1080.mkv\u201D.", input},
          Case{"echo '[libx264 @ 0x5] height not divisible by 2 (320x241)' >&2; "
               "echo 'Conversion failed!' >&2; exit 1",
               "ffmpeg couldn't convert \u201CHoliday 1080x1080.mkv\u201D: [libx264 @ 0x5] height "
               "not divisible by 2 (320x241).",
               input},
          // A file cut short is named, and no work file of the command shows.
          Case{"echo 'file:/tmp/kestrova-1.wav: End of file' >&2; exit 1",
               "\u201CHoliday 1080x1080.mkv\u201D is damaged or unreadable.",
               {"-i", "file:/in/Holiday 1080x1080.mkv", "file:/tmp/kestrova-1.wav"}},
          Case{"echo 'file:/tmp/kestrova-1.wav: Broken pipe' >&2; exit 1",
               "ffmpeg couldn't convert \u201CHoliday 1080x1080.mkv\u201D: Broken pipe.",
               {"-i", "file:/in/Holiday 1080x1080.mkv", "file:/tmp/kestrova-1.wav"}},
          Case{"head -c 5000 /dev/zero | tr '\\0' x >&2; echo >&2; echo last >&2; exit 2",
               "ffmpeg failed: last."}}) {
        SCOPED_TRACE(c.body);
        // Each case overwrites the same script file, so the cases must run one after another.
        const fs::path ffmpeg = stub(dir, c.body);
        try {
            FFmpegProgram::runWith(ffmpeg, c.arguments, std::nullopt, *reporter);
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
    // Cancelling travels through the stop token in the reporter's context, so the run has to watch
    // it while the child is silent.
    auto reporter = Reporter::make([](auto, auto) {}, RunContext{stop.get_token(), {}});
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // The script would sleep for 30 s, so a return within 10 s shows that the run didn't wait for
    // it to end.
    EXPECT_THROW(FFmpegProgram::runWith(ffmpeg, {}, 1.0, *reporter), Cancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    const auto probeStart = std::chrono::steady_clock::now();
    // A banner that takes too long comes back as an empty text rather than an exception, so
    // callers see it as a file about which nothing is known.
    EXPECT_EQ(FFmpegProgram::bannerWith(ffmpeg, dir / "x.mp4", std::chrono::milliseconds(300)), "");
    EXPECT_LT(std::chrono::steady_clock::now() - probeStart, std::chrono::seconds(10));
}

TEST(FFmpegProgram, BannerReadersOnTheProgramsOwnSummary) {
    const auto ffmpeg = FFmpegProgram::path();
    if (!ffmpeg) {
        GTEST_SKIP() << "no ffmpeg program";
    }
    // The banner is read once and handed to each reader as plain text, so one run of the program
    // answers all the questions.
    const std::string banner =
        FFmpegProgram::bannerWith(*ffmpeg, fx::clip(), std::chrono::seconds(20));
    EXPECT_EQ(FFmpegProgram::videoCodecIn(banner), "h264");
    ASSERT_TRUE(FFmpegProgram::durationIn(banner));
    EXPECT_NEAR(*FFmpegProgram::durationIn(banner), 2.0, 0.05);
    EXPECT_TRUE(FFmpegProgram::hasAudioIn(banner));
    EXPECT_EQ(FFmpegProgram::frameSizeIn(banner), (std::pair{320, 240}));
    const std::string silent =
        FFmpegProgram::bannerWith(*ffmpeg, fx::silentClip(), std::chrono::seconds(20));
    EXPECT_FALSE(FFmpegProgram::hasAudioIn(silent));
    const std::string tone =
        FFmpegProgram::bannerWith(*ffmpeg, fx::toneWav(), std::chrono::seconds(20));
    // A file with sound alone has no video codec, and that is an empty optional rather than an
    // error.
    EXPECT_EQ(FFmpegProgram::videoCodecIn(tone), std::nullopt);
    EXPECT_TRUE(FFmpegProgram::hasAudioIn(tone));

    // 1 * 3600 + 2 * 60 + 3.5 = 3723.5 seconds.
    EXPECT_EQ(FFmpegProgram::durationIn("Duration: 01:02:03.50, start: 0.000000"), 3723.5);
    EXPECT_EQ(FFmpegProgram::durationIn("Duration: N/A, start: 0.000000"), std::nullopt);
    EXPECT_EQ(FFmpegProgram::progressOf("out_time_us=1500000", 3.0), 0.5);
    // An unknown, zero or negative duration gives no fraction, as dividing by it would make a
    // senseless one.
    for (const std::optional<double> d :
         {std::optional<double>{}, std::optional(0.0), std::optional(-1.0)}) {
        EXPECT_EQ(FFmpegProgram::progressOf("out_time_us=1500000", d), std::nullopt);
    }
    EXPECT_EQ(FFmpegProgram::progressOf("out_time_us=N/A", 3.0), std::nullopt);
}

// Sound the program lists but cannot decode (an unknown codec id): its failure is passed
// on as a sentence, and no scratch WAV stays behind.
TEST(FFmpegProgram, DecodedAudioPassesFailuresOn) {
    if (!FFmpegProgram::isAvailable()) {
        GTEST_SKIP() << "no ffmpeg program";
    }
    const fs::path opus = test::fixture("tone.mka", fx::join({fx::sound(1), {"-c:a", "libopus"}}));
    std::string bytes = test::readFile(opus);
    const size_t at = bytes.find("A_OPUS");
    ASSERT_NE(at, std::string::npos);
    // The new id has the same six characters, so the sizes stored in the container still fit and
    // only the codec becomes unknown.
    bytes.replace(at, 6, "A_OPUX");
    test::ScratchDir dir;
    test::writeFile(dir / "odd.mka", bytes);
    try {
        FFmpegProgram::decodedAudio(dir / "odd.mka", *Reporter::silent());
        FAIL() << "decoded";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "ffmpeg couldn't read the file.");
    }
    // The scan covers the shared temporary folder, so a WAV left there by another test would fail
    // this one too.
    for (const auto& entry : fs::directory_iterator(Output::tempFolder())) {
        EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
    }
}

// Files whose content names another local file: a playlist and a concat list, each under a
// video's name, and a VobSub index, which opens the .sub beside it (a FIFO that notices
// being opened). The media layer refuses them; so must every run of the program.
TEST(FFmpegProgram, NoInputMakesItOpenAnotherFile) {
    if (!FFmpegProgram::isAvailable()) {
        GTEST_SKIP() << "no ffmpeg program";
    }
    test::ScratchDir dir;
    // The file that the playlist and the list name really exists and is a valid clip. If the
    // program followed them it would succeed, and the test would notice.
    fs::copy_file(fx::clip(), dir / "part.mp4");
    test::writeFile(dir / "Playlist.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n"
                                          "part.mp4\n#EXT-X-ENDLIST\n");
    test::writeFile(dir / "List.mkv", "ffconcat version 1.0\nfile 'part.mp4'\n");
    test::writeFile(dir / "Index.mp4", "# VobSub index file, v7 (do not modify this line!)\n"
                                       "id: en, index: 0\n"
                                       "timestamp: 00:00:01:000, filepos: 000000000\n");
    // The trap has to stand before the first run and is read after the last, so it covers every
    // way the loop tries the index file.
    const test::FifoTrap sibling(dir / "Index.sub");
    fs::copy_file(fx::clip(), dir / "copy.mp4");
    for (const fs::path& file : {dir / "Playlist.mp4", dir / "List.mkv", dir / "Index.mp4"}) {
        SCOPED_TRACE(file.filename().string());
        // Empties the folder first, so whatever is found there afterwards came from this file.
        MediaPrep::cleanUp();
        EXPECT_THROW(MediaPrepConvert::prepare(file, *Reporter::silent()), KestrovaError);
        // The error code keeps a missing folder from throwing: the loop then has nothing to visit,
        // which counts as nothing left behind.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(MediaPrep::folder(), ec)) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
        // Refused content gives a null result here, while a file that opens but fails to decode
        // throws, as in the test above.
        EXPECT_EQ(FFmpegProgram::decodedAudio(file, *Reporter::silent()), nullptr);

        // Muting a converted copy runs the program on the person's own file.
        const fs::path copy = dir / ("copy of " + file.stem().string() + ".mp4");
        fs::copy_file(dir / "copy.mp4", copy);
        // Records the disguised file as the original of a valid copy. Removing the sound then
        // starts from a readable video but has to work on the original. Each round takes a fresh
        // copy, so no alias from an earlier one is in play.
        MediaPrep::alias(copy, file);
        test::ScratchDir out;
        const auto reporter = Reporter::make([](auto, auto) {}, RunContext{{}, out.path()});
        EXPECT_THROW(VideoEngine::removeAudio(copy, *reporter), KestrovaError);
        // The failed run must not leave a partial result in the output folder.
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
    EXPECT_FALSE(sibling.hasBeenOpened());
    MediaPrep::cleanUp();
}

TEST(FFmpegProgram, AFifoIsRefusedAtOnce) {
    if (!FFmpegProgram::isAvailable()) {
        GTEST_SKIP() << "no ffmpeg program";
    }
    test::ScratchDir dir;
    const fs::path fifo = dir / "live.mkv";
    // Nobody writes to this FIFO, so simply opening it for reading would block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without the check the program waits for a writer; the stop keeps a failure finite.
    std::stop_source stop;
    const auto reporter = Reporter::make([](auto, auto) {}, RunContext{stop.get_token(), {}});
    // Gives up after 100 waits of 100 ms, about 10 s for both attempts together, and ends early
    // once the test itself asks for the stop.
    std::thread canceller([&] {
        for (int i = 0; i < 100 && !stop.stop_requested(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        stop.request_stop();
    });
    const std::string refusal = "\u201Clive.mkv\u201D isn't a media file Kestrova can read.";
    try {
        MediaPrepConvert::prepare(fifo, *reporter);
        ADD_FAILURE() << "prepared a FIFO";
    } catch (const KestrovaError& error) {
        // The refusal must be this exact sentence. Cancelled is caught apart from it because it
        // means that the call was still waiting when the time ran out.
        EXPECT_EQ(error.message(), refusal);
    } catch (const Cancelled&) {
        ADD_FAILURE() << "waited for the FIFO";
    }
    // Decoding goes into the program by another way than preparing, so it's tried separately and
    // must give the same sentence.
    try {
        FFmpegProgram::decodedAudio(fifo, *reporter);
        ADD_FAILURE() << "decoded a FIFO";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), refusal);
    } catch (const Cancelled&) {
        ADD_FAILURE() << "waited for the FIFO";
    }
    // Both attempts catch the expected exceptions, so control gets here and the thread can be
    // joined; destroying it unjoined would end the whole test program.
    stop.request_stop();
    canceller.join();
}

} // namespace
} // namespace kestrova
