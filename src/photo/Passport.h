#pragma once
// Passport and ID photos: the table of official photo sizes (PassportSpec) and the composer
// that places a prepared portrait on a photo of one size and lays copies out on a 6 × 4 in
// print sheet.

#include "ImageEngine.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct PassportSpec {
    std::string id;
    std::string name;
    double widthMM = 0;
    double heightMM = 0;
    double headRatio = 0.7; // share of the photo height from chin to crown
    std::optional<int> pixelWidth;
    std::optional<int> pixelHeight;
    std::optional<int> maxKB; // the form's limit, 1 KB = 1000 bytes

    static constexpr int dpi = 300;

    bool operator==(const PassportSpec&) const = default;

    // The 12 specs in picker order.
    static const std::vector<PassportSpec>& all();
    static std::optional<PassportSpec> byId(const std::string& id);
    static PassportSpec custom(double widthMM, double heightMM);
    static PassportSpec customPixels(int width, int height);

    bool isPixels() const { return pixelWidth.has_value(); }
    // Pixels as given, else millimetres at 300 dpi rounded halves away from zero.
    QSizeF pixelSize() const;
    // "200 × 230 px", "2 × 2 in" or "35 × 45 mm" (fractions dropped).
    std::string sizeLabel() const;
};

namespace PassportMaker {

struct Prepared {
    QImage cutout; // the person on transparency, at the loaded photo's size
    // The widest face in pixels of `cutout`, y upwards from the bottom edge, as the box the
    // head model expects (chin 0.05 box heights below it, crown 1.5 above the chin).
    QRectF face;
};

// Loads (longest side 3000), finds the widest face, then cuts the person out. The face box
// is then fitted to the head the cut-out shows: its top (hair, or what covers it) is the
// crown, unless the cut-out reaches the photo's top edge there. Blocking and slow: run it
// off the interface thread, once per photo. Passes the engine's errors on.
Prepared prepare(const std::filesystem::path& file,
                 const FaceDetector& detector = FaceDetector::standard(),
                 const Segmenter& segmenter = Segmenter::standard());

// Where the cut-out is drawn on the photo, in photo pixels with y upwards: the face centred
// across, the crown (0.09 + shift) × H below the top, the head zoom × headRatio × H tall.
QRectF placement(const Prepared& prepared, const PassportSpec& spec, double zoom, double shift);

// The photo at exactly the PassportSpec's pixel size over `background`; none when the canvas is out
// of bounds or cannot be made.
std::optional<QImage> render(const Prepared& prepared, const PassportSpec& spec,
                             const QColor& background, double zoom = 1, double shift = 0);

struct SheetLayout {
    int columns = 1;
    int rows = 1;
    QPointF origin; // lower-left corner of the first copy, y upwards from the bottom
};
inline constexpr int kSheetWidth = 1800;
inline constexpr int kSheetHeight = 1200;
inline constexpr int kSheetGap = 24;
SheetLayout sheetLayout(QSizeF photo);

// Copies of the photo on a white 1800 × 1200 sheet with grey cut lines; none when the
// canvas cannot be made.
std::optional<QImage> sheet(const QImage& photo);

} // namespace PassportMaker
} // namespace kestrova
