/*
 * Checks both directions of subtitle files: cues written as SRT or WebVTT text, and such files
 * read back into cues. The writer tests compare whole strings, while the reader tests write a file
 * into a scratch folder and look at the cues or the error message that comes out. One test sends
 * the writers' output through the reader, so a change to the stamps, the line wrapping or the
 * block layout on one side has to suit the other.
 */
#include "language/Subtitles.h"
#include "language/SubtitleReader.h"

#include "TestSupport.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stop_token>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::writeFile;

TEST(Subtitles, StampsRoundToTheMillisecond) {
    struct Case {
        double seconds;
        const char* srt;
        const char* vtt;
    };
    // 3723.4567 s is 1 h, 2 min and 3.4567 s, and the last part rounds up to 3.457. Negative times
    // and NaN become zero instead of failing, and hours grow to three or four digits when needed:
    // 360,000 s is 100 h.
    const std::vector<Case> cases = {
        {1.5, "00:00:01,500", "00:00:01.500"},
        {3723.4567, "01:02:03,457", "01:02:03.457"},
        {0.0005, "00:00:00,001", "00:00:00.001"}, // halves away from zero
        {-2, "00:00:00,000", "00:00:00.000"},
        {std::nan(""), "00:00:00,000", "00:00:00.000"},
        {360000, "100:00:00,000", "100:00:00.000"},
        // Beyond 1,000 hours a time is held there, never rounded past what fits.
        {1e308, "1000:00:00,000", "1000:00:00.000"},
        {HUGE_VAL, "1000:00:00,000", "1000:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The flag only chooses the mark before the milliseconds: a comma for SRT, a dot for
        // WebVTT.
        EXPECT_EQ(Subtitles::stamp(c.seconds, true), c.srt);
        EXPECT_EQ(Subtitles::stamp(c.seconds, false), c.vtt);
    }
}

TEST(Subtitles, WrapsLongLinesIntoTwoBalancedOnes) {
    const std::string twenty(20, 'x');
    const std::string longWord(50, 'y');
    const std::string japanese = "\u3053\u308c\u306f\u3068\u3066\u3082\u9577\u3044\u6587\u7ae0"
                                 "\u3067\u3059\u3053\u308c\u306f\u3068\u3066\u3082\u9577\u3044"
                                 "\u6587\u7ae0\u3067\u3059\u3053\u308c\u306f\u3068\u3066\u3082"
                                 "\u9577\u3044\u6587\u7ae0\u3067\u3059\u3053\u308c\u306f\u3068"
                                 "\u3066\u3082\u9577"; // 43 characters, no spaces
    const std::string twoLines = std::string(60, 'a') + "\n" + std::string(60, 'b') + " c";
    const std::string spaces(50, ' ');
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The limit is 42 characters: 21 + 1 + 20 just fits and stays on one line. The "balanced" text
    // has 48 and splits into 23 and 24 around the dropped space. For the equal splits, 20 and 23
    // or 23 and 20 are equally good, so the first space wins. Text that offers no place to split
    // stays whole however long it is, and text that already has a line break isn't wrapped again.
    const std::vector<Case> cases = {
        {"exactly the limit", std::string(21, 'a') + " " + std::string(20, 'b'),
         std::string(21, 'a') + " " + std::string(20, 'b')},
        {"balanced", "one two three four five six seven eight nine ten",
         "one two three four five\nsix seven eight nine ten"},
        {"earliest of equal splits", twenty + " ab " + twenty, twenty + "\nab " + twenty},
        {"one long word", longWord, longWord},
        {"no spaces", japanese, japanese},
        {"spaces only", spaces, spaces},
        {"already two lines", twoLines, twoLines},
        {"repeated spaces dropped", "one  two three four five six seven eight nine ten",
         "one two three four five\nsix seven eight nine ten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Subtitles::wrap(c.text), c.expected);
    }
}

TEST(Subtitles, WritesSrtAndVtt) {
    const std::vector<Cue> cues = {
        Cue(1.5, 3.0, {}, "Hello world"),
        Cue(3.2, 6.0, {}, "one two three four five six seven eight nine ten"),
    };
    // SRT numbers its cues from 1 and WebVTT doesn't. The blank line stands between cues, not
    // after the last one.
    EXPECT_EQ(Subtitles::srt(cues), "1\n00:00:01,500 --> 00:00:03,000\nHello world\n"
                                    "\n"
                                    "2\n00:00:03,200 --> 00:00:06,000\n"
                                    "one two three four five\nsix seven eight nine ten\n");
    EXPECT_EQ(Subtitles::vtt(cues), "WEBVTT\n\n"
                                    "00:00:01.500 --> 00:00:03.000\nHello world\n"
                                    "\n"
                                    "00:00:03.200 --> 00:00:06.000\n"
                                    "one two three four five\nsix seven eight nine ten\n");
    // Without cues the SRT text is empty, but the WebVTT text keeps its header.
    EXPECT_EQ(Subtitles::srt({}), "");
    EXPECT_EQ(Subtitles::vtt({}), "WEBVTT\n\n");
}

TEST(SubtitleReader, ReadsTimestamps) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Hours and minutes may be missing, so "7" is 7 s, and a comma or a dot may start the
    // fraction. Spaces and tabs around the time are ignored, a line break isn't. The largest time
    // accepted is exactly 1,000 hours, 3,600,000 s, which is also where the writer holds its
    // stamps; one millisecond more is refused.
    const std::vector<Case> cases = {
        {"00:01:02,500", 62.5},
        {"01:02.5", 62.5},
        {"7", 7.0},
        {" \t00:00:01.000 ", 1.0},
        {"1:00:00:00", {}},
        {"", {}},
        {"::", {}},
        {"ab:01", {}},
        {"1.2.3", {}},
        {"nan", {}},
        {"00:00\n", {}},
        // Each piece is a number, the time is not.
        {"1e308:00:00,000", {}},
        {"inf", {}},
        {"1e300:00", {}},
        {"1000:00:00", 3'600'000.0},
        {"1000:00:00,001", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SubtitleReader::stamp(c.text), c.seconds);
    }
}

// Drops the times and words, so a test can compare just which cues were kept and in what order.
std::vector<std::string> cueTexts(const std::vector<Cue>& cues) {
    std::vector<std::string> result;
    for (const Cue& cue : cues) {
        result.push_back(cue.text);
    }
    return result;
}

TEST(SubtitleReader, ReadsWhatTheWritersWrite) {
    // Only two of the four cues survive. 3.0002 is written as 3.000, which leaves that cue no
    // length, and the third has no text. 1.0004 loses its last digit and comes back as 1.0.
    const std::vector<Cue> cues = {
        Cue(1.0004, 2.5, {}, "Hello world"),
        Cue(3, 3.0002, {}, "too short once rounded"),
        Cue(4, 5, {}, ""),
        Cue(6, 9, {}, "one two three four five six seven eight nine ten"),
    };
    ScratchDir dir;
    for (const auto& [name, text] :
         {std::pair{"a.srt", Subtitles::srt(cues)}, std::pair{"a.vtt", Subtitles::vtt(cues)}}) {
        SCOPED_TRACE(name);
        writeFile(dir / name, text);
        const std::vector<Cue> read = SubtitleReader::cues(dir / name);
        // The second text was wrapped when written; the reader turns the line break back into a
        // space.
        EXPECT_EQ(cueTexts(read),
                  (std::vector<std::string>{"Hello world",
                                            "one two three four five six seven eight nine ten"}));
        // Must stop the test here on a wrong count, since the lines below index into the list.
        ASSERT_EQ(read.size(), 2u);
        EXPECT_DOUBLE_EQ(read[0].start, 1.0);
        EXPECT_DOUBLE_EQ(read[0].end, 2.5);
        // The words are spread over the cue.
        ASSERT_EQ(read[1].words.size(), 10u);
        EXPECT_DOUBLE_EQ(read[1].words.front().start, 6);
        EXPECT_NEAR(read[1].words.back().end, 9, 1e-9);
    }
}

TEST(SubtitleReader, SkipsBadBlocksAndCleansText) {
    // The first good block has a name line above its times, settings after them and tags in its
    // text, all of which are dropped. The blocks after it fail one by one: no length, no text once
    // the tags are gone, no readable end, two arrows. The last block shows that reading goes on
    // after bad ones and that its two lines are joined by a space.
    const std::string file = "WEBVTT\r\n\r\n"
                             "NOTE a comment\r\n\r\n"
                             "intro\r\n00:01.000 --> 00:04.000 align:start position:10%\r\n"
                             "<i>Hello</i> <b>there</b>\r\n\r\n"
                             "00:00:05,000 --> 00:00:05,000\r\nsame time\r\n\r\n"
                             "00:00:06,000 --> 00:00:07,000\r\n<c.yellow></c>\r\n\r\n"
                             "00:00:08,000 --> later\r\nno end\r\n\r\n"
                             "00:00:09,000 --> 00:00:10,000 --> 00:00:11,000\r\ntwo arrows\r\n\r\n"
                             "00:00:12,000 --> 00:00:13,000\r\nlast\r\nline\r\n";
    ScratchDir dir;
    writeFile(dir / "own.vtt", file);
    const std::vector<Cue> cues = SubtitleReader::cues(dir / "own.vtt");
    EXPECT_EQ(cueTexts(cues), (std::vector<std::string>{"Hello there", "last line"}));
    ASSERT_FALSE(cues.empty());
    EXPECT_DOUBLE_EQ(cues[0].start, 1);
    EXPECT_DOUBLE_EQ(cues[0].end, 4);
}

TEST(SubtitleReader, BlankLinesWithSpacesDoNotSeparateBlocks) {
    ScratchDir dir;
    // Only a truly empty line ends a block. The four spaces in the expected text are the two of
    // the spaced line plus one joining space on each side of it.
    writeFile(dir / "spaced.srt", "1\n00:00:01,000 --> 00:00:02,000\nfirst\n  \n"
                                  "2\n00:00:03,000 --> 00:00:04,000\nsecond\n");
    const std::vector<Cue> cues = SubtitleReader::cues(dir / "spaced.srt");
    ASSERT_EQ(cues.size(), 1u);
    // The line of spaces is a text line of its own.
    EXPECT_EQ(cues[0].text, "first    2 00:00:03,000 --> 00:00:04,000 second");
}

TEST(SubtitleReader, ACueEndingPastAnyTimeIsSkipped) {
    ScratchDir dir;
    writeFile(dir / "far.srt", "1\n00:00:01,000 --> 1e308:00:00,000\nfar\n\n"
                               "2\n00:00:02,000 --> 00:00:03,000\nnear\n");
    const std::vector<Cue> cues = SubtitleReader::cues(dir / "far.srt");
    EXPECT_EQ(cueTexts(cues), std::vector<std::string>{"near"});
    // The skipped cue leaves no gap in the numbers: "near" was 2 in the file and is written as 1.
    EXPECT_EQ(Subtitles::srt(cues), "1\n00:00:02,000 --> 00:00:03,000\nnear\n");
}

// What one file and one cue may hold, and only regular files: a FIFO would keep the read
// waiting for ever, /dev/zero would fill the memory.
TEST(SubtitleReader, ReadsWithinItsLimits) {
    ScratchDir dir;
    const test::FifoTrap pipe(dir / "pipe.srt");
    const std::string cue = "1\n00:00:01,000 --> 00:00:02,000\n";
    std::string big;
    // Runs until the text is just over the limit, so the file is too large by less than one line.
    while (big.size() <= SubtitleReader::kMaxFileBytes) {
        big += "00:00:01,000 --> 00:00:02,000\n";
    }
    writeFile(dir / "big.srt", big);
    // Characters, not bytes, are counted: 1,000 two-byte letters fit.
    std::string letters;
    for (int i = 0; i < SubtitleReader::kMaxCueCharacters; ++i) {
        letters += "\u00e9";
    }
    writeFile(dir / "full.srt", cue + letters + "\n");
    writeFile(dir / "long.srt", cue + letters + "e\n");
    std::string many;
    // The <= makes one cue more than allowed. At 11 bytes each they come to about 1.1 MB, well
    // below the file limit, so it is the count that is refused.
    for (int64_t i = 0; i <= SubtitleReader::kMaxCues; ++i) {
        many += "0 --> 1\nx\n\n";
    }
    writeFile(dir / "many.srt", many);
    struct Case {
        fs::path file;
        const char* message;
    };
    const std::vector<Case> cases = {
        {dir / "pipe.srt", "pipe.srt isn't a UTF-8 text file."},
        {"/dev/zero", "zero isn't a UTF-8 text file."},
        {dir / "big.srt", "big.srt is larger than 10 MB, the most a subtitle file may hold."},
        {dir / "long.srt", "A subtitle in long.srt is longer than 1000 characters, the most one "
                           "subtitle may hold."},
        {dir / "many.srt",
         "many.srt holds more than 100000 subtitles, the most one file may hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        try {
            SubtitleReader::cues(c.file);
            // Without this a call that throws nothing would pass the test unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // The pipe has to be refused by its kind before it is opened, as opening is what would wait.
    EXPECT_FALSE(pipe.hasBeenOpened());
    EXPECT_EQ(SubtitleReader::cues(dir / "full.srt").at(0).text, letters);

    std::stop_source stop;
    // The stop is requested before reading starts, so a file that was read without trouble just
    // above now ends in Cancelled.
    stop.request_stop();
    EXPECT_THROW(SubtitleReader::cues(dir / "full.srt", RunContext{stop.get_token(), {}}),
                 Cancelled);
}

TEST(SubtitleReader, RefusesFilesWithoutSubtitlesOrNotUTF8) {
    ScratchDir dir;
    // In Latin-1 these accented letters are single bytes, and such a byte followed by a space or a
    // plain letter is not valid UTF-8.
    writeFile(dir / "latin1.srt", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xe9 cr\xe8me\n");
    writeFile(dir / "empty.srt", "");
    writeFile(dir / "header.vtt", "WEBVTT\n\n");
    struct Case {
        const char* name;
        const char* message;
    };
    // A missing file gets the same message as one with the wrong encoding. A file that can be read
    // but holds no cue gets another.
    const std::vector<Case> cases = {
        {"latin1.srt", "latin1.srt isn't a UTF-8 text file."},
        {"missing.srt", "missing.srt isn't a UTF-8 text file."},
        {"empty.srt", "No subtitles found in empty.srt."},
        {"header.vtt", "No subtitles found in header.vtt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SubtitleReader::cues(dir / c.name);
            ADD_FAILURE() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

} // namespace
} // namespace kestrova
