/*
 * Writes small ONNX models byte by byte, has photo::networkOf build a network from them, and
 * compares its result with that of OpenCV's importer on the same bytes and input, with no
 * tolerance. The helpers nest: number and message write single fields, tensor, node and valueInfo
 * join those into ONNX messages, and Tiny strings these into a whole model. Altered copies of Tiny
 * and broken bytes must give an empty network.
 */
#include "photo/OnnxNetwork.h"
#include "PhotoTestSupport.h"
#include "TestSupport.h"
#include "photo/OnnxWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// A small protocol buffer writer for the ONNX messages these tests make.
using photo::encodeVarint;

// A field starts with a key, its number shifted left by three with the wire type in the low bits;
// type 0 means a varint follows. number(1, 8) gives the bytes 08 08, while field 20 makes the key
// 160, which already takes two bytes.
std::string number(uint32_t field, uint64_t value) {
    return encodeVarint(uint64_t(field) << 3) + encodeVarint(value);
}

// Wire type 2 is a length and then that many bytes, which serves for strings, raw data and nested
// messages alike. An inner message must be finished first, because its length goes in front of it.
std::string message(uint32_t field, std::string_view bytes) {
    return encodeVarint(uint64_t(field) << 3 | 2) + encodeVarint(bytes.size()) + std::string(bytes);
}

template <typename T>
std::string tensor(const std::string& name, const std::vector<int64_t>& dims,
                   const std::vector<T>& values) {
    std::string out;
    for (int64_t dim : dims) {
        out += number(1, uint64_t(dim));
    }
    // ONNX numbers its element types, 1 for float and 7 for int64, so T must be float or int64_t.
    // The raw bytes below go out as they lie in memory, while ONNX wants them little-endian.
    out += number(2, std::is_same_v<T, float> ? 1 : 7);
    out += message(8, name);
    out += message(9, std::string_view(reinterpret_cast<const char*>(values.data()),
                                       values.size() * sizeof(T)));
    return out;
}

std::vector<float> ramp(size_t count, float step) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        // Runs through the whole numbers -6 to 6 in a shuffled order, starting -6, 1, -5, 2, and
        // scales them, so the weights have both signs and are the same in each run.
        values[i] = float(int(i * 7 % 13) - 6) * step;
    }
    return values;
}

std::string ints(const std::string& name, const std::vector<int64_t>& values) {
    std::string out = message(1, name);
    for (int64_t value : values) {
        out += number(8, uint64_t(value));
    }
    return out + number(20, 7);
}

std::string integer(const std::string& name, int64_t value) {
    return message(1, name) + number(3, uint64_t(value)) + number(20, 2);
}

std::string text(const std::string& name, const std::string& value) {
    return message(1, name) + message(4, value) + number(20, 3);
}

// The output name is also the node's name. An empty input name is still written, which is how ONNX
// skips an optional input: the Resize below leaves out two before its sizes.
std::string node(const std::string& op, const std::vector<std::string>& inputs,
                 const std::string& output, const std::vector<std::string>& attributes = {}) {
    std::string out;
    for (const std::string& input : inputs) {
        out += message(1, input);
    }
    out += message(2, output) + message(3, output) + message(4, op);
    for (const std::string& attribute : attributes) {
        out += message(5, attribute);
    }
    return out;
}

std::string constant(const std::string& name, const std::vector<int64_t>& values) {
    const std::string value = message(1, "value") +
                              message(5, tensor(name, {int64_t(values.size())}, values)) +
                              number(20, 4);
    return node("Constant", {}, name, {value});
}

std::string valueInfo(const std::string& name, const std::vector<int64_t>& dims) {
    std::string shape;
    for (int64_t dim : dims) {
        shape += message(1, number(1, uint64_t(dim)));
    }
    return message(1, name) + message(2, message(1, number(1, 1) + message(2, shape)));
}

// The layers of a segmenter on a 9 × 9 input: a padded convolution, a pooling that halves
// the odd size, upsampling back through shape arithmetic, a skip sum, a concatenation and a
// sigmoid. `change` edits the nodes before they are written.
struct Tiny {
    // Pooling 9 with window 2 and step 2 gives 5 when rounded up (4 if rounded down), so c2 has
    // shape 1, 4, 5, 5. The slice from 0 to 2 keeps 1, 4, and joining 9, 9 gives the resize target
    // 1, 4, 9, 9. Now up and r1 can be added, and joining sum and r1 makes the 8 channels w3
    // expects. RefusesWhatItDoesNotKnow replaces nodes by index, so moving one changes its cases.
    std::vector<std::string> nodes = {
        node("Conv", {"input", "w1", "b1"}, "c1",
             {ints("kernel_shape", {3, 3}), ints("pads", {1, 1, 1, 1}), ints("strides", {1, 1}),
              ints("dilations", {1, 1}), integer("group", 1)}),
        node("Relu", {"c1"}, "r1"),
        node("MaxPool", {"r1"}, "p1",
             {integer("ceil_mode", 1), ints("kernel_shape", {2, 2}), ints("pads", {0, 0, 0, 0}),
              ints("strides", {2, 2})}),
        node("Conv", {"p1", "w2"}, "c2", {ints("kernel_shape", {1, 1})}),
        node("Shape", {"c2"}, "shape"),
        constant("zero", {0}),
        constant("two", {2}),
        constant("axis", {0}),
        node("Slice", {"shape", "zero", "two", "axis"}, "batch"),
        constant("side", {9, 9}),
        node("Concat", {"batch", "side"}, "sizes", {integer("axis", 0)}),
        node("Resize", {"c2", "", "", "sizes"}, "up",
             {text("coordinate_transformation_mode", "half_pixel"), text("mode", "linear")}),
        node("Add", {"up", "r1"}, "sum"),
        node("Concat", {"sum", "r1"}, "both", {integer("axis", 1)}),
        node("Conv", {"both", "w3", "b3"}, "c3", {ints("kernel_shape", {1, 1})}),
        node("Sigmoid", {"c3"}, "output"),
    };
    std::vector<std::string> outputs = {"output"};

