#pragma once
// Building an OpenCV network straight from a serialised ONNX model. Private to src/photo.

#include <opencv2/dnn.hpp>

#include <string_view>

namespace kestrova::photo {

// The network of `model` as OpenCV's ONNX importer builds it, layer for layer, when the
// model holds only the layers of a convolutional segmenter: Conv, Relu, MaxPool, Concat,
// Add, Sigmoid and Resize to constant sizes (given outright or as the input's own batch
// and channels followed by a constant height and width). The importer copies every weight
// three times over, here once. An empty network when the model holds anything else or is
// malformed.
cv::dnn::Net networkOf(std::string_view model);

} // namespace kestrova::photo
