#pragma once
// QImage ↔ cv::Mat for the vision code. Private to src/photo.

#include <QImage>

#include <opencv2/core.hpp>

namespace kestrova::photo {

// Owned copies: 8-bit RGB (3 channels) and 8-bit grey of a picture (alpha ignored).
cv::Mat rgbMat(const QImage& picture);
cv::Mat grayMat(const QImage& picture);
// An 8-bit single-channel mat as a Format_Grayscale8 image (deep copy).
QImage grayImage(const cv::Mat& mask);

} // namespace kestrova::photo
