/*
 * Runs mixMusic on short made-up sounds and measures what comes out: names, streams, length, peak
 * and, in the largest test, how far the music falls against the voice. For that test mixtureParts
 * makes a voice and a music bed apart, mixed joins them at a chosen distance, and musicLevel and
 * voiceLevel find the share of each in the result. These helpers all count in blocks of 4,800
 * samples, 100 ms at 48 kHz, and must keep the same block size and rate.
 */
#include "pipelines/MusicMixerJob.h"
#include "AudioFiles.h"
#include "CancelCheck.h"
#include "CleanupFixtures.h"
#include "media/audio/AudioEngine.h"
#include "media/audio/DSP.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;
using namespace test::cleanup;
using pipelines::MusicMixerRequest;
using pipelines::MusicMode;

// Gives the message of the refusal, or an empty text when mixing went through, so a comparison
// with the expected message fails in that case too.
std::string mixerRefusal(const MusicMixerRequest& request, TestRun& run) {
    try {
        pipelines::mixMusic(request, *run);
    } catch (const KestrovaError& error) {
        return error.message();
    }
    return "";
}

TEST(MusicMixerJob, EveryModeNamesItsResultAndKeepsTheLength) {
    const test::ScratchDir sources;
    const fs::path wav = song(sources.path());
    const fs::path track = tone("track-0.5.wav", 0.5, 0.5);
    const struct {
        MusicMode mode;
        std::string name;
    } cases[] = {
        {MusicMode::voiceOnly, "song voice only.wav"},
        {MusicMode::lower, "song less music.wav"},
        {MusicMode::duck, "song music ducked.wav"},
        {MusicMode::replace, "song new music.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run;
        MusicMixerRequest request{.file = wav, .mode = c.mode};
        // Set for each mode, so one request serves all the cases; replace is the one refused
        // without a track further down.
        request.track = track;
        const auto results = pipelines::mixMusic(request, *run);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], run.folder / c.name);
        EXPECT_EQ(streams(results[0]), std::vector<std::string>{"pcm_s16le,audio,2"});
        EXPECT_NEAR(duration(results[0]), duration(wav), 0.01);
        // Whatever the mode did to the parts, the result's peak is brought to 0.95.
        EXPECT_NEAR(peak(samples(results[0])), 0.95f, 0.001f);
    }
}

TEST(MusicMixerJob, VideoKeepsItsPictureAndStemsFollowTheResult) {
    TestRun run;
    const test::ScratchDir sources;
    const fs::path video = withPicture(song(sources.path()), sources / "clip.mp4");
    MusicMixerRequest request{.file = video, .mode = MusicMode::duck};
    request.saveStems = true;
    const auto results = pipelines::mixMusic(request, *run);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], run.folder / "clip music ducked.mp4");
    EXPECT_EQ(results[1], run.folder / "clip voice.mp3");
    EXPECT_EQ(results[2], run.folder / "clip music.mp3");
    EXPECT_EQ(streams(results[0]), (std::vector<std::string>{"h264,video", "aac,audio,2"}));
    EXPECT_EQ(streams(results[1]), std::vector<std::string>{"mp3,audio,2"});
    EXPECT_EQ(streams(results[2]), std::vector<std::string>{"mp3,audio,2"});
    EXPECT_NEAR(duration(results[0]), duration(video), 0.05);
    // The whole list is compared, so saving stems must not add a message of its own.
    EXPECT_EQ(run.statuses, (std::vector<std::string>{"Reading audio…",
                                                      "Separating voice from music…", "Saving…"}));
}

