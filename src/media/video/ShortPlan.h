#pragma once
// The pure decisions of a vertical short: the output frame and scale for a source size, the
// subject track made from what was seen in sampled frames (gaps filled, smoothed, steadied),
// the subject's position at any time and where the picture goes so the subject stays
// centred. No media is read here.

#include <QRectF>
#include <QSize>

#include <optional>
#include <vector>

namespace kestrova::VideoComposer {

// One point of a subject track: `time` in seconds on the source's timeline, `x` the
// subject's horizontal centre as a fraction of the frame width (0 left, 1 right).
struct SubjectSample {
    double time = 0;
    double x = 0.5;
    friend bool operator==(const SubjectSample&, const SubjectSample&) = default;
};

// What one sampled frame showed: its requested time and the subject's centre, if any.
struct SubjectSighting {
    double time = 0;
    std::optional<double> x;
};

// Faces and people in one picture, as rectangles normalised to it (0 … 1 across, left to
// right), in the order the detector found them.
struct SubjectBoxes {
    std::vector<QRectF> faces;
    std::vector<QRectF> people;
};

// The output frame of a short and how the source covers it.
struct ShortFrame {
    QSize size;       // 1080 × 1920, or 720 × 1280 for small sources
    double scale = 1; // makes the upright source cover the whole frame
    double scaledWidth = 0;
    double scaledHeight = 0;
    // Whether the scaled picture is more than a pixel wider than the frame, so following a
    // subject can move it.
    bool canPan() const { return scaledWidth > size.width() + 1; }
};

// The frame for an upright source of `upright` pixels: 1080 × 1920 when it is at least
// 1800 wide or 1000 high, else 720 × 1280; scale = max(W ÷ w, H ÷ h).
ShortFrame shortFrame(QSize upright);

// The times at which the subject is looked for: a, a + step, … while at most b (a always).
// A step that is not positive gives a alone.
std::vector<double> sampleTimes(double a, double b, double step);

// The subject's centre in one picture: the middle of the widest face (first on ties), else
// of the tallest person (first on ties), else none.
std::optional<double> subjectCentre(const SubjectBoxes& boxes);

// The track from the sightings: sorted by time (stable), gaps filled from the nearest known
// value before (or the first known one), 0.5 everywhere when nothing was seen, each value
// the mean of its neighbours up to two away, then held until it moves by 0.04 or more, and
// last brought within `reach` of the subject wherever it was seen: the easing of a move must
// never leave the subject outside the picture.
std::vector<SubjectSample> steadyTrack(std::vector<SubjectSighting> sightings, double reach = 1);

// The track's x at `time`: 0.5 for an empty track, the end values outside it, linear
// between samples inside.
double trackValue(const std::vector<SubjectSample>& track, double time);

// The horizontal offset of the scaled picture that puts `x` in the middle of the frame
// without leaving a gap at either side: min(0, max(W − scaled width, W ÷ 2 − x × scaled
// width)).
double panOffset(const ShortFrame& frame, double x);

} // namespace kestrova::VideoComposer
