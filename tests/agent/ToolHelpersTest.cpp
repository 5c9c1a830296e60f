/*
 * Tests the helpers that tools share for reading long text, choosing an audio format and measuring
 * a media file. The text tests go through longTextOf, which turns a result or a refusal into one
 * string, so both can be compared in the same way.
 */
#include "agent/tools/ToolHelpers.h"
#include "pipelines/TextToSpeechJob.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Only a KestrovaError becomes text. Any other exception escapes and fails the test, so a crash
// cannot pass for a refusal.
std::string longTextOf(const json& arguments, int64_t limit) {
    try {
        using Options = pipelines::TextToSpeechOptions;
        // The two options supply the argument names, which is why the refusals below quote “text”
        // and “text_file”.
        return longText(Args(arguments), Options::text, Options::textFile, limit);
    } catch (const KestrovaError& error) {
        return "refused: " + error.message();
    }
}

TEST(ToolHelpers, LongTextPrefersTheFileAndCountsCharacters) {
    const kestrova::test::ScratchDir dir;
    const fs::path file = dir / "script.txt";
    kestrova::test::writeFile(file, "\n  from the file \n");
    // With both given the file wins, and the blank space around its content is trimmed.
    EXPECT_EQ(longTextOf({{"text", "inline"}, {"text_file", file.string()}}, 100), "from the file");
    // An empty path counts as not given, so the inline text is used.
    EXPECT_EQ(longTextOf({{"text", " inline\n"}, {"text_file", ""}}, 100), "inline");
    // Text that is blank after trimming counts as missing.
    EXPECT_EQ(longTextOf({{"text", " \n "}}, 100), "refused: Pass “text” or “text_file”.");
    // An emoji of several code points counts once.
    EXPECT_EQ(longTextOf({{"text", "👍🏽abc"}}, 4), "👍🏽abc");
    // The emoji is one character and "abcd" four, so 5 exceeds the limit of 4.
    EXPECT_EQ(longTextOf({{"text", "👍🏽abcd"}}, 4),
              "refused: That's 5 characters; the limit is 4. Split it into parts.");

    const fs::path latin1 = dir / "latin1.txt";
    // In UTF-8 the byte e9 starts a three-byte sequence, but the file ends there.
    kestrova::test::writeFile(latin1, "caf\xe9");
    EXPECT_EQ(longTextOf({{"text_file", latin1.string()}}, 100),
              "refused: " + latin1.string() + " isn't a UTF-8 text file.");
}

TEST(ToolHelpers, LongTextReadsOnlyRegularFilesAndStopsPastTheLimit) {
    const kestrova::test::ScratchDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes to the pipe: reading it would block for ever.
    EXPECT_EQ(longTextOf({{"text_file", fifo.string()}}, 100),
              "refused: " + fifo.string() + " isn't a regular file.");
    // Reading this device never reaches an end, so the kind of file must be checked before its
    // content.
    EXPECT_EQ(longTextOf({{"text_file", "/dev/zero"}}, 100),
              "refused: /dev/zero isn't a regular file.");

    const fs::path big = dir / "big.txt";
    // Unlike the short text above, this refusal gives no total, so the reader need not go through
    // the whole million characters.
    kestrova::test::writeFile(big, std::string(1'000'000, 'a'));
    EXPECT_EQ(longTextOf({{"text_file", big.string()}}, 1000),
              "refused: " + big.string() + " is longer than 1000 characters. Split it into parts.");
}

TEST(ToolHelpers, AudioFormatsAndDurations) {
    // The name matches in any case. The fallback serves only a missing argument; an unknown format
    // is refused, not replaced.
    EXPECT_EQ(audioFormat(Args(json{{"format", "MP3"}}), "format", AudioFormat::m4a),
              AudioFormat::mp3);
    EXPECT_EQ(audioFormat(Args(json::object()), "format", AudioFormat::m4a), AudioFormat::m4a);
    EXPECT_THROW(audioFormat(Args(json{{"format", "m4r"}}), "format", AudioFormat::m4a),
                 KestrovaError);
    // value_or(0) makes an unreadable file fail the comparison instead of throwing.
    EXPECT_NEAR(mediaDuration(kestrova::test::media::toneWav()).value_or(0), 1.0, 0.01);
    const kestrova::test::ScratchDir dir;
    // The extension alone is not believed: content that is not sound gives no duration, and no
    // exception.
    kestrova::test::writeFile(dir / "x.wav", "not sound");
    EXPECT_EQ(mediaDuration(dir / "x.wav"), std::nullopt);
}

} // namespace
} // namespace kestrova::agent