TEST(MusicMixerJob, OwnTrackLoopsUnderTheVoiceAndFadesOut) {
    TestRun run;
    const test::ScratchDir sources;
    // Sound on the left only: nothing in the centre, the result is the track alone.
    const fs::path sides = sources / "left.wav";
    // Four seconds of tone, with the right channel fed the left one times zero, so it is silent.
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=44100:duration=4", "-af",
            "pan=stereo|c0=c0|c1=0*c0", "-c:a", "pcm_s16le", sides.string()});
    // A rising tone, so a sample half a second on only matches when the track starts again.
    const fs::path track = test::fixture(
        "chirp-0.5.wav", {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(200+800*t)*t):s=44100:d=0.5",
                          "-ac", "2", "-c:a", "pcm_s16le"});
    // With duckTrack off the track keeps a steady level, which the comparisons of samples and
    // peaks below rely on.
    MusicMixerRequest request{.file = sides,
                              .mode = MusicMode::replace,
                              .level = 0.5f,
                              .track = track,
                              .duckTrack = false};
    const Channels mixed = samples(pipelines::mixMusic(request, *run)[0]);
    ASSERT_EQ(mixed[0].size(), 4u * 44100);
    // Half a second later the same sample: the track repeats.
    for (std::size_t i : {22050u, 44100u, 60000u}) {
        // 22,050 samples are the track's 0.5 s at 44.1 kHz. The latest sample read is 82,050, at
        // 1.86 s, well before the fade starts at 2.5 s.
        EXPECT_NEAR(mixed[0][i], mixed[0][i + 22050], 0.02f) << i;
    }
    // From 2.0 to 2.5 s: one whole pass of the track, the last before the fade.
    EXPECT_NEAR(peak({std::vector<float>(mixed[0].begin() + 88200, mixed[0].begin() + 110250)}),
                0.95f, 0.02f);
    // Faded over the last 1.5 s: half way down 0.75 s before the end, silent at the end.
    const auto window = [&](double seconds) {
        // Each window is 441 samples, 10 ms, and must end within the 4 s: the latest one runs from
        // 3.985 to 3.995 s.
        const auto at = static_cast<std::size_t>(seconds * 44100);
        return peak({std::vector<float>(mixed[0].begin() + at, mixed[0].begin() + at + 441)});
    };
    // 3.25 s is 0.75 s into the 1.5 s fade, so half of 0.95 is left, about 0.475.
    EXPECT_NEAR(window(3.25), 0.95f / 2, 0.03f);
    // 0.015 s before the end a straight fade leaves a hundredth of the level, about 0.0095.
    EXPECT_LT(window(3.985), 0.02f);
}

// A voice in the centre with long pauses, and a music bed that leaks into the voice part:
// two chords panned apart, snare hits off the centre and stereo pink noise, 48 kHz.
struct Mixture {
    std::vector<float> voice;
    Channels music;
    std::vector<bool> speaking; // per 100 ms block of the clean voice
};

Mixture mixtureParts(const fs::path& folder) {
    const fs::path voiceFile = folder / "voice.wav";
    // -m makes espeak-ng read the text as markup, so the two breaks become real pauses of 1.8 s.
    test::run({"espeak-ng", "-m", "-w", voiceFile.string(),
               "<speak>The music should dip while I talk.<break time=\"1800ms\"/>And it comes back "
               "when I stop.<break time=\"1800ms\"/>Then it goes down again.</speak>"});
    const fs::path musicFile = folder / "music.wav";
    // The sounds are a different chord on each side, a noise burst every 0.5 s panned 0.8 to 0.5,
    // and pink noise with its own seed per side, so that left and right differ. normalize=0 keeps
    // amix from scaling its inputs down. The comma in mod is escaped because a bare one would end
    // the filter. The music lasts 12 s and must be at least as long as the voice, since mixed
    // reads it over the voice's whole length.
    ffmpeg({"-f",
            "lavfi",
            "-i",
            "aevalsrc=0.2*sin(2*PI*220*t)+0.12*sin(2*PI*330*t)|0.2*sin(2*PI*277*t)+0.12*"
            "sin(2*PI*440*t):s=48000:d=12",
            "-f",
            "lavfi",
            "-i",
            "aevalsrc=0.5*exp(-25*mod(t\\,0.5))*(2*random(0)-1):s=48000:d=12",
            "-f",
            "lavfi",
            "-i",
            "anoisesrc=color=pink:amplitude=0.03:sample_rate=48000:d=12:seed=7",
            "-f",
            "lavfi",
            "-i",
            "anoisesrc=color=pink:amplitude=0.03:sample_rate=48000:d=12:seed=8",
            "-filter_complex",
            "[1:a]pan=stereo|c0=0.8*c0|c1=0.5*c0[s];[2:a][3:a]amerge=inputs=2[n];"
            "[0:a][s][n]amix=inputs=3:normalize=0",
            "-c:a",
            "pcm_f32le",
            musicFile.string()});
    const auto quiet = Reporter::silent();
    Mixture parts;
    parts.voice = AudioEngine::loadPCM(voiceFile, 48000, 1, *quiet).channels[0];
    parts.music = AudioEngine::loadPCM(musicFile, 48000, 2, *quiet).channels;
    const size_t block = 4800;
    double loudest = 0;
    std::vector<double> levels;
    // Whole blocks only: a shorter rest at the end gets no entry in speaking and is not measured.
    for (size_t at = 0; at + block <= parts.voice.size(); at += block) {
        double sum = 0;
        for (size_t i = at; i < at + block; ++i) {
            sum += double(parts.voice[i]) * parts.voice[i];
        }
        levels.push_back(sum);
        loudest = std::max(loudest, sum);
    }
    for (const double level : levels) {
        // The sums are energies, so a hundredth of the loudest means 20 dB below it.
        parts.speaking.push_back(level > 0.01 * loudest);
    }
    return parts;
}

