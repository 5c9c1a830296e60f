#include "ShortPlan.h"

#include <algorithm>
#include <cmath>

namespace kestrova::VideoComposer {
namespace {

// Neighbours on each side that a smoothed value averages.
constexpr int kSmoothReach = 2;
// The picture holds still until the subject has moved by this fraction of the width.
constexpr double kSteadyThreshold = 0.04;
// Shortest gap between two samples when interpolating, so equal times do not divide by 0.
constexpr double kShortestGap = 0.001;

} // namespace

ShortFrame shortFrame(QSize upright) {
    const double w = std::max(1, upright.width());
    const double h = std::max(1, upright.height());
    ShortFrame frame;
    frame.size = (w >= 1800 || h >= 1000) ? QSize(1080, 1920) : QSize(720, 1280);
    frame.scale = std::max(frame.size.width() / w, frame.size.height() / h);
    frame.scaledWidth = w * frame.scale;
    frame.scaledHeight = h * frame.scale;
    return frame;
}

std::vector<double> sampleTimes(double a, double b, double step) {
    std::vector<double> times{a};
    if (!(step > 0)) {
        return times;
    }
    // Counted rather than summed, so long ranges gather no rounding drift.
    for (int64_t i = 1; a + double(i) * step <= b + 1e-9; ++i) {
        times.push_back(a + double(i) * step);
    }
    return times;
}

std::optional<double> subjectCentre(const SubjectBoxes& boxes) {
    const auto widest = [](const QRectF& l, const QRectF& r) { return l.width() < r.width(); };
    const auto tallest = [](const QRectF& l, const QRectF& r) { return l.height() < r.height(); };
    // max_element returns the first of equal maxima.
    if (!boxes.faces.empty()) {
        return std::max_element(boxes.faces.begin(), boxes.faces.end(), widest)->center().x();
    }
    if (!boxes.people.empty()) {
        return std::max_element(boxes.people.begin(), boxes.people.end(), tallest)->center().x();
    }
    return std::nullopt;
}

std::vector<SubjectSample> steadyTrack(std::vector<SubjectSighting> sightings, double reach) {
    std::stable_sort(sightings.begin(), sightings.end(),
                     [](const auto& l, const auto& r) { return l.time < r.time; });
    const auto firstKnown =
        std::find_if(sightings.begin(), sightings.end(), [](const auto& s) { return s.x; });
    std::vector<double> filled;
    filled.reserve(sightings.size());
    double last = firstKnown == sightings.end() ? 0.5 : *firstKnown->x;
    for (const SubjectSighting& sighting : sightings) {
        if (sighting.x) {
            last = *sighting.x;
        }
        filled.push_back(last);
    }
    const auto n = int(filled.size());
    std::vector<SubjectSample> track;
    track.reserve(filled.size());
    for (int i = 0; i < n; ++i) {
        const int from = std::max(0, i - kSmoothReach);
        const int to = std::min(n - 1, i + kSmoothReach);
        double sum = 0;
        for (int j = from; j <= to; ++j) {
            sum += filled[size_t(j)];
        }
        track.push_back({sightings[size_t(i)].time, sum / (to - from + 1)});
    }
    for (size_t i = 1; i < track.size(); ++i) {
        if (std::fabs(track[i].x - track[i - 1].x) < kSteadyThreshold) {
            track[i].x = track[i - 1].x;
        }
    }
    for (size_t i = 0; i < track.size(); ++i) {
        if (const std::optional<double>& seen = sightings[i].x) {
            track[i].x = std::clamp(track[i].x, *seen - reach, *seen + reach);
        }
    }
    return track;
}

double trackValue(const std::vector<SubjectSample>& track, double time) {
    if (track.empty()) {
        return 0.5;
    }
    if (track.size() == 1 || time <= track.front().time) {
        return track.front().x;
    }
    if (time > track.back().time) {
        return track.back().x;
    }
    const auto next = std::lower_bound(track.begin(), track.end(), time,
                                       [](const SubjectSample& s, double t) { return s.time < t; });
    const SubjectSample& b = *next;
    const SubjectSample& a = *(next - 1);
    return a.x + (b.x - a.x) * (time - a.time) / std::max(b.time - a.time, kShortestGap);
}

double panOffset(const ShortFrame& frame, double x) {
    const double w = frame.size.width();
    return std::min(0.0, std::max(w - frame.scaledWidth, w / 2 - x * frame.scaledWidth));
}

} // namespace kestrova::VideoComposer
