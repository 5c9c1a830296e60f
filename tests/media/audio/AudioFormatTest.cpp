/*
 * Pins the rules that decide how a sound file is written, as tables of inputs and expected
 * results, without reading or writing any sound. The lookup of formats, the codec settings and the
 * choice of rate and channels are each tested on their own, so a result from one table is not fed
 * into the next. Many rows sit on either side of a limit; those are the ones to work through again
 * when a limit is changed.
 */
#include "media/audio/AudioFormat.h"
#include "media/audio/AudioSettings.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(AudioFormat, RawValuesTitlesAndOrder) {
    const std::vector<std::pair<std::string_view, std::string_view>> expected{
        {"m4a", "M4A (AAC)"}, {"mp3", "MP3"},   {"wav", "WAV"},
        {"aiff", "AIFF"},     {"flac", "FLAC"}, {"m4r", "iPhone ringtone (M4R)"}};
    // This must be an ASSERT: the loop below indexes allCases by the size of the expected list.
    // Rows are compared by position, so reordering the formats fails the test even when every
    // title is right.
    ASSERT_EQ(AudioFormats::allCases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const AudioFormat format = AudioFormats::allCases[i];
        EXPECT_EQ(AudioFormats::rawValue(format), expected[i].first);
        EXPECT_EQ(AudioFormats::title(format), expected[i].second);
        EXPECT_EQ(AudioFormats::fromRawValue(expected[i].first), format);
        EXPECT_TRUE(AudioFormats::isUsable(format)) << "MP3 is encoded in-process";
    }
    EXPECT_TRUE(AudioFormats::isLossy(AudioFormat::m4r));
    EXPECT_TRUE(AudioFormats::isLossy(AudioFormat::mp3));
    EXPECT_FALSE(AudioFormats::isLossy(AudioFormat::flac));
    // Raw values are matched exactly, so upper case, a leading dot and an empty string find
    // nothing. "aif" is refused here although matching() accepts it as a file extension.
    for (std::string_view bad : {"MP3", ".mp3", "", "ogg", "aif"}) {
        EXPECT_EQ(AudioFormats::fromRawValue(bad), std::nullopt) << bad;
    }
}

TEST(AudioFormat, MatchingKeepsTheKindOfTheInput) {
    // Only the extension decides, in upper or lower case, with WAVE, AIFC and aif as further
    // spellings. Whatever has no row of its own becomes M4A: video, Ogg, a name without an
    // extension, and also M4R, so a ringtone does not stay a ringtone.
    const std::vector<std::pair<std::string, AudioFormat>> cases{
        {"Song.WAVE", AudioFormat::wav},  {"a.wav", AudioFormat::wav},
        {"take.AIFC", AudioFormat::aiff}, {"x.aif", AudioFormat::aiff},
        {"b.FLAC", AudioFormat::flac},    {"track.mp3", AudioFormat::mp3},
        {"ring.m4r", AudioFormat::m4a},   {"clip.mov", AudioFormat::m4a},
        {"v.aac", AudioFormat::m4a},      {"noext", AudioFormat::m4a},
        {"song.ogg", AudioFormat::m4a}};
    for (const auto& [name, format] : cases) {
        EXPECT_EQ(AudioFormats::matching(name), format) << name;
    }
}

struct SettingsCase {
    AudioFormat format;
    double rate;
    int channels;
    int requested;
    // Empty for FLAC and WAV, whose settings carry no bit rate whatever was requested.
    std::optional<int> bitRate;
};

