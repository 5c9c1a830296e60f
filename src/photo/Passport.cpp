/*
 * Turns a portrait into an ID photo and a print sheet. prepare does the slow work once per
 * picture: it loads, finds the face, cuts the person out and refits the face box to the visible
 * head. render then draws that result for a chosen PassportSpec, with placement giving the scale
 * and position, and can be repeated for other sizes, zooms or backgrounds. sheet tiles a finished
 * photo by sheetLayout. Geometry is kept y-up and flipped just before drawing.
 */
#include "Passport.h"

#include <QPainter>

#include <cmath>

namespace kestrova {

namespace {

// The pixel size stays empty, which is what makes pixelSize convert from millimetres at 300 dpi.
PassportSpec mm(const char* id, const char* name, double w, double h, double ratio,
                std::optional<int> maxKB = std::nullopt) {
    return PassportSpec{id, name, w, h, ratio, std::nullopt, std::nullopt, maxKB};
}

PassportSpec px(const char* id, const char* name, int w, int h, double ratio, int maxKB) {
    return PassportSpec{id, name, 0, 0, ratio, w, h, maxKB};
}

// The head model: the chin 0.05 face heights below the face box, the crown 1.5 face
// heights above the chin.
constexpr double kChinBelowFace = 0.05;
constexpr double kHeadPerFace = 1.5;

// The face box (y up) refitted so that the head model's crown is the top of the cut-out
// above the middle of the face. The chin stays where the box puts it. The box is kept when
// no such top is found below the picture's top edge, within half a head above the model's
// crown.
QRectF fittedToCrown(const QImage& cutout, const QRectF& face) {
    // With y up, face.y() is the lower edge of the box and face.bottom() its upper edge. A box at
    // y 400, 200 tall, puts the chin at 390.
    const double chin = face.y() - kChinBelowFace * face.height();
    const int height = cutout.height();
    // Only the middle half of the face's width is searched, so that shoulders or hair at the sides
    // don't count as the crown.
    const int left = std::max(0, int(face.center().x() - face.width() / 4));
    const int right = std::min(cutout.width() - 1, int(face.center().x() + face.width() / 4));
    // Rows run top-down, so heights are subtracted from the picture's. The search starts two face
    // heights above the chin: in a picture 1000 tall with the chin at 390 and a face of 200, it
    // covers rows 210 to 400.
    const int first = std::max(0, int(height - (chin + (kHeadPerFace + 0.5) * face.height())));
    const int last = std::min(height - 1, int(height - face.bottom()));
    // A face box lying outside the picture leaves no band or no rows to search.
    if (right < left || first > last) {
        return face;
    }
    const QImage alpha = cutout.convertToFormat(QImage::Format_Alpha8);
    for (int row = first; row <= last; ++row) {
        const uchar* line = alpha.constScanLine(row);
        int solid = 0;
        for (int x = left; x <= right; ++x) {
            solid += line[x] >= 128;
        }
        // A quarter of the band: stray hairs and mask noise are not the crown.
        if (solid * 4 >= right - left + 1) {
            if (row == 0) {
                return face; // the head runs out of the picture
            }
            // The chin is fixed and the crown measured, so the face height follows from the model:
            // a crown at row 250 of 1000 is 750 high, and (750 - 390) / 1.5 = 240. The new box
            // starts at 390 + 12 = 402, which leads back to the same chin. The width grows in
            // proportion around the same centre.
            const double crown = height - row;
            const double faceHeight = (crown - chin) / kHeadPerFace;
            const double faceWidth = face.width() * faceHeight / face.height();
            return QRectF(face.center().x() - faceWidth / 2, chin + kChinBelowFace * faceHeight,
                          faceWidth, faceHeight);
        }
    }
    return face;
}

} // namespace

const std::vector<PassportSpec>& PassportSpec::all() {
    static const std::vector<PassportSpec> specs{
        mm("us", "United States (passport & visa)", 50.8, 50.8, 0.59),
        mm("in", "India", 35, 45, 0.7),
        mm("uk", "United Kingdom", 35, 45, 0.7),
        mm("eu", "Schengen / EU", 35, 45, 0.75),
        mm("ca", "Canada", 50, 70, 0.48),
        mm("au", "Australia", 35, 45, 0.75),
        mm("cn", "China", 33, 48, 0.64),
        mm("jp", "Japan", 35, 45, 0.75),
        mm("ae", "UAE", 40, 60, 0.6),
        mm("aadhaar", "India · Aadhaar / PAN", 25, 35, 0.7, 20),
        px("exam200", "Exam forms (200 × 230 px)", 200, 230, 0.7, 50),
        px("exam150", "Exam forms (150 × 200 px)", 150, 200, 0.7, 50),
    };
    return specs;
}

// The ids of custom sizes are not in the table, so "custom" gives nothing here.
std::optional<PassportSpec> PassportSpec::byId(const std::string& id) {
    for (const PassportSpec& spec : all()) {
        if (spec.id == id) {
            return spec;
        }
    }
    return std::nullopt;
}

PassportSpec PassportSpec::custom(double widthMM, double heightMM) {
    return PassportSpec{"custom", "Custom size", widthMM,      heightMM,
                        0.7,      std::nullopt,  std::nullopt, std::nullopt};
}

PassportSpec PassportSpec::customPixels(int width, int height) {
    return PassportSpec{"custom", "Custom size", 0, 0, 0.7, width, height, std::nullopt};
}

QSizeF PassportSpec::pixelSize() const {
    if (pixelWidth && pixelHeight) {
        return QSizeF(*pixelWidth, *pixelHeight);
    }
    // 35 × 45 mm becomes 413 × 531 pixels: 35 / 25.4 × 300 = 413.4 and 45 / 25.4 × 300 = 531.5
    // (531.496, so it rounds down).
    const auto toPixels = [](double millimetres) { return std::round(millimetres / 25.4 * dpi); };
    return QSizeF(toPixels(widthMM), toPixels(heightMM));
}

std::string PassportSpec::sizeLabel() const {
    if (pixelWidth && pixelHeight) {
        return std::to_string(*pixelWidth) + " × " + std::to_string(*pixelHeight) + " px";
    }
    if (widthMM == 50.8 && heightMM == 50.8) {
        return "2 × 2 in";
    }
    // Whole millimetres, fraction dropped (bounded so huge custom sizes cannot overflow).
    const auto whole = [](double value) {
        return std::to_string(static_cast<long long>(std::trunc(std::clamp(value, -1e15, 1e15))));
    };
    return whole(widthMM) + " × " + whole(heightMM) + " mm";
}

namespace PassportMaker {

Prepared prepare(const std::filesystem::path& file, const FaceDetector& detector,
                 const Segmenter& segmenter) {
    const QImage picture = ImageEngine::load(file, 3000);
    const QRectF face = ImageEngine::faceRect(picture, detector);
    // The face, top-down, tells the fall-back segmenter where the person is.
    const QRectF hint(face.x(), picture.height() - face.bottom(), face.width(), face.height());
    QImage cutout = ImageEngine::cutout(picture, false, segmenter, hint);
    // The refit needs the cut-out's transparency, and the face box fits it because both come from
    // the same loaded picture.
    const QRectF head = fittedToCrown(cutout, face);
    return Prepared{std::move(cutout), head};
}

QRectF placement(const Prepared& prepared, const PassportSpec& spec, double zoom, double shift) {
    const QSizeF size = spec.pixelSize();
    const double W = size.width();
    const double H = size.height();
    const QRectF& f = prepared.face;
    // The head is 1.5 face heights, so a face of 240 is a head of 360; at ratio 0.7 on a photo 531
    // high the scale is 371.7 / 360 = 1.03. The face height must not be zero.
    const double s = zoom * spec.headRatio * H / (kHeadPerFace * f.height());
    const double x = 0.5 * W - s * (f.x() + f.width() / 2);
    // The crown lies 1.45 face heights above the box's lower edge, since the chin is 0.05 below
    // it. A larger shift lowers the picture.
    const double y =
        H - (0.09 + shift) * H - s * (f.y() + (kHeadPerFace - kChinBelowFace) * f.height());
    return QRectF(x, y, s * prepared.cutout.width(), s * prepared.cutout.height());
}

std::optional<QImage> render(const Prepared& prepared, const PassportSpec& spec,
                             const QColor& background, double zoom, double shift) {
    const QSizeF size = spec.pixelSize();
    const double w = std::max(1.0, std::round(size.width()));
    const double h = std::max(1.0, std::round(size.height()));
    // The face height is tested before placement divides by it.
    if (!ImageEngine::canvasAllowed(w, h) || prepared.face.height() <= 0) {
        return std::nullopt;
    }
    QImage canvas(int(w), int(h), QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) {
        return std::nullopt;
    }
    // The background shows through the cut-out's transparency and wherever the cut-out doesn't
    // reach.
    canvas.fill(background);
    const QRectF up = placement(prepared, spec, zoom, shift);
    // Placement is y-up; QPainter draws top-down.
    const QRectF target(up.x(), h - up.bottom(), up.width(), up.height());
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, prepared.cutout);
    // Painting must end before the canvas is handed back: the return value is made before the
    // painter's destructor would run.
    painter.end();
    return canvas;
}

SheetLayout sheetLayout(QSizeF photo) {
    const double w = photo.width();
    const double h = photo.height();
    SheetLayout layout;
    // n photos need n widths and n + 1 gaps, hence one gap off the sheet and one added to the
    // photo. For 413 × 531 that is 1776 / 437, so 4 columns, and 1176 / 555, so 2 rows. A photo
    // larger than the sheet still gets one copy.
    layout.columns = std::max(1, int(std::floor((kSheetWidth - kSheetGap) / (w + kSheetGap))));
    layout.rows = std::max(1, int(std::floor((kSheetHeight - kSheetGap) / (h + kSheetGap))));
    // What is left over is split evenly on both sides: 1800 - (3 × 24 + 4 × 413) = 76 gives x 38.
    // It turns negative for a photo wider than the sheet, which stays centred and is clipped.
    layout.origin =
        QPointF((kSheetWidth - ((layout.columns - 1) * kSheetGap + layout.columns * w)) / 2,
                (kSheetHeight - ((layout.rows - 1) * kSheetGap + layout.rows * h)) / 2);
    return layout;
}

std::optional<QImage> sheet(const QImage& photo) {
    if (photo.isNull()) {
        return std::nullopt;
    }
    QImage canvas(kSheetWidth, kSheetHeight, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) {
        return std::nullopt;
    }
    canvas.fill(Qt::white);
    const double w = photo.width();
    const double h = photo.height();
    const SheetLayout layout = sheetLayout(QSizeF(w, h));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(QPen(QColor::fromRgbF(0.75f, 0.75f, 0.75f), 1));
    for (int r = 0; r < layout.rows; ++r) {
        for (int c = 0; c < layout.columns; ++c) {
            const double x = layout.origin.x() + c * (w + kSheetGap);
            const double yUp = layout.origin.y() + r * (h + kSheetGap);
            // Row 0 is the lowest on the sheet; the flip turns its lower-left corner into the
            // top-left one QPainter expects.
            const QRectF copy(x, kSheetHeight - yUp - h, w, h);
            painter.drawImage(copy, photo);
            // Half a pixel outwards, the one-pixel line runs around the photo instead of over its
            // edge.
            painter.drawRect(copy.adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }
    painter.end();
    return canvas;
}

} // namespace PassportMaker
} // namespace kestrova
