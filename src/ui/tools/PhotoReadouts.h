#pragma once
// Texts and shapes shared by the photo pages: the quality readout, the size line with its
// badge, and the cells of the transparency checkerboard. Plain values, no widgets.

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova::ui {

inline constexpr double kMinQuality = 0.30;
inline constexpr double kMaxQuality = 1.00;

// "85%": the quality's percentage with its fraction dropped.
QString qualityReadout(double quality);

enum class SizeTone { smaller, bigger, same };

struct SizeBadge {
    QString text;
    SizeTone tone;
    bool operator==(const SizeBadge&) const = default;
};

struct SizeLine {
    QString sizes; // "1 KB → 380 bytes"
    std::optional<SizeBadge> badge;
};

// The line for an output of `after` bytes made from an input of `before` bytes; none when
// the input's size is unknown (0 or less).
std::optional<SizeLine> sizeLine(int64_t before, int64_t after);

inline constexpr int kCheckerCell = 10;
// The filled cells of a checkerboard covering `size`, row by row; the last row and column
// may reach past the edge.
std::vector<QRect> checkerboardCells(QSize size);

} // namespace kestrova::ui