// The stereo mixture with the music `under` dB below the voice's level while it speaks.
Channels mixed(const Mixture& parts, double under, Channels& bed) {
    const size_t n = parts.voice.size();
    double voice = 0;
    double music = 0;
    for (size_t b = 0; b < parts.speaking.size(); ++b) {
        for (size_t i = b * 4800; i < (b + 1) * 4800; ++i) {
            if (parts.speaking[b]) {
                voice += double(parts.voice[i]) * parts.voice[i];
            }
            // The mean of the two channels, to match the voice, which is counted as a single
            // channel.
            music += (double(parts.music[0][i]) * parts.music[0][i] +
                      double(parts.music[1][i]) * parts.music[1][i]) /
                     2;
        }
    }
    const auto speakingBlocks =
        double(std::count(parts.speaking.begin(), parts.speaking.end(), true));
    // The voice is averaged over its speaking blocks only, as pauses would make it seem quieter,
    // and the music over all blocks. At least one block must be speaking, or this divides by zero.
    voice /= speakingBlocks;
    music /= double(parts.speaking.size());
    // voice / music makes the two equally loud, and the power of ten then lowers the music: 12 dB
    // under is an energy factor of 0.063. The square root turns energy into a factor for samples,
    // here 0.25.
    const auto scale = float(std::sqrt(voice / music * std::pow(10, -under / 10)));
    bed.assign(2, std::vector<float>(n));
    Channels mix(2, std::vector<float>(n));
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < n; ++i) {
            bed[c][i] = scale * parts.music[c][i];
            // The same voice goes into both channels, which puts it in the centre. The bed is
            // handed back as scaled here, so later levels are measured against the music that
            // really went in.
            mix[c][i] = parts.voice[i] + bed[c][i];
        }
    }
    return mix;
}

// The level in dB of the music in `result` over the blocks `pick` takes: per block, the
// result fitted as a × voice + b × music (least squares over both channels, so what the
// voice and music share by chance in a block counts for neither), then b² × the music's
// energy summed, against the music's own energy.
double musicLevel(const Channels& result, const Channels& voice, const Channels& music,
                  const std::vector<bool>& pick) {
    double kept = 0;
    double own = 0;
    for (size_t b = 0; b < pick.size(); ++b) {
        if (!pick[b]) {
            continue;
        }
        double vv = 0, vm = 0, mm = 0, rv = 0, rm = 0;
        for (size_t c = 0; c < 2; ++c) {
            // The result may be a little shorter than the parts, so its end is checked; voice and
            // music must cover each block taken.
            for (size_t i = b * 4800; i < (b + 1) * 4800 && i < result[c].size(); ++i) {
                const double v = voice[c][i], m = music[c][i], r = result[c][i];
                vv += v * v;
                vm += v * m;
                mm += m * m;
                rv += r * v;
                rm += r * m;
            }
        }
        // The determinant of the two equations for a and b. It is near zero when one part is
        // silent or both have the same shape, and then they can't be told apart.
        const double det = vv * mm - vm * vm;
        // In a pause the voice is zero and so is det; the music's factor is then rm / mm, a fit to
        // the music alone. A block without music counts as 0.
        const double gain =
            det > 1e-12 * (vv * mm + 1e-30) ? (vv * rm - vm * rv) / det : (mm > 0 ? rm / mm : 0);
        kept += gain * gain * mm;
        own += mm;
    }
    // 0 dB means the music came through unchanged; a factor of 0.25 gives 10 × log10(0.0625),
    // about -12 dB. At least one picked block must hold music.
    return 10 * std::log10(kept / own);
}

