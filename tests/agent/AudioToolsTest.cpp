/*
 * Runs the four audio tools, convert, compress, cut and change volume, on real sound files and
 * looks at what they save. Each test makes accepted calls and compares the new files' names, plus
 * codec or length where that matters. Calls with a format, rate, start or gain outside what the
 * tool takes must be refused with an exact message. The formats and ranges differ from tool to
 * tool, so the expected messages do as well.
 */
#include "ToolCalls.h"

#include "MediaFixtures.h"
#include "media/MediaProbe.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using kestrova::media::probe;
using nlohmann::json;

// 45 s of mono speech-band tone, small as AAC.
fs::path longTone() {
    // At 32 kbit/s, 45 s of sound comes to about 180 kB. It is longer than the 40 s a ringtone may
    // last, which the cut test relies on.
    return kestrova::test::fixture(
        "tone45.m4a", kestrova::test::media::join({kestrova::test::media::sound(45),
                                                   {"-ac", "1", "-c:a", "aac", "-b:a", "32k"}}));
}

TEST(AudioTools, ConvertKeepsTheNameAndChangesTheFormat) {
    const kestrova::test::ScratchDir dir;
    const fs::path wav = kestrova::test::media::toneWav();
    const test::Untouched untouched(wav);
    // The format is matched without regard to case, and the new name takes the lowercase
    // extension.
    const auto done =
        test::call("convert_audio", {{"files", {wav.string()}}, {"format", "FLAC"}}, dir.path());
    ASSERT_EQ(done.files, std::vector<fs::path>{dir / "tone.flac"});
    EXPECT_EQ(probe(done.files[0]).audio->codec, "flac");
    EXPECT_EQ(
        test::refusal("convert_audio", {{"files", wav.string()}, {"format", "ogg"}}, dir.path()),
        "“format” must be one of: m4a, mp3, wav, aiff, flac.");
    EXPECT_EQ(
        test::refusal("convert_audio", {{"files", wav.string()}, {"bitrate_kbps", 16}}, dir.path()),
        "“bitrate_kbps” must be between 32 and 320.");
}

TEST(AudioTools, CompressTakesOnlyItsFormatsAndRates) {
    const kestrova::test::ScratchDir dir;
    const fs::path wav = kestrova::test::media::toneWav();
    const test::Untouched untouched(wav);
    // 32 kbit/s lies inside this tool's range of 24 to 192; convert_audio has a different one, 32
    // to 320.
    const auto done = test::call(
        "compress_audio", {{"files", {wav.string()}}, {"format", "MP3"}, {"bitrate_kbps", 32}},
        dir.path());
    ASSERT_EQ(done.files, std::vector<fs::path>{dir / "tone compressed.mp3"});
    EXPECT_EQ(probe(done.files[0]).audio->codec, "mp3");
    EXPECT_EQ(test::refusal("compress_audio", {{"files", wav.string()}, {"bitrate_kbps", 500}},
                            dir.path()),
              "“bitrate_kbps” must be between 24 and 192.");
    // A lossless format would only come out bigger.
    EXPECT_EQ(
        test::refusal("compress_audio", {{"files", wav.string()}, {"format", "wav"}}, dir.path()),
        "“format” must be one of: m4a, mp3.");
}

TEST(AudioTools, CutMeasuresTheFileAndLimitsRingtones) {
    const kestrova::test::ScratchDir dir;
    const fs::path tone = longTone();
    const test::Untouched untouched(tone);
    const std::string path = tone.string();
    // "1:00" is 60 s, beyond the 45 s that the file itself lasts.
    EXPECT_EQ(test::refusal("cut_audio", {{"file", path}, {"start", "1:00"}}, dir.path()),
              "The start is past the end of the audio (45.0 s long).");
    // "same" and "ringtone" are the cut's own names; the list names the formats.
    EXPECT_EQ(
        test::refusal("cut_audio", {{"file", path}, {"start", 1}, {"format", "m4r"}}, dir.path()),
        "“format” must be one of: m4a, mp3, wav, aiff, flac.");

    // The end of 70 lies past the file's 45 s, and from 2 s even that would leave 43 s. The 40 s
    // limit then decides: 2 + 40 = 42, the end named in the text.
    const auto ringtone =
        test::call("cut_audio", {{"file", path}, {"format", "RINGTONE"}, {"start", 2}, {"end", 70}},
                   dir.path());
    EXPECT_EQ(ringtone.result.text.rfind("Ringtones can be 40 s at most, so it ends at 42.0 s.\n"
                                         "Saved 1 file:",
                                         0),
              0u);
    ASSERT_EQ(ringtone.files, std::vector<fs::path>{dir / "tone45 ringtone.m4r"});
    // Encoded audio comes in whole frames, so the length is compared to within 0.1 s.
    EXPECT_NEAR(probe(ringtone.files[0]).duration, 40, 0.1);
}

TEST(AudioTools, ChangeVolumeNamesTheDirection) {
    const kestrova::test::ScratchDir dir;
    const fs::path wav = kestrova::test::media::toneWav();
    const test::Untouched untouched(wav);
    // A negative gain makes the name say "quieter", and the file stays a wav.
    EXPECT_EQ(
        test::call("change_volume", {{"files", wav.string()}, {"gain_db", -3}}, dir.path()).files,
        std::vector<fs::path>{dir / "tone quieter.wav"});
    // With both given, normalize decides the name, whatever the sign of the gain.
    EXPECT_EQ(test::call("change_volume",
                         {{"files", wav.string()}, {"gain_db", -3}, {"normalize", true}},
                         dir.path())
                  .files,
              std::vector<fs::path>{dir / "tone normalized.wav"});
    // The range isn't symmetrical: 12 dB down but 20 dB up, so 25 is too much.
    EXPECT_EQ(
        test::refusal("change_volume", {{"files", wav.string()}, {"gain_db", 25}}, dir.path()),
        "“gain_db” must be between -12.0 and 20.0.");
}

} // namespace
} // namespace kestrova::agent