    std::string model() const {
        std::string graph;
        for (const std::string& n : nodes) {
            graph += message(1, n);
        }
        graph += message(2, "tiny");
        graph += message(5, tensor("w1", {4, 2, 3, 3}, ramp(72, 0.05f)));
        graph += message(5, tensor("b1", {4}, ramp(4, 0.1f)));
        graph += message(5, tensor("w2", {4, 4, 1, 1}, ramp(16, 0.2f)));
        graph += message(5, tensor("w3", {1, 8, 1, 1}, ramp(8, 0.3f)));
        graph += message(5, tensor("b3", {1}, std::vector<float>{0.1f}));
        graph += message(11, valueInfo("input", {1, 2, 9, 9}));
        for (const std::string& output : outputs) {
            graph += message(12, valueInfo(output, {1, 1, 9, 9}));
        }
        return number(1, 8) + message(2, "pytorch") + message(7, graph) +
               message(8, message(1, "") + number(2, 15));
    }
};

cv::Mat output(cv::dnn::Net net, const cv::Mat& input) {
    net.setInput(input);
    // The clone keeps the result apart from the network's own buffers, which a later run may
    // overwrite.
    return net.forward().clone();
}

cv::Mat randomInput(std::vector<int> shape) {
    cv::Mat input(shape, CV_32F);
    cv::RNG random(7);
    random.fill(input, cv::RNG::UNIFORM, -1.0, 1.0);
    return input;
}

// The network built here computes exactly what OpenCV's importer builds from the same bytes,
// odd sizes and shape arithmetic included.
TEST(OnnxNetwork, BuildsWhatOpenCVsImporterBuilds) {
    const std::string model = Tiny().model();
    const cv::Mat input = randomInput({1, 2, 9, 9});
    const cv::dnn::Net ours = photo::networkOf(model);
    ASSERT_FALSE(ours.empty());
    const cv::Mat expected = output(cv::dnn::readNetFromONNX(model.data(), model.size()), input);
    const cv::Mat got = output(ours, input);
    // cv::norm needs equal shapes, so a mismatch stops the test here. The last check rules out two
    // all-zero results that agree without proving anything.
    ASSERT_EQ(got.size, expected.size);
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(expected, cv::NORM_INF), 0.0);
}

// Anything outside the layers it knows gives no network (the caller then uses the importer).
TEST(OnnxNetwork, RefusesWhatItDoesNotKnow) {
    const auto with = [](size_t at, std::string replacement) {
        // Each replacement keeps the output name of the node it displaces, so the rest of the
        // graph still connects and only the swapped node can cause the refusal. at() throws on a
        // bad index.
        Tiny tiny;
        tiny.nodes.at(at) = std::move(replacement);
        return tiny.model();
    };
    Tiny twoOutputs;
    twoOutputs.outputs.push_back("c3");
    // Changing two to 3 makes the slice 1, 4, 5, so five sizes reach the resize instead of four.
    // The hello case is a complete field 7, the graph, with five letters in it. Cutting at 200
    // bytes ends inside the graph, whose stated length then runs past the data.
    const struct {
        const char* what;
        std::string model;
    } cases[] = {
        {"an unknown layer", with(12, node("Mul", {"up", "r1"}, "sum"))},
        {"another resize mode", with(11, node("Resize", {"c2", "", "", "sizes"}, "up",
                                              {text("coordinate_transformation_mode", "half_pixel"),
                                               text("mode", "nearest")}))},
        {"sizes that are not the input's batch and channels", with(6, constant("two", {3}))},
        {"sizes from a layer",
         with(10, node("Concat", {"batch", "c2"}, "sizes", {integer("axis", 0)}))},
        {"an input from nowhere", with(1, node("Relu", {"missing"}, "r1"))},
        {"padding chosen by size",
         with(3, node("Conv", {"p1", "w2"}, "c2", {text("auto_pad", "SAME_UPPER")}))},
        {"two outputs", twoOutputs.model()},
        {"bytes that are no model", std::string("\x3a\x05hello")},
        {"a truncated model", Tiny().model().substr(0, 200)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(photo::networkOf(c.model).empty()) << c.what;
    }
}

// The installed preview network is built here, not by the importer, and gives its masks.
TEST(OnnxNetwork, BuildsTheInstalledPreviewNetwork) {
    const auto preview = test::previewModelPath();
    if (!preview) {
        GTEST_SKIP() << "cut-out model not installed (scripts/install.d/50-cutout-model.sh)";
    }
    const std::string model = test::readFile(*preview);
    const cv::Mat input = randomInput({1, 3, 704, 704});
    const cv::dnn::Net ours = photo::networkOf(model);
    ASSERT_FALSE(ours.empty());
    const cv::Mat expected = output(cv::dnn::readNetFromONNX(model.data(), model.size()), input);
    EXPECT_EQ(cv::norm(output(ours, input), expected, cv::NORM_INF), 0.0);
}

} // namespace
} // namespace kestrova
