#include "media/video/SubjectDetector.h"
#include "media/video/VideoComposer.h"

#include "../MediaFixtures.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "core/KestrovaError.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <cmath>
#include <stop_token>

namespace kestrova::VideoComposer {
namespace {

namespace fs = std::filesystem;
namespace fx = test::media;

struct FrameCase {
    QSize source;
    QSize frame;
    double scale;
    bool pans;
};

class ShortFrameSizes : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ShortFrameSizes, CoverTheFrameAndPanOnlyWhenWider) {
    const FrameCase& c = GetParam();
    const ShortFrame frame = shortFrame(c.source);
    EXPECT_EQ(frame.size, c.frame);
    EXPECT_NEAR(frame.scale, c.scale, 1e-4);
    EXPECT_EQ(frame.canPan(), c.pans);
    // The scaled source covers the frame and matches it on one side.
    EXPECT_GE(frame.scaledWidth, c.frame.width() - 1e-6);
    EXPECT_GE(frame.scaledHeight, c.frame.height() - 1e-6);
    EXPECT_TRUE(std::abs(frame.scaledWidth - c.frame.width()) < 1e-6 ||
                std::abs(frame.scaledHeight - c.frame.height()) < 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortFrameSizes,
    ::testing::Values(FrameCase{{1920, 1080}, {1080, 1920}, 16.0 / 9, true},
                      FrameCase{{1280, 720}, {720, 1280}, 16.0 / 9, true},
                      FrameCase{{1080, 1920}, {1080, 1920}, 1, false},
                      FrameCase{{720, 1280}, {1080, 1920}, 1.5, false},
                      // Odd sizes: only one threshold reached, and a width a hair short.
                      FrameCase{{1799, 999}, {720, 1280}, 1280.0 / 999, true},
                      FrameCase{{1800, 500}, {1080, 1920}, 1920.0 / 500, true},
                      FrameCase{{607, 1080}, {1080, 1920}, 1080.0 / 607, false},
                      FrameCase{{1081, 1920}, {1080, 1920}, 1, false}));

TEST(ShortPan, CentresTheSubjectButNeverLeavesAGap) {
    const ShortFrame landscape = shortFrame({1920, 1080});
    EXPECT_NEAR(panOffset(landscape, 0.5), 540 - 1706.667, 1e-3);
    EXPECT_NEAR(panOffset(landscape, 0.0), 0, 1e-9);
    EXPECT_NEAR(panOffset(landscape, 1.0), 1080 - 3413.333, 1e-3);
    EXPECT_NEAR(panOffset(landscape, 0.05), 0, 1e-9);               // clamped at the left edge
    EXPECT_NEAR(panOffset(landscape, 0.97), 1080 - 3413.333, 1e-3); // and at the right
    const ShortFrame portrait = shortFrame({1080, 1920});
    for (const double x : {0.0, 0.3, 1.0}) {
        EXPECT_NEAR(panOffset(portrait, x), 0, 1e-9);
    }
}

TEST(SubjectCentre, WidestFaceElseTallestPerson) {
    const QRectF narrowFace(0.1, 0.1, 0.1, 0.1);
    const QRectF wideFace(0.6, 0.1, 0.2, 0.1);
    const QRectF bigPerson(0.2, 0.0, 0.3, 0.9);
    const QRectF tallPerson(0.0, 0.0, 0.1, 1.0);
    EXPECT_NEAR(*subjectCentre({{narrowFace, wideFace}, {}}), 0.7, 1e-9);
    EXPECT_NEAR(*subjectCentre({{narrowFace}, {bigPerson}}), 0.15, 1e-9); // face wins
    EXPECT_NEAR(*subjectCentre({{}, {bigPerson, tallPerson}}), 0.05, 1e-9);
    EXPECT_NEAR(*subjectCentre({{QRectF(0.5, 0, 0.1, 0.1), QRectF(0.1, 0, 0.1, 0.3)}, {}}), 0.55,
                1e-9); // equal widths: the first
    EXPECT_FALSE(subjectCentre({}));
}

struct TrackCase {
    const char* name;
    std::vector<SubjectSighting> sightings;
    std::vector<double> expected;
};

TEST(SteadyTrack, FillsSmoothsAndHolds) {
    const std::vector<TrackCase> cases{
        {"nothing seen", {{0, {}}, {0.5, {}}, {1, {}}}, {0.5, 0.5, 0.5}},
        {"gaps filled from both sides",
         {{0, {}}, {0.5, 0.3}, {1, {}}, {1.5, 0.9}, {2, {}}},
         {0.3, 0.45, 0.54, 0.6, 0.7}},
        {"sorted by time first",
         {{1.5, 0.9}, {0, {}}, {2, {}}, {0.5, 0.3}, {1, {}}},
         {0.3, 0.45, 0.54, 0.6, 0.7}},
        // Smooths to 0.5333, 0.525, 0.52, 0.525, 0.5333: never 0.04 from the held value.
        {"a brief move is held still",
         {{0, 0.5}, {0.5, 0.5}, {1, 0.6}, {1.5, 0.5}, {2, 0.5}},
         {0.5333, 0.5333, 0.5333, 0.5333, 0.5333}},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SubjectSample> track = steadyTrack(c.sightings);
        ASSERT_EQ(track.size(), c.expected.size());
        for (size_t i = 0; i < track.size(); ++i) {
            EXPECT_NEAR(track[i].time, 0.5 * double(i), 1e-9);
            EXPECT_NEAR(track[i].x, c.expected[i], 1e-3) << "sample " << i;
        }
    }
}

TEST(TrackValue, EndsHoldAndInsideInterpolates) {
    EXPECT_EQ(trackValue({}, 3), 0.5);
    EXPECT_EQ(trackValue({{1, 0.2}}, 9), 0.2);
    const std::vector<SubjectSample> track{{1, 0.2}, {2, 0.6}, {2, 0.8}, {3, 0.4}};
    EXPECT_NEAR(trackValue(track, 0), 0.2, 1e-9);
    EXPECT_NEAR(trackValue(track, 1.25), 0.3, 1e-9);
    EXPECT_NEAR(trackValue(track, 2), 0.6, 1e-9); // the first sample at or after the time
    EXPECT_NEAR(trackValue(track, 2.5), 0.6, 1e-9);
    EXPECT_NEAR(trackValue(track, 7), 0.4, 1e-9);
}

TEST(SampleTimes, StepFromTheStartWhileInsideTheRange) {
    const std::vector<double> times = sampleTimes(1, 3, 0.5);
    ASSERT_EQ(times.size(), 5u);
    EXPECT_NEAR(times.back(), 3, 1e-9);
    EXPECT_EQ(sampleTimes(1, 1.2, 0.5), std::vector<double>{1});
    EXPECT_EQ(sampleTimes(10, 70, 0.5).size(), 121u);
}

// A portrait photo at the right of a wide grey frame, as a speaker off to one side.
TEST(StandardSubjectDetector, FindsTheFaceWhereItIs) {
    const QImage portrait(QString::fromStdString(test::sourceFixture("photo/grace-hopper.jpg")));
    ASSERT_FALSE(portrait.isNull());
    QImage frame(portrait.width() * 3, portrait.height(), QImage::Format_RGB32);
    frame.fill(Qt::gray);
    QPainter painter(&frame);
    painter.drawImage(portrait.width() * 2, 0, portrait);
    painter.end();
    const SubjectBoxes boxes = SubjectDetector::standard().detect(frame);
    ASSERT_FALSE(boxes.faces.empty());
    const std::optional<double> centre = subjectCentre(boxes);
    ASSERT_TRUE(centre);
    EXPECT_GT(*centre, 0.7);
    EXPECT_LT(*centre, 0.95);
    QImage empty(640, 360, QImage::Format_RGB32);
    empty.fill(Qt::gray);
    EXPECT_FALSE(subjectCentre(SubjectDetector::standard().detect(empty)));
}

// Reports, call by call, the face centres it is given; no face past their end.
class ScriptedDetector final : public SubjectDetector {
public:
    explicit ScriptedDetector(std::vector<std::optional<double>> script, bool fails = false)
        : m_script(std::move(script)), m_fails(fails) {}
    SubjectBoxes detect(const QImage& picture) const override {
        EXPECT_LE(std::max(picture.width(), picture.height()), 640);
        const size_t call = m_calls++;
        if (m_fails) {
            throw KestrovaError("The detector broke.");
        }
        SubjectBoxes boxes;
        if (call < m_script.size() && m_script[call]) {
            boxes.faces.push_back(QRectF(*m_script[call] - 0.05, 0.2, 0.1, 0.1));
        }
        return boxes;
    }
    size_t calls() const { return m_calls; }

private:
    std::vector<std::optional<double>> m_script;
    bool m_fails;
    mutable std::atomic<size_t> m_calls{0};
};

// 4 s of 1280×720 at 30 fps whose brightness tells the time (luma 16 + 50 × t), with a white
// bar near the right edge, and a steady tone.
fs::path speakerClip() {
    return test::fixture(
        "short-source.mp4",
        fx::join({{"-f", "lavfi", "-i",
                   "nullsrc=s=64x36:r=30:d=4,geq=lum='16+50*T':cb=128:cr=128,scale=1280:720,"
                   "drawbox=x=1150:y=0:w=100:h=720:color=white:t=fill"},
                  fx::sound(4),
                  fx::kH264,
                  fx::kAac,
                  {"-shortest"}}));
}

TEST(TrackSubject, MovesTowardTheSubjectWithSmoothing) {
    // Nobody at 1.0 and 1.5 s, then the speaker at the right from 2.0 s on.
    const ScriptedDetector detector({std::nullopt, std::nullopt, 0.8, 0.8, 0.8, 0.8, 0.8});
    const auto track = trackSubject(speakerClip(), {1, 3.9}, 0.5, detector, {});
    ASSERT_EQ(track.size(), 6u);
    EXPECT_EQ(detector.calls(), 6u);
    EXPECT_NEAR(track.front().time, 1, 1e-9);
    // Filled back from the first sighting, so the short opens on the speaker.
    for (const auto& sample : track) {
        EXPECT_NEAR(sample.x, 0.8, 1e-9);
    }
    // A move from the left to the right is eased over the neighbouring samples.
    const ScriptedDetector moving({0.2, 0.2, 0.2, 0.8, 0.8, 0.8});
    const auto eased = trackSubject(speakerClip(), {1, 3.5}, 0.5, moving, {});
    const std::vector<double> expected{0.2, 0.35, 0.44, 0.56, 0.65, 0.8};
    ASSERT_EQ(eased.size(), expected.size());
    for (size_t i = 0; i < eased.size(); ++i) {
        EXPECT_NEAR(eased[i].time, 1 + 0.5 * double(i), 1e-9);
        EXPECT_NEAR(eased[i].x, expected[i], 1e-9);
    }
}

TEST(TrackSubject, TheEasedTrackKeepsTheSubjectInsideThePicture) {
    // A short of a landscape source shows 0.32 of its width: the speaker must stay within
    // about a tenth of the width from the middle, whatever the easing of a move does.
    const ScriptedDetector moving({0.2, 0.2, 0.2, 0.8, 0.8, 0.8});
    const auto track = trackSubject(speakerClip(), {1, 3.5}, 0.5, moving, {}, 0.1);
    const std::vector<double> expected{0.2, 0.3, 0.3, 0.7, 0.7, 0.8};
    ASSERT_EQ(track.size(), expected.size());
    for (size_t i = 0; i < track.size(); ++i) {
        EXPECT_NEAR(track[i].x, expected[i], 1e-9) << "sample " << i;
    }
}

TEST(TrackSubject, NeverFailsAndCentresWithoutASubject) {
    const ScriptedDetector broken({}, true);
    for (const fs::path& file : {speakerClip(), fx::toneWav(), fs::path("/nonexistent.mp4")}) {
        SCOPED_TRACE(file.string());
        const auto track = trackSubject(file, {0, 1}, 0.5, broken, {});
        ASSERT_EQ(track.size(), 3u);
        for (const auto& sample : track) {
            EXPECT_EQ(sample.x, 0.5);
        }
    }
}

// Mean grey of the left and right halves of each frame, as the ffmpeg program decodes it.
struct Halves {
    double left = 0;
    double right = 0;
};

std::vector<Halves> frameHalves(const fs::path& video) {
    std::vector<Halves> frames;
    for (const auto& thumbnail : test::media::greyThumbnails(video)) {
        Halves h;
        for (size_t i = 0; i < 64; ++i) {
            (i % 8 < 4 ? h.left : h.right) += thumbnail[i] / 32.0;
        }
        frames.push_back(h);
    }
    return frames;
}

TEST(MakeShort, RendersTheRangeUprightFollowingTheSpeakerWithSound) {
    test::ToolRun run;
    const ScriptedDetector speakerRight(std::vector<std::optional<double>>(5, 0.9));
    double overlaySeconds = 0;
    ShortRequest request{.source = speakerClip(),
                         .range = {1, 3},
                         .index = 3,
                         .overlay =
                             [&](double seconds) {
                                 overlaySeconds = seconds;
                                 return nullptr;
                             },
                         .detector = &speakerRight};
    const fs::path result = makeShort(request, *run.reporter);
    EXPECT_EQ(result.filename(), "short-source short 3.mp4");
    EXPECT_EQ(run.files(), 1u);
    EXPECT_EQ(speakerRight.calls(), 5u);
    EXPECT_NEAR(overlaySeconds, 2.0, 1e-6);

    const auto facts = media::probe(result);
    ASSERT_TRUE(facts.video);
    EXPECT_EQ(facts.video->width, 720);
    EXPECT_EQ(facts.video->height, 1280);
    EXPECT_NEAR(facts.duration, 2.0, 0.05);
    EXPECT_TRUE(facts.audio);

    const auto frames = frameHalves(result);
    ASSERT_EQ(frames.size(), 60u);
    // The short starts with the source's frame at 1 s and ends on the one before 3 s; apart
    // from the bar the source is one grey, so the left halves compare.
    const auto source = frameHalves(speakerClip());
    ASSERT_EQ(source.size(), 120u);
    EXPECT_NEAR(frames.front().left, source[30].left, 3);
    EXPECT_NEAR(frames.back().left, source[89].left, 3);
    // Panned right to the speaker, the white bar lies in the right half.
    EXPECT_GT(frames.front().right, frames.front().left + 60);

    // Not following keeps the picture centred, where the bar is out of sight.
    test::ToolRun centred;
    request.follow = false;
    const auto still = frameHalves(makeShort(request, *centred.reporter));
    ASSERT_FALSE(still.empty());
    EXPECT_NEAR(still.front().right, still.front().left, 4);
    EXPECT_EQ(speakerRight.calls(), 5u); // not tracked at all
}

TEST(MakeShort, RangePastTheEndStopsThereAndRangesOutsideAreRefused) {
    test::ToolRun run;
    const fs::path result =
        makeShort({.source = speakerClip(), .range = {3, 10}, .follow = false}, *run.reporter);
    EXPECT_NEAR(media::probe(result).duration, 1.0, 0.05);
    fs::remove(result);

    struct Refused {
        fs::path source;
        KeptRange range;
        std::string message;
    };
    const std::vector<Refused> cases{
        {speakerClip(),
         {5, 8},
         "The short's time range lies outside the video, which is 0:04.0 long."},
        {speakerClip(),
         {3, 1},
         "The short's time range is not valid: its end must come after its start."},
        {speakerClip(),
         {1, NAN},
         "The short's time range is not valid: its end must come after its start."},
        {fx::toneWav(), {0, 1}, "No video track."},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            makeShort({.source = c.source, .range = c.range}, *run.reporter);
            FAIL() << "accepted";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_EQ(run.files(), 0u);
}

TEST(MakeShort, CancelLeavesNothing) {
    test::ToolRun run;
    run.cancelOnProgress = true;
    EXPECT_THROW(
        makeShort({.source = speakerClip(), .range = {1, 3}, .follow = false}, *run.reporter),
        Cancelled);
    EXPECT_EQ(run.files(), 0u);
}

} // namespace
} // namespace kestrova::VideoComposer
