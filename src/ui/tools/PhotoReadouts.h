#pragma once
// Texts and shapes shared by the photo pages: the quality readout and the cells of the
// transparency checkerboard. Plain values, no widgets.

#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace kestrova::ui::tools {

inline constexpr double kMinQuality = 0.30;
inline constexpr double kMaxQuality = 1.00;

// "85%": the quality's percentage with its fraction dropped.
QString qualityReadout(double quality);

inline constexpr int kCheckerCell = 10;
// The filled cells of a checkerboard covering `size`, row by row; the last row and column
// may reach past the edge.
std::vector<QRect> checkerboardCells(QSize size);

} // namespace kestrova::ui::tools