TEST(AudioWriteSettings, BitRateCeilingsAndPcmLayout) {
    using AudioEngine::Codec;
    // The ceiling for AAC depends on rate and channels: at 22050 Hz it is 48 kb/s × 2 = 96000, so
    // a request for 256000 is cut to that. MP3 rates that fall between two steps go down, as
    // 192500 becomes 192000.
    const std::vector<SettingsCase> cases{
        {AudioFormat::m4a, 48000, 2, 256000, 256000}, // ceiling 320 kb/s
        {AudioFormat::m4a, 48000, 1, 256000, 160000},
        {AudioFormat::m4a, 22050, 2, 256000, 96000}, // 48 kb/s per channel
        {AudioFormat::m4r, 32000, 2, 256000, 192000},
        {AudioFormat::mp3, 44100, 2, 32000, 32000}, // the converter's floor is its own
        {AudioFormat::mp3, 44100, 2, 192000, 192000},
        {AudioFormat::mp3, 44100, 2, 192500, 192000},
        {AudioFormat::flac, 96000, 2, 256000, std::nullopt},
        {AudioFormat::wav, 8000, 1, 256000, std::nullopt},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(std::string(AudioFormats::rawValue(c.format)) + " " + std::to_string(c.rate));
        const auto settings = AudioEngine::writeSettings(c.format, c.rate, c.channels, c.requested);
        EXPECT_EQ(settings.sampleRate, c.rate);
        EXPECT_EQ(settings.channels, c.channels);
        EXPECT_EQ(settings.bitRate, c.bitRate);
    }
    const auto flac = AudioEngine::writeSettings(AudioFormat::flac, 44100, 2, 128000);
    EXPECT_EQ(flac.codec, Codec::flac);
    EXPECT_FALSE(flac.bitDepth || flac.isFloat || flac.isBigEndian || flac.bitRate);
    const auto wav = AudioEngine::writeSettings(AudioFormat::wav, 44100, 2, 128000);
    const auto aiff = AudioEngine::writeSettings(AudioFormat::aiff, 44100, 2, 128000);
    EXPECT_EQ(wav.codec, Codec::pcm);
    EXPECT_EQ(aiff.codec, Codec::pcm);
    EXPECT_EQ(wav.bitDepth, 16);
    EXPECT_EQ(aiff.bitDepth, 16);
    EXPECT_EQ(wav.isFloat, false);
    EXPECT_EQ(wav.isBigEndian, false);
    EXPECT_EQ(aiff.isBigEndian, true);
}

struct LayoutCase {
    AudioFormat format;
    double rate;
    int channels;
    int bitRate;
    double outRate;
    int outChannels;
};

TEST(AudioOutputLayout, RateAndChannelsPerFormat) {
    // For AAC the bit rate is shared out first: 48000 over two channels is 24000 each, too little,
    // so the sound goes mono and keeps 44100 Hz. With 24000 in all, even one channel is short and
    // the rate drops to 24000 Hz as well. Rates the encoder lacks move to one it has, 37800 to
    // 44100 and 47999 to 48000, while FLAC and WAV keep theirs up to 192000.
    const std::vector<LayoutCase> cases{
        {AudioFormat::m4a, 44100, 2, 64000, 44100, 2}, // 32 kb/s per channel is enough
        {AudioFormat::m4a, 44100, 2, 48000, 44100, 1},
        {AudioFormat::m4a, 44100, 2, 24000, 24000, 1},
        {AudioFormat::m4r, 44100, 1, 24000, 24000, 1},
        {AudioFormat::mp3, 96000, 2, 192000, 48000, 2},
        {AudioFormat::mp3, 44100, 2, 24000, 44100, 2}, // only AAC goes mono
        {AudioFormat::flac, 96000, 2, 192000, 96000, 2},
        {AudioFormat::wav, 384000, 2, 192000, 192000, 2},
        {AudioFormat::m4a, 8000, 1, 128000, 44100, 1},
        {AudioFormat::wav, 8000, 1, 128000, 8000, 1},
        {AudioFormat::m4a, 22050, 2, 128000, 22050, 2},
        {AudioFormat::m4a, 32000, 2, 128000, 32000, 2},
        {AudioFormat::m4a, 37800, 2, 128000, 44100, 2}, // no encoder takes 37.8 kHz
        {AudioFormat::mp3, 47999, 2, 128000, 48000, 2},
        {AudioFormat::flac, 37800, 2, 0, 37800, 2},
        {AudioFormat::m4a, 88200, 2, 128000, 48000, 2},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(AudioFormats::rawValue(c.format)) + " " + std::to_string(c.rate) +
                     " " + std::to_string(c.bitRate));
        const auto layout = AudioEngine::outputLayout(c.format, c.rate, c.channels, c.bitRate);
        EXPECT_EQ(layout.rate, c.outRate);
        EXPECT_EQ(layout.channels, c.outChannels);
    }
}

} // namespace
} // namespace kestrova
