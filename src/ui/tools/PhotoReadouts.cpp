/*
 * Computes display values for the photo pages from plain numbers and sizes, keeping no state.
 */
#include "PhotoReadouts.h"

#include <cmath>

namespace kestrova::ui::tools {

QString qualityReadout(double quality) {
    return QString::number(static_cast<int>(std::trunc(quality * 100))) + QLatin1Char('%');
}

// A size of 25 x 15 gives cells at (0, 0), (20, 0) and (10, 10). An empty size gives none.
std::vector<QRect> checkerboardCells(QSize size) {
    std::vector<QRect> cells;
    for (int y = 0; y < size.height(); y += kCheckerCell) {
        for (int x = 0; x < size.width(); x += kCheckerCell) {
            if ((x / kCheckerCell + y / kCheckerCell) % 2 == 0) {
                cells.emplace_back(x, y, kCheckerCell, kCheckerCell);
            }
        }
    }
    return cells;
}

} // namespace kestrova::ui::tools
