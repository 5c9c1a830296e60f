/*
 * Holds the fixed choices for a generated video: frame shapes, waveform styles and colour themes.
 * One table per enum pairs each value with its label, and the case list, the label and the lookup
 * by label are all read from that table, so they can't disagree. The lists are built on first use
 * and then stay unchanged for the life of the program.
 */
#include "captions/RenderJob.h"

#include <utility>

namespace kestrova::captions {
namespace {

// Row order is the order allAspects() returns. A new enum value needs a row here, or it is missing
// from the list and its label is empty. Changing a label also changes what aspectNamed() accepts.
const std::pair<VideoAspect, const char*> kAspects[] = {
    {VideoAspect::Vertical, "9:16 (Reels, Shorts, TikTok)"},
    {VideoAspect::Square, "1:1 (Feed)"},
    {VideoAspect::Wide, "16:9 (YouTube)"},
};
const std::pair<WaveStyle, const char*> kWaveStyles[] = {
    {WaveStyle::Bars, "Bars"},
    {WaveStyle::Line, "Wave line"},
    {WaveStyle::Circle, "Circle around the cover"},
};

template <typename T, size_t N>
std::vector<T> renderCasesOf(const std::pair<T, const char*> (&table)[N]) {
    std::vector<T> cases;
    for (const auto& [value, label] : table) {
        cases.push_back(value);
    }
    return cases;
}

// An empty string means the value has no row.
template <typename T, size_t N>
std::string labelOf(const std::pair<T, const char*> (&table)[N], T value) {
    for (const auto& [candidate, label] : table) {
        if (candidate == value) {
            return label;
        }
    }
    return {};
}

// Compares the full text, case included: "Bars" is found, "bars" is not.
template <typename T, size_t N>
std::optional<T> lookupRenderCase(const std::pair<T, const char*> (&table)[N],
                                  std::string_view raw) {
    for (const auto& [value, label] : table) {
        if (raw == label) {
            return value;
        }
    }
    return std::nullopt;
}

QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b));
}

} // namespace

const std::vector<VideoAspect>& allAspects() {
    static const std::vector<VideoAspect> cases = renderCasesOf(kAspects);
    return cases;
}
const std::vector<WaveStyle>& allWaveStyles() {
    static const std::vector<WaveStyle> cases = renderCasesOf(kWaveStyles);
    return cases;
}
std::string rawValue(VideoAspect aspect) {
    return labelOf(kAspects, aspect);
}
std::string rawValue(WaveStyle style) {
    return labelOf(kWaveStyles, style);
}
std::optional<VideoAspect> aspectNamed(std::string_view raw) {
    return lookupRenderCase(kAspects, raw);
}
std::optional<WaveStyle> waveStyleNamed(std::string_view raw) {
    return lookupRenderCase(kWaveStyles, raw);
}

// The shorter side is 1080 in each shape. The return after the switch covers a value outside the
// enum's cases.
QSizeF frameSize(VideoAspect aspect) {
    switch (aspect) {
    case VideoAspect::Vertical:
        return {1080, 1920};
    case VideoAspect::Square:
        return {1080, 1080};
    case VideoAspect::Wide:
        return {1920, 1080};
    }
    return {1080, 1920};
}

// Colours are given as fractions from 0 to 1. The returned reference stays valid, so callers may
// keep it.
const std::vector<VideoTheme>& VideoTheme::all() {
    static const std::vector<VideoTheme> themes{
        {"Sunset", {rgb(1.0, 0.45, 0.38), rgb(0.55, 0.25, 0.75)}, Qt::white},
        {"Ocean", {rgb(0.05, 0.45, 0.75), rgb(0.05, 0.12, 0.35)}, rgb(0.45, 0.95, 1.0)},
        {"Midnight", {rgb(0.08, 0.08, 0.14), rgb(0.22, 0.12, 0.38)}, rgb(1.0, 0.85, 0.2)},
        {"Forest", {rgb(0.1, 0.42, 0.3), rgb(0.04, 0.16, 0.14)}, rgb(0.75, 1.0, 0.55)},
        {"Candy", {rgb(1.0, 0.55, 0.75), rgb(0.45, 0.6, 1.0)}, Qt::white},
        {"Mono", {rgb(0.13, 0.13, 0.13), rgb(0.02, 0.02, 0.02)}, rgb(1.0, 0.3, 0.35)},
    };
    return themes;
}

} // namespace kestrova::captions
