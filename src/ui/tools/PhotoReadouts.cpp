#include "PhotoReadouts.h"

#include "core/Format.h"

#include <cmath>

namespace kestrova::ui {

QString qualityReadout(double quality) {
    return QString::number(static_cast<int>(std::trunc(quality * 100))) + QLatin1Char('%');
}

std::optional<SizeLine> sizeLine(int64_t before, int64_t after) {
    if (before <= 0) {
        return std::nullopt;
    }
    SizeLine line;
    line.sizes = QString::fromStdString(Format::bytes(before) + " → " + Format::bytes(after));
    const double ratio = static_cast<double>(after) / static_cast<double>(before);
    const auto percent = static_cast<int64_t>(std::trunc((1 - ratio) * 100));
    if (percent >= 1) {
        line.badge =
            SizeBadge{QString::number(percent) + QStringLiteral("% smaller"), SizeTone::smaller};
    } else if (percent <= -1) {
        line.badge =
            SizeBadge{QString::number(-percent) + QStringLiteral("% bigger"), SizeTone::bigger};
    } else if (after == before) {
        line.badge = SizeBadge{QStringLiteral("Already as small as it gets"), SizeTone::same};
    }
    return line;
}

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

} // namespace kestrova::ui
