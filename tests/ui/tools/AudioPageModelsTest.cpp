/*
 * Checks the audio pages' models as plain objects, with no widget shown. Tests set fields or call
 * setters on a fresh model, then read what it derives: titles, notes, limits and the request. In
 * the cutter the duration, start, end and format act on one another, so its steps build on the
 * state the earlier ones left. The compress estimate reads file sizes from disk, so that test
 * makes real files.
 */
#include "pipelines/AudioQuality.h"
#include "ui/tools/AudioConvertModel.h"
#include "ui/tools/AudioCutterModel.h"
#include "ui/tools/BoostVolumeModel.h"
#include "ui/tools/CompressAudioModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::ui::tools {
namespace {

TEST(AudioPickers, ConvertLeavesTheRingtoneToTheCutter) {
    const auto labels = [](const auto& choices) {
        QStringList list;
        for (const auto& choice : choices) {
            list << QString::fromUtf8(choice.label);
        }
        return list;
    };
    // MP3 is written in-process, so it is offered plainly and never needs ffmpeg.
    EXPECT_EQ(labels(AudioConvertModel::Options::format.choices),
              QStringList({"M4A (AAC)", "MP3", "WAV", "AIFF", "FLAC"}));
    EXPECT_EQ(labels(AudioFormats::choices),
              QStringList({"M4A (AAC)", "MP3", "WAV", "AIFF", "FLAC", "iPhone ringtone (M4R)"}));
    EXPECT_EQ(labels(pipelines::qualities),
              QStringList({"128 kbps (small)", "192 kbps (great)", "256 kbps (best)", "320 kbps"}));
    EXPECT_EQ(pipelines::qualities[1].value, AudioConvertModel().kbps);
    EXPECT_EQ(pipelines::qualities[1].value, AudioCutterModel().kbps);
}

TEST(AudioConvertModel, RunTitlesByToolAndFileCount) {
    struct Case {
        ToolID tool;
        size_t files;
        const char* title;
    };
    // No files and one file share the plain title; a count appears from two on, in wording that
    // depends on the tool.
    for (const Case& c : std::vector<Case>{{ToolID::convertAudio, 0, "Convert"},
                                           {ToolID::convertAudio, 1, "Convert"},
                                           {ToolID::convertAudio, 2, "Convert 2 Files"},
                                           {ToolID::extractAudio, 1, "Extract Audio"},
                                           {ToolID::extractAudio, 3, "Extract from 3 Videos"}}) {
        SCOPED_TRACE(c.title);
        AudioConvertModel model;
        model.tool = c.tool;
        EXPECT_EQ(model.runTitle(c.files), c.title);
    }
}

TEST(AudioConvertModel, QualityShownForLossyFormatsAndKeptAcrossSwitches) {
    AudioConvertModel model;
    EXPECT_EQ(model.format, AudioFormat::m4a);
    EXPECT_TRUE(model.showsBitrate());
    // Set while a lossy format is chosen, then carried through FLAC, MP3, WAV and AIFF. Switching
    // format hides the bitrate but must not reset it, or going back would lose the user's choice.
    model.kbps = 320;
    model.format = AudioFormat::flac;
    EXPECT_FALSE(model.showsBitrate());
    EXPECT_EQ(model.description(), "FLAC: lossless and about half the size of WAV.");
    model.format = AudioFormat::mp3;
    EXPECT_TRUE(model.showsBitrate());
    EXPECT_TRUE(model.canRun());
    EXPECT_EQ(model.kbps, 320);
    // The order of this list matters: the loop leaves the model on AIFF, which is the format the
    // request below is expected to carry.
    for (const auto format : {AudioFormat::wav, AudioFormat::aiff}) {
        model.format = format;
        EXPECT_FALSE(model.showsBitrate());
        EXPECT_FALSE(model.description().isEmpty());
    }
    const auto request = model.request({"/a.wav", "/b.mp4"});
    EXPECT_EQ(request.files, (std::vector<std::filesystem::path>{"/a.wav", "/b.mp4"}));
    EXPECT_EQ(request.format, AudioFormat::aiff);
    EXPECT_EQ(request.kbps, 320);
}

TEST(AudioCutterModel, RingtoneLimitAndFormatReactions) {
    AudioCutterModel model;
    EXPECT_FALSE(model.canRun()); // nothing read yet
    EXPECT_EQ(model.note(), std::nullopt);

    // Ringtone first, then a 3-minute song: the whole song is selected, too long to run.
    model.setFormat(AudioFormat::m4r);
    // In ringtone format neither setDuration nor setEnd stops at 40 s; canRun turns false instead.
    // The limit is inclusive: a length of 40 may run, 40.1 may not.
    model.setDuration(180);
    EXPECT_EQ(model.end, 180);
    EXPECT_EQ(model.runTitle(), "Make Ringtone");
    EXPECT_FALSE(model.canRun());
    model.setEnd(40);
    EXPECT_TRUE(model.canRun());
    model.setEnd(40.1);
    EXPECT_FALSE(model.canRun());

    // A song first, then the ringtone format: the end jumps to start + 40 and may run,
    // even where the float sum is not exactly 40 apart.
    model.setFormat(AudioFormat::m4a);
    EXPECT_EQ(model.runTitle(), "Cut Audio");
    model.setEnd(180);
    model.setStart(24.4);
    // Choosing the ringtone format is the step that trims: 24.4 to 180 is 155.6 s long, so the
    // start stays and the end becomes 24.4 + 40 = 64.4.
    model.setFormat(AudioFormat::m4r);
    EXPECT_DOUBLE_EQ(model.end, 64.4);
    EXPECT_TRUE(model.canRun());
    EXPECT_EQ(model.maxLength(), 40);
    EXPECT_TRUE(model.ringtoneHint()->contains("open it in Files"));

    // Back to M4A keeps the selection and allows it to grow again.
    model.setFormat(AudioFormat::m4a);
    EXPECT_DOUBLE_EQ(model.end, 64.4);
    EXPECT_EQ(model.maxLength(), std::nullopt);
    model.setEnd(120);
    EXPECT_EQ(model.end, 120);
    EXPECT_EQ(model.ringtoneHint(), std::nullopt);

    // A new file (or a cleared one) selects its whole length.
    model.setDuration(0);
    // Start was still 24.4 before this, so a new duration has to reset both ends of the selection.
    EXPECT_EQ(model.start, 0);
    EXPECT_EQ(model.end, 0);
    EXPECT_FALSE(model.canRun());
}

// The setters clamp instead of refusing, each against the other's current value. Start stays
// between 0 and end − 0.1, end between start + 0.1 and the duration. So 20 becomes 12 − 0.1 =
// 11.9, and then 5 becomes 11.9 + 0.1 = 12.
TEST(AudioCutterModel, FieldsHoldTheSelectionInBounds) {
    AudioCutterModel model;
    model.setDuration(30);
    model.setEnd(12);
    model.setStart(20); // above end − 0.1
    EXPECT_DOUBLE_EQ(model.start, 11.9);
    model.setEnd(5); // below start + 0.1
    EXPECT_DOUBLE_EQ(model.end, 12.0);
    model.setEnd(99); // past the duration
    EXPECT_EQ(model.end, 30);
    model.setStart(-3);
    EXPECT_EQ(model.start, 0);

    // A sound shorter than 0.1 s: the End range collapses onto the duration, no throw.
    model.setDuration(0.05);
    // With end at 0.05, end − 0.1 would be −0.05, so the upper bound is held at 0. Likewise start
    // + 0.1 would pass the duration, so the lower bound comes down to 0.05.
    EXPECT_EQ(model.startBounds().upper, 0);
    EXPECT_EQ(model.endBounds().lower, 0.05);
    model.setEnd(1);
    EXPECT_EQ(model.end, 0.05);
}

TEST(AudioCutterModel, NotesAndTheRequest) {
    struct Case {
        double start, end;
        const char* note;
    };
    // The note shows the selected length, not the end: 1 to 3 gives 0:02.0. Minutes are unpadded,
    // seconds take two digits and the tenth is shown even when zero, so 65 s reads 1:05.0.
    for (const Case& c : std::vector<Case>{{0, 6, "Saves 0:06.0"},
                                           {1, 3, "Saves 0:02.0"},
                                           {0, 12.5, "Saves 0:12.5"},
                                           {0, 65, "Saves 1:05.0"}}) {
        SCOPED_TRACE(c.note);
        AudioCutterModel model;
        model.setDuration(100);
        model.setEnd(c.end);
        model.setStart(c.start);
        EXPECT_EQ(model.note(), c.note);
    }
    AudioCutterModel model;
    model.setDuration(100);
    model.setEnd(30);
    model.setStart(2);
    model.fadeOut = true;
    model.kbps = 256;
    auto request = model.request("/a.mp3");
    EXPECT_EQ(request.file, "/a.mp3");
    EXPECT_EQ(request.duration, 100);
    EXPECT_EQ(request.start, 2);
    EXPECT_EQ(request.end, 30);
    EXPECT_FALSE(request.fadeIn);
    EXPECT_TRUE(request.fadeOut);
    EXPECT_EQ(request.format, AudioFormat::m4a); // never "same" from the page
    EXPECT_EQ(request.kbps, 256);
    EXPECT_TRUE(model.showsBitrate());
    model.setFormat(AudioFormat::m4r);
    EXPECT_TRUE(model.request("/a.mp3").isRingtone());
    EXPECT_TRUE(model.showsBitrate());
    model.setFormat(AudioFormat::wav);
    EXPECT_FALSE(model.showsBitrate());
}

TEST(BoostVolumeModel, ReadoutsAtEverySliderStep) {
    BoostVolumeModel model;
    using Gain = BoostVolumeModel::Options;
    // Walks the slider's range in whole decibels. The expected factor is 10^(gain / 20), and 20.0
    // keeps the division in floating point: with integers 6 / 20 would be 0 and the factor 1.0.
    for (int gain = int(Gain::gain.min); gain <= int(Gain::gain.max); ++gain) {
        SCOPED_TRACE(gain);
        model.gain = gain;
        EXPECT_EQ(model.gainText(), QString::asprintf("%+d dB", gain));
        if (gain > 0) {
            EXPECT_EQ(model.explanation(),
                      "About " + QString::number(std::pow(10.0, gain / 20.0), 'f', 1) +
                          "× louder.");
        } else {
            EXPECT_EQ(model.explanation(), gain < 0 ? "Quieter." : "No change.");
        }
    }
    // Fixed readings back up the loop, which works out its expectation by formula: 10^(6 / 20) is
    // about 1.995, shown as 2.0, and 10^(20 / 20) is 10.
    model.gain = 6;
    EXPECT_EQ(model.explanation(), "About 2.0× louder.");
    model.gain = 20;
    EXPECT_EQ(model.explanation(), "About 10.0× louder.");
    model.gain = 0;
    EXPECT_EQ(model.gainText(), "+0 dB");
}

TEST(BoostVolumeModel, ModesShapeTitleTextAndRequest) {
    BoostVolumeModel model;
    EXPECT_EQ(model.runTitle(1), "Boost Volume");
    EXPECT_EQ(model.modeText(), std::nullopt);
    // Both are set once, before the loop, and must reach the request unchanged in either
    // normalizing mode.
    model.limiter = false;
    model.gain = -4;
    for (const auto mode : {BoostVolumeModel::Mode::peak, BoostVolumeModel::Mode::podcast}) {
        model.mode = mode;
        EXPECT_EQ(model.runTitle(0), "Normalize");
        EXPECT_EQ(model.runTitle(3), "Change 3 Files");
        EXPECT_TRUE(model.modeText().has_value());
        const auto request = model.request({"/a.wav"});
        EXPECT_EQ(request.files, std::vector<std::filesystem::path>{"/a.wav"});
        EXPECT_EQ(request.mode, mode);
        EXPECT_EQ(request.gainDB, -4);
        EXPECT_FALSE(request.limiter);
    }
    model.mode = BoostVolumeModel::Mode::boost;
    EXPECT_EQ(model.runTitle(3), "Change 3 Files");
}

TEST(CompressAudioModel, TitlesChoicesAndRequest) {
    using Options = CompressAudioModel::Options;
    CompressAudioModel model;
    EXPECT_EQ(model.runTitle(1), "Compress");
    EXPECT_EQ(model.runTitle(3), "Compress 3 Files");
    EXPECT_EQ(Options::sizes.front().value, model.kbps); // the first size is the default
    EXPECT_EQ(Options::sizes.back().label, "Tiny · 32 kbps (voice notes)");
    // An ASSERT, not an EXPECT, because the next line indexes the second choice and must not run
    // on a shorter list.
    ASSERT_EQ(Options::format.choices.size(), 2u);
    EXPECT_EQ(Options::format.choices[1].label, "MP3 (plays on old players)");
    model.format = AudioFormat::mp3;
    model.kbps = 96;
    EXPECT_TRUE(model.canRun());
    const auto request = model.request({"/a.wav"});
    EXPECT_EQ(request.files, std::vector<std::filesystem::path>{"/a.wav"});
    EXPECT_EQ(request.format, AudioFormat::mp3);
    EXPECT_EQ(request.kbps, 96);
}

TEST(CompressAudioModel, EstimateCoversKnownTimesAndEveryFilesSize) {
    test::ScratchDir folder;
    const auto a = folder / "a.m4a";
    const auto b = folder / "b.wav";
    test::writeFile(a, "");
    std::filesystem::resize_file(a, 57'600'000); // sparse: only its size matters
    test::writeFile(b, std::string(1'000, 'x'));
    const auto missing = folder / "gone.mp3";

    CompressAudioModel model;
    EXPECT_EQ(model.note({a, b}), std::nullopt); // nothing measured yet
    model.durations[b] = 0;
    EXPECT_EQ(model.note({a, b}), std::nullopt); // known total still 0
    model.durations[a] = 3600;
    EXPECT_EQ(model.note({a, b}), "About 29.4 MB (now 57.6 MB)");
    EXPECT_EQ(model.note({a, b, missing}), "About 29.4 MB (now 57.6 MB)");
    model.kbps = 32;
    // An hour at 32 kbps is 3600 × 32,000 / 8 = 14,400,000 bytes, so the expected 14.7 MB allows a
    // little more than that. It is half the 29.4 MB above: the estimate follows the bitrate.
    EXPECT_EQ(model.note({a}), "About 14.7 MB (now 57.6 MB)");
    // A file that left the list keeps its entry but no longer counts.
    EXPECT_EQ(model.note({b}), std::nullopt);
    model.durations[b] = 1e300; // broken header: no estimate rather than a wrong one
    EXPECT_EQ(model.note({b}), std::nullopt);

    // Having an entry is what counts, not whether its value is usable: b is left out although
    // 1e300 gives no estimate.
    EXPECT_EQ(model.unmeasured({a, missing, b}), std::vector<std::filesystem::path>{missing});
}

} // namespace
} // namespace kestrova::ui::tools
