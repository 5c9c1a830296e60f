/*
 * Checks, with made-up facts and no real video, how the video pages' models turn their options
 * into titles, notes, encoder settings and a yes or no to running. Each test sets a model's fields
 * as a page would, often with facts from video(), and reads the answers back. The figures build on
 * each other: frame size and rate give a bitrate, and bitrate with duration gives an estimate, so
 * a changed formula can show up in several tests. Edge values such as empty ranges, missing facts
 * and numbers too big for an integer are covered beside the ordinary ones.
 */
#include "ui/tools/VideoPageModels.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kestrova::ui::tools {
namespace {

// Gives the facts a probe would report. Sound is present unless the caller says otherwise, and the
// codec is H.264's "avc1", so a test that needs HEVC must set the codec itself.
VideoEngine::VideoInfo video(double width, double height, float fps, double bitrate,
                             double duration, bool hasAudio = true) {
    VideoEngine::VideoInfo info;
    info.displaySize = {width, height};
    info.fps = fps;
    info.bitrate = bitrate;
    info.duration = duration;
    info.hasAudio = hasAudio;
    info.codec = media::fourcc("avc1");
    return info;
}

struct TitleCase {
    // A plain function pointer is enough because each runTitle here is static and takes just the
    // file count. One table can therefore cover three models.
    QString (*title)(size_t);
    size_t count;
    const char* expected;
};

// None and one file share the plain title. From two on the wording may change as well as the
// number: "Remove Audio" turns into "Mute 4 Videos".
TEST(VideoPageTitles, CountFilesFromTwoOn) {
    const std::vector<TitleCase> cases{
        {&CompressVideoModel::runTitle, 0, "Compress Video"},
        {&CompressVideoModel::runTitle, 1, "Compress Video"},
        {&CompressVideoModel::runTitle, 3, "Compress 3 Videos"},
        {&ConvertToMP4Model::runTitle, 0, "Convert to MP4"},
        {&ConvertToMP4Model::runTitle, 1, "Convert to MP4"},
        {&ConvertToMP4Model::runTitle, 2, "Convert 2 Files"},
        {&MuteVideosModel::runTitle, 1, "Remove Audio"},
        {&MuteVideosModel::runTitle, 4, "Mute 4 Videos"},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(c.title(c.count), QString::fromUtf8(c.expected));
    }
}

TEST(TrimVideoModel, RunsOnlyWithFactsAndATenthOfASecond) {
    TrimVideoModel model;
    // A new duration stretches the range to the whole video, but the range alone does not allow a
    // run: the facts must be there too.
    model.durationChanged(12.5);
    EXPECT_EQ(model.end, 12.5);
    EXPECT_FALSE(model.canRun()) << "no facts yet";
    EXPECT_FALSE(model.note());

    model.info = video(1920, 1080, 30, 8e6, 12.5);
    EXPECT_TRUE(model.canRun());
    // The note shows whole seconds and drops the rest, so 12.5 seconds reads 0:12.
    EXPECT_EQ(model.note(), QString("Saves a 0:12 clip"));

    // 0.05 seconds is under the shortest clip of a tenth, so the run is refused.
    model.start = 3.00;
    model.end = 3.05;
    EXPECT_FALSE(model.canRun());
    EXPECT_EQ(model.note(), QString("Saves a 0:00 clip")) << "the note still shows the length";

    // A range held to the timeline's minimum length is not refused for rounding.
    model.start = 0.2;
    model.end = 0.3;
    EXPECT_TRUE(model.canRun());

    // Without a duration the range collapses to zero, so no old end point is left behind.
    model.durationChanged(std::nullopt);
    EXPECT_EQ(model.start, 0);
    EXPECT_EQ(model.end, 0);
}

TEST(VideoPresets, ExactTrimHoldsTheSourceRateAndPicksHEVCOnlyForHvc1) {
    // The source rate is held between 2 and 60 Mbit/s and its fraction is dropped: 1.5 million
    // rises to 2 million, 100 million falls to 60 million, and a rate of 0 gets the lower limit.
    const struct {
        double bitrate;
        int expected;
    } rates[] = {{1'500'000, 2'000'000},
                 {2'000'000, 2'000'000},
                 {8'000'000.7, 8'000'000},
                 {100'000'000, 60'000'000},
                 {0, 2'000'000}};
    for (const auto& rate : rates) {
        const auto settings = exactTrimSettings(video(1920, 1080, 30, rate.bitrate, 10),
                                                VideoEngine::TimeRange::seconds(1, 2));
        EXPECT_EQ(settings.videoBitrate, rate.expected) << rate.bitrate;
        EXPECT_EQ(settings.audioBitrate, 192'000);
        EXPECT_TRUE(settings.includeAudio);
        EXPECT_FALSE(settings.longEdge);
    }
    auto info = video(1920, 1080, 30, 8e6, 10);
    // "hev1" marks HEVC as well, yet it does not select HEVC for the output; "hvc1" alone does.
    for (const auto& [code, hevc] : {std::pair{"hvc1", true}, {"hev1", false}, {"avc1", false}}) {
        // fourcc() is called with an array of five characters, but the pair holds the code as a
        // bare pointer, so the cast turns it back into one. That works because each code is a
        // literal of exactly four characters and its terminator.
        info.codec = media::fourcc(*reinterpret_cast<const char(*)[5]>(code));
        EXPECT_EQ(exactTrimSettings(info, {}).hevc, hevc) << code;
    }
}

TEST(VideoPresets, ReEncodeToMP4StaysBetweenOneMegabitAndTheSourceRate) {
    // The first row is 1920 × 1080 × 30 × 0.12 = 7'464'960. A lower source rate wins, as in the
    // second row, but the floor of one megabit wins over the source in the third. At 120 fps the
    // result equals 3840 × 2160 × 60 × 0.12, half of what 120 frames would give. The last source
    // rate is beyond a 32-bit integer and must not disturb the result.
    const struct {
        VideoEngine::VideoInfo info;
        int expected;
    } cases[] = {
        {video(1920, 1080, 30, 12'000'000, 10), 7'464'960},
        {video(1920, 1080, 30, 3'000'000, 10), 3'000'000},
        {video(640, 360, 30, 500'000, 10), 1'000'000},
        {video(3840, 2160, 120, 100'000'000, 10), 59'719'680},
        {video(3840, 2160, 120, 1e12, 10), 59'719'680},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mp4Bitrate(c.info), c.expected) << c.info.bitrate;
    }
}

TEST(VideoPresets, NamesAndValues) {
    QStringList labels;
    for (const auto& choice : CompressVideoModel::Options::qualities) {
        labels << QString::fromUtf8(choice.label);
    }
    for (const auto& choice : CompressVideoModel::Options::resolutions) {
        labels << QString::fromUtf8(choice.label);
    }
    // The order is checked with the names, since the labels are joined in the order the options
    // are listed.
    EXPECT_EQ(labels.join('|'), QString("Smallest|Balanced|High quality|Original|1080p|720p|480p"));
    EXPECT_EQ(longEdge(VideoResolution::p720), 1280);
    EXPECT_FALSE(longEdge(VideoResolution::original));
    // The lookup takes the long edge, not the height in the name: 854 finds 480p and 1280 belongs
    // to 720p, so 720 finds nothing. Zero stands for the original size.
    EXPECT_EQ(videoResolution(854), VideoResolution::p480);
    EXPECT_EQ(videoResolution(0), VideoResolution::original);
    EXPECT_FALSE(videoResolution(720));
}

TEST(CompressVideoModel, EstimatesTheWorkedExample) {
    CompressVideoModel model;
    model.infos = {{"/in/a.mp4", video(1920, 1080, 30, 10'000'000, 60)}};
    // 1920 × 1080 × 30 × 0.07 gives 4'354'560 bits a second. With 128'000 for sound, over 60
    // seconds and 8 bits to a byte, that makes 33'619'200 bytes.
    EXPECT_EQ(model.settings(model.infos[0].second).videoBitrate, 4'354'560);
    EXPECT_EQ(model.estimate(), 33'619'200);
    EXPECT_EQ(model.note(50'000'000), QString("About 33.6 MB (now 50 MB)"));
    // HEVC takes 0.65 of the video rate, 2'830'464, while the sound stays as it was: (2'830'464 +
    // 128'000) × 60 / 8 = 22'188'480.
    model.hevc = true;
    EXPECT_EQ(model.settings(model.infos[0].second).videoBitrate, 2'830'464);
    EXPECT_EQ(model.estimate(), 22'188'480);
}

TEST(CompressVideoModel, SoundCountsOnlyWhenKeptAndPresent) {
    CompressVideoModel model;
    model.resolution = VideoResolution::original;
    // Eight seconds cancel the eight bits in a byte, so the estimate in bytes equals the sum of
    // the two bitrates.
    model.infos = {{"/in/a.mp4", video(100, 100, 10, 1e9, 8)}}; // video at the 250 kb/s floor
    EXPECT_EQ(model.estimate(), (250'000 + 128'000) * 1);
    // The smallest quality also lowers the sound to 96 kbit/s. The video is already at its floor
    // and stays there.
    model.quality = VideoQuality::small;
    EXPECT_EQ(model.estimate(), 250'000 + 96'000);
    EXPECT_EQ(model.settings(model.infos[0].second).audioBitrate, 96'000);
    model.keepAudio = false;
    EXPECT_EQ(model.estimate(), 250'000);
    EXPECT_FALSE(model.settings(model.infos[0].second).includeAudio);
    // Keeping sound adds nothing when the source has none.
    model.keepAudio = true;
    model.infos[0].second.hasAudio = false;
    EXPECT_EQ(model.estimate(), 250'000);
}

TEST(CompressVideoModel, SourceLineAndRunWithReadableFilesOnly) {
    CompressVideoModel model;
    EXPECT_FALSE(model.canRun());
    EXPECT_FALSE(model.note(1000));
    EXPECT_FALSE(model.sourceLine(1));

    model.infos = {{"/in/a.mp4", video(1920, 1080, 30, 8'250'000, 65)}};
    EXPECT_TRUE(model.canRun());
    EXPECT_EQ(model.sourceLine(1), QString("Source: 1920×1080, 1:05, 8250 kbps"));
    // The line describes one video, so it disappears when two files are chosen, even though the
    // facts of the first are known.
    EXPECT_FALSE(model.sourceLine(2));

    model.infos.push_back({"/in/c.mp4", video(1920, 1080, 30, 8'250'000, 65)});
    model.quality = VideoQuality::high;
    model.resolution = VideoResolution::p720;
    model.hevc = true;
    model.keepAudio = false;
    // The request keeps the files that have facts, in the order given. "/in/b.mp4" has none.
    const auto request = model.request({"/in/a.mp4", "/in/b.mp4", "/in/c.mp4"});
    EXPECT_EQ(request.files, (Files{"/in/a.mp4", "/in/c.mp4"})) << "an unreadable file is left out";
    EXPECT_EQ(request.quality, VideoQuality::high);
    EXPECT_EQ(request.resolution, VideoResolution::p720);
    EXPECT_TRUE(request.hevc);
    EXPECT_FALSE(request.keepAudio);
    // Both entries carry the same facts, so dropping one from a copy must halve the estimate
    // exactly.
    CompressVideoModel one = model;
    one.infos.pop_back();
    EXPECT_EQ(model.estimate(), 2 * one.estimate()) << "the note sums both files";
}

TEST(CompressToSizeModel, PlanLines) {
    // 10 MB over 60 seconds is 1'333'333 bits a second; 0.96 of that is 1'280'000, and 96'000 for
    // sound leaves 1184 kbps. For 8 MB over ten minutes the same sum leaves 6'400, too little for
    // a video. A file exactly at the target counts as already under it, and a target past 64 bits
    // has its own message.
    const struct {
        const char* what;
        double targetMB;
        bool keepAudio;
        VideoEngine::VideoInfo info;
        int64_t fileSize;
        CompressToSizeModel::LineKind kind;
        const char* text;
    } cases[] = {
        {"worked example", 10, true, video(1920, 1080, 30, 8e6, 60), 60'000'000,
         CompressToSizeModel::LineKind::plan,
         "Plan: 854p-class video at 1184 kbps, sound at 96 kbps. Checked after encoding and "
         "retried if it's over."},
        {"sound off", 10, false, video(1920, 1080, 30, 8e6, 60), 60'000'000,
         CompressToSizeModel::LineKind::plan,
         "Plan: 854p-class video at 1280 kbps, no sound. Checked after encoding and retried if "
         "it's over."},
        {"no sound in the video", 10, true, video(1920, 1080, 30, 8e6, 60, false), 60'000'000,
         CompressToSizeModel::LineKind::plan,
         "Plan: 854p-class video at 1280 kbps, no sound. Checked after encoding and retried if "
         "it's over."},
        {"ten minutes in 8 MB", 8, true, video(1920, 1080, 30, 8e6, 600), 600'000'000,
         CompressToSizeModel::LineKind::tooSmall,
         "10:00 is too long to fit in 8 MB. Trim it first or choose a bigger size."},
        {"negative target", -5, true, video(1920, 1080, 30, 8e6, 60), 1000,
         CompressToSizeModel::LineKind::tooSmall,
         "1:00 is too long to fit in -5 MB. Trim it first or choose a bigger size."},
        {"size equal to the target", 10, true, video(1920, 1080, 30, 8e6, 60), 10'000'000,
         CompressToSizeModel::LineKind::alreadyUnder, "This video is already under 10 MB."},
        {"beyond 64 bits", 1e20, true, video(1920, 1080, 30, 8e6, 60), 1000,
         CompressToSizeModel::LineKind::tooBig,
         "That size is too big to use. Pick a smaller size."},
    };
    for (const auto& c : cases) {
        CompressToSizeModel model;
        model.targetMB = c.targetMB;
        model.keepAudio = c.keepAudio;
        model.info = c.info;
        model.firstFileSize = c.fileSize;
        const auto line = model.planLine();
        ASSERT_TRUE(line) << c.what;
        EXPECT_EQ(line->kind, c.kind) << c.what;
        EXPECT_EQ(line->text, QString::fromUtf8(c.text)) << c.what;
        // A video already under the target may still be run; only the two kinds that have no
        // usable size block the button.
        EXPECT_EQ(model.canRun(), c.kind == CompressToSizeModel::LineKind::plan ||
                                      c.kind == CompressToSizeModel::LineKind::alreadyUnder)
            << c.what;
    }
}

TEST(CompressToSizeModel, TargetTitleAndPresets) {
    CompressToSizeModel model;
    EXPECT_EQ(model.runTitle(), QString("Compress to 10 MB"));
    EXPECT_EQ(model.selectedPreset(), 1u) << "Discord";
    EXPECT_FALSE(model.canRun()) << "no facts yet";
    EXPECT_FALSE(model.planLine());

    // Presets are recognised by their value, so setting the megabytes is enough to select one, and
    // 10.5 below matches none.
    model.targetMB = CompressToSizeModel::Options::presets[3].megabytes;
    EXPECT_EQ(model.targetMB, 25.0);
    EXPECT_EQ(model.selectedPreset(), 3u) << "Email";
    model.targetMB = 10.5;
    EXPECT_EQ(model.targetBytes(), 10'500'000);
    EXPECT_EQ(model.runTitle(), QString("Compress to 10.5 MB"));
    EXPECT_FALSE(model.selectedPreset());

    // 1e13 MB is 1e19 bytes, more than the largest 64-bit value of about 9.22e18. Converting such
    // a number, an infinity or a NaN to an integer is undefined in C++, so they must be turned
    // away before the conversion.
    for (const double huge : {1e13, -1e13, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
        model.targetMB = huge;
        // The facts are valid here, so it is the target alone that stops the plan and the run.
        model.info = video(1920, 1080, 30, 8e6, 60);
        EXPECT_FALSE(model.targetBytes()) << huge;
        EXPECT_FALSE(model.plan()) << huge;
        EXPECT_FALSE(model.canRun()) << huge;
    }
    model.targetMB = 9'000'000'000'000.0; // 9 × 10¹⁸ bytes still fits
    EXPECT_EQ(model.targetBytes(), int64_t(9'000'000'000'000'000'000.0));
}

TEST(VideoToGIFModel, FrameCountNote) {
    // The length is the range divided by the speed, and the frames are that length times the rate,
    // cut to a whole number. From 10 to 25 at double speed lasts 7.5 seconds, and 7.5 × 25 = 187.5
    // gives 187 frames.
    const struct {
        double start, end, fps, speed;
        const char* note;
    } cases[] = {
        {0, 5, 15, 1, "75 frames · 5.0 s"},    {0, 3.2, 15, 1, "48 frames · 3.2 s"},
        {10, 25, 25, 2, "187 frames · 7.5 s"}, {0, 30, 25, 0.5, "1500 frames · 60.0 s"},
        {0, 0, 15, 1, "0 frames · 0.0 s"},
    };
    for (const auto& c : cases) {
        VideoToGIFModel model;
        model.start = c.start;
        model.end = c.end;
        model.fps = c.fps;
        model.speed = c.speed;
        EXPECT_EQ(model.note(), QString::fromUtf8(c.note));
    }
}

TEST(VideoToGIFModel, RangeFollowsTheDurationAndGatesTheRun) {
    VideoToGIFModel model;
    EXPECT_FALSE(model.canRun());
    // A new duration moves the start back to 0 and the end to five seconds, or to the end of a
    // shorter video. With no duration the range is empty.
    for (const auto& [duration, end] :
         {std::pair<std::optional<double>, double>{60.0, 5}, {3.2, 3.2}, {std::nullopt, 0}}) {
        model.start = 2;
        model.durationChanged(duration);
        EXPECT_EQ(model.start, 0);
        EXPECT_EQ(model.end, end);
    }
    // The last row above left the range at 0 to 0, so having a video is not yet enough.
    model.hasVideo = true;
    EXPECT_FALSE(model.canRun()) << "an empty range";
    model.end = 1;
    EXPECT_TRUE(model.canRun());
    QStringList labels;
    for (const double speed : VideoToGIFModel::Options::pageSpeeds) {
        labels << VideoToGIFModel::speedLabel(speed);
    }
    EXPECT_EQ(labels.join(' '), QString::fromUtf8("0.5× Normal 1.5× 2×"));
}

TEST(ConvertToMP4Model, UnreadableFilesNeedFFmpeg) {
    ConvertToMP4Model model;
    // With nothing unreadable, ffmpeg is not needed and there is no label to show.
    EXPECT_TRUE(model.canRun());
    EXPECT_FALSE(model.label());

    model.unreadable = {"/in/movie.mkv"};
    model.ffmpegFound = true;
    EXPECT_TRUE(model.canRun());
    EXPECT_EQ(model.label()->kind, ConvertToMP4Model::LabelKind::info);
    EXPECT_EQ(model.label()->text, QString("1 file(s) need ffmpeg (found), e.g. movie.mkv."));

    // When ffmpeg is missing the label becomes an instruction. It names the files that cannot be
    // read, and its last word follows their number: "it" for one, "them" for two.
    model.ffmpegFound = false;
    EXPECT_EQ(model.label()->text, QString("Kestrova can't read movie.mkv. Install ffmpeg (sudo "
                                           "apt install ffmpeg) to convert it."));
    model.unreadable = {"/in/a.mkv", "/in/b.webm"};
    EXPECT_FALSE(model.canRun());
    EXPECT_EQ(model.label()->kind, ConvertToMP4Model::LabelKind::warning);
    EXPECT_EQ(model.label()->text,
              QString("Kestrova can't read a.mkv, b.webm. Install ffmpeg (sudo apt install "
                      "ffmpeg) to convert them."));
}

} // namespace
} // namespace kestrova::ui::tools

namespace kestrova::ui::tools {
namespace {

// The start and end must stay a tenth of a second apart. A playhead at 9 with the end at 6 gives a
// start of 5.9, and one at 1 with the start at 3 gives an end of 3.1. When the end is only 0.05,
// the start field's upper limit stays at 0 instead of going negative.
TEST(RangeEdit, PlayheadButtonsKeepATenthAndTheLengthShowsTenths) {
    EXPECT_DOUBLE_EQ(RangeEdit::startAtPlayhead(9, 6), 5.9);
    EXPECT_DOUBLE_EQ(RangeEdit::startAtPlayhead(2, 6), 2);
    EXPECT_DOUBLE_EQ(RangeEdit::endAtPlayhead(1, 3), 3.1);
    EXPECT_DOUBLE_EQ(RangeEdit::endAtPlayhead(7, 3), 7);
    EXPECT_EQ(RangeEdit::startFieldRange(0.05), (std::pair<double, double>{0, 0}));
    EXPECT_EQ(RangeEdit::endFieldRange(2, 10), (std::pair<double, double>{2.1, 10}));
    EXPECT_EQ(RangeEdit::lengthText(1, 13.34), QString("0:12.3"));
}

} // namespace
} // namespace kestrova::ui::tools