// The voice's level in dB in `result` over the blocks `pick` takes, likewise.
double voiceLevel(const Channels& result, const Channels& voice, const Channels& music,
                  const std::vector<bool>& pick) {
    // The fit treats both parts alike, so swapping them makes it return the voice's level.
    return musicLevel(result, music, voice, pick);
}

TEST(MusicMixerJob, LoweredAndDuckedMusicFallsAsFarAsAskedAboveTheLeak) {
    const test::ScratchDir sources;
    const Mixture parts = mixtureParts(sources.path());
    const size_t blocks = parts.speaking.size();
    // Pauses: blocks at least 0.8 s after speech and 0.1 s before it.
    std::vector<bool> pauses(blocks, false);
    // The window from b - 8 to b + 1 leaves the ducked music time to come back up and keeps out
    // blocks where it may already be dipping for the next words. The loop bounds keep both ends
    // inside the list.
    for (size_t b = 8; b + 1 < blocks; ++b) {
        bool quiet = true;
        for (size_t k = b - 8; k <= b + 1; ++k) {
            quiet = quiet && !parts.speaking[k];
        }
        pauses[b] = quiet;
    }
    // A silence of 18 blocks, 1.8 s, gives 9 such blocks, so the two breaks give about 18. Too few
    // would leave the level in the pauses resting on chance.
    ASSERT_GE(std::count(pauses.begin(), pauses.end(), true), 10);
    const std::vector<bool> all(blocks, true);
    const Channels voice(2, parts.voice);
    for (const double under : {3.0, 12.0}) {
        SCOPED_TRACE(std::to_string(under) + " dB under the voice");
        Channels bed;
        const fs::path file = sources / "mixture.wav";
        // mixed also fills bed, which the measurements below need, so this must run first in each
        // round.
        AudioEngine::writePCM(mixed(parts, under, bed), 48000, file, AudioFormat::wav, 0);
        const auto result = [&](MusicMode mode) {
            TestRun run;
            const fs::path made =
                pipelines::mixMusic({.file = file, .mode = mode, .level = 0.25f}, *run).front();
            // Read while run still exists, since the file lies in its folder.
            return samples(made);
        };
        // The music's level against the voice's, both measured in the result.
        const Channels lowered = result(MusicMode::lower);
        // The whole result is scaled to a fixed peak, so a level on its own says little. Taking
        // the voice's level away cancels that scaling.
        const double voiced = voiceLevel(lowered, voice, bed, parts.speaking);
        // The music left with the voice counts too: without it, this lands near -10.5 dB.
        EXPECT_NEAR(musicLevel(lowered, voice, bed, all) - voiced, -12, 0.75);

        const Channels ducked = result(MusicMode::duck);
        const double during = musicLevel(ducked, voice, bed, parts.speaking);
        const double between = musicLevel(ducked, voice, bed, pauses);
        // Both levels come from the same result, so its overall gain cancels out here too. A level
        // of 0.25 asks for about 12 dB, and at least 8 must show.
        EXPECT_GE(between - during, 8)
            << during << " dB during speech, " << between << " dB in pauses";
    }
}

TEST(MusicMixerJob, RefusesMonoAndAMissingTrackWithoutWriting) {
    TestRun run;
    const test::ScratchDir sources;
    const fs::path mono = monoAsStereo(sources.path());
    EXPECT_EQ(mixerRefusal({.file = mono}, run),
              "This audio is mono (left and right are identical), so voice and music can't be "
              "told apart. Try a stereo version.");
    // One status line shows that mono is found after reading and before any separation. It is
    // checked now because the next request uses the same run and may add to the list.
    EXPECT_EQ(run.statuses, std::vector<std::string>{"Reading audio…"});
    EXPECT_EQ(mixerRefusal({.file = song(sources.path()), .mode = MusicMode::replace}, run),
              "Choose the music track to put under the voice.");
    EXPECT_TRUE(contents(run.folder.path()).empty());
}

TEST(MusicMixerJob, CancelDuringSeparationLeavesNothing) {
    const test::ScratchDir sources;
    const fs::path video = withPicture(song(sources.path()), sources / "clip.mp4");
    MusicMixerRequest request{.file = video, .mode = MusicMode::lower};
    // With stems asked for, a run that went on would write three files, so the check covers them
    // as well as the video.
    request.saveStems = true;
    expectCancelLeavesNothing("Separating voice from music…",
                              [&](Reporter& reporter) { pipelines::mixMusic(request, reporter); });
}

} // namespace
} // namespace kestrova
