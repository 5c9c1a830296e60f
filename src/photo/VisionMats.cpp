/*
 * Copies pixels between QImage and cv::Mat, so neither side's result depends on the other's
 * memory.
 */
#include "VisionMats.h"

#include <cstring>

namespace kestrova::photo {

namespace {
cv::Mat copyOf(const QImage& image, int type) {
    // The view only borrows the converted picture's pixels, so the clone must happen before that
    // temporary goes.
    const cv::Mat view(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    return view.clone();
}
} // namespace

cv::Mat rgbMat(const QImage& picture) {
    return copyOf(picture.convertToFormat(QImage::Format_RGB888), CV_8UC3);
}

cv::Mat grayMat(const QImage& picture) {
    return copyOf(picture.convertToFormat(QImage::Format_Grayscale8), CV_8UC1);
}

QImage grayImage(const cv::Mat& mask) {
    QImage image(mask.cols, mask.rows, QImage::Format_Grayscale8);
    // Rows are copied singly because QImage pads lines to four bytes: width 5 takes 8.
    for (int y = 0; y < mask.rows; ++y) {
        std::memcpy(image.scanLine(y), mask.ptr<uchar>(y), size_t(mask.cols));
    }
    return image;
}

} // namespace kestrova::photo
