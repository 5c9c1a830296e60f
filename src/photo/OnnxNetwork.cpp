/*
 * Turns a serialised ONNX model into an OpenCV network, node by node, and refuses the whole model
 * as soon as one node falls outside the operators and forms handled here. networkOf parses the
 * bytes into a Graph and gives it to a Builder, which walks the nodes in stored order, decodes
 * their attributes and constants into layer parameters, and wires each new layer to outputs
 * registered earlier. Shape arithmetic never becomes a layer: it is traced backwards from the
 * Resize that needs it. Parsed pieces are views into the model, whose bytes must stay put until
 * networkOf returns.
 */
#include "OnnxNetwork.h"

#include "OnnxWire.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::photo {

namespace {

// TensorProto fields that hold data in a form other than raw bytes, or elsewhere.
constexpr uint32_t kTensorOtherData[] = {4, 5, 6, 7, 10, 11, 13, 14};

// The integers of a repeated field, packed or not.
bool appendIntegers(const Field& field, std::vector<int64_t>& to) {
    if (!field.delimited) {
        to.push_back(int64_t(field.value));
        return true;
    }
    // A packed field is a run of varints without separators: the bytes 03 80 02 give 3 and then
    // 256. A broken varint stops the run, leaving the earlier values in the list, so callers must
    // drop it on false.
    for (size_t at = 0; at < field.bytes.size();) {
        uint64_t value = 0;
        if (!readVarint(field.bytes, at, value)) {
            return false;
        }
        to.push_back(int64_t(value));
    }
    return true;
}

// One decoded TensorProto. The raw bytes are a view into the model, not a copy, and the type stays
// 0 when the message names none.
struct Tensor {
    std::vector<int64_t> dims;
    uint64_t type = 0;
    std::string_view raw;
};

std::optional<Tensor> readTensor(std::string_view message) {
    Tensor tensor;
    bool usable = true;
    const bool wellFormed = eachField(message, [&](const Field& f) {
        // The append comes first in the expression so that it runs even after an earlier failure,
        // while usable, once false, stays false. The dimensions may arrive in several fields,
        // hence appending.
        if (f.number == kTensorDims) {
            usable = appendIntegers(f, tensor.dims) && usable;
        } else if (f.number == kTensorDataType && !f.delimited) {
            tensor.type = f.value;
        } else if (f.number == kTensorRawData && f.delimited) {
            tensor.raw = f.bytes;
        } else {
            // A tensor that keeps its values in a typed list or outside the model would look empty
            // through its raw bytes, so its presence makes the tensor unusable.
            for (uint32_t other : kTensorOtherData) {
                usable = usable && f.number != other;
            }
        }
    });
    if (!wellFormed || !usable) {
        return std::nullopt;
    }
    return tensor;
}

// A float tensor, copied out of the model.
std::optional<cv::Mat> floatsOf(std::string_view message) {
    const auto tensor = readTensor(message);
    if (!tensor || tensor->type != kFloat) {
        return std::nullopt;
    }
    std::vector<int> sizes;
    size_t count = 1;
    for (int64_t dim : tensor->dims) {
        // Dividing the available float count by the product so far keeps that product from
        // overflowing. With 24 bytes and dimensions 2 × 3, the limits are 6 and then 3, so both
        // pass; 2 × 4 is refused at the 4. Since each dimension is at least 1, the divisor is
        // never zero.
        if (dim < 1 || dim > std::numeric_limits<int>::max() ||
            size_t(dim) > tensor->raw.size() / sizeof(float) / count) {
            return std::nullopt;
        }
        sizes.push_back(int(dim));
        count *= size_t(dim);
    }
    // The loop only rules out too few bytes; this also rules out leftover ones. A tensor without
    // dimensions is refused too.
    if (sizes.empty() || tensor->raw.size() != count * sizeof(float)) {
        return std::nullopt;
    }
    cv::Mat values(sizes, CV_32F);
    // Copying lets the layer outlive the model's bytes, and memcpy works even where the floats are
    // not aligned in the message.
    std::memcpy(values.data, tensor->raw.data(), tensor->raw.size());
    return values;
}

// The values of a constant tensor of 64-bit integers.
std::optional<std::vector<int64_t>> integersOf(const Graph& graph, const std::string& name) {
    const auto constant = graph.constants.find(name);
    if (constant == graph.constants.end()) {
        return std::nullopt;
    }
    const auto raw = int64Values(constant->second);
    if (!raw) {
        return std::nullopt;
    }
    std::vector<int64_t> values(raw->size() / 8);
    std::memcpy(values.data(), raw->data(), raw->size());
    return values;
}

// A node's attributes, sorted by kind and keyed by their ONNX names. Kinds other than integer,
// text and integer list are not recorded.
struct Attributes {
    std::map<std::string, int64_t> integers;
    std::map<std::string, std::vector<int64_t>> lists;
    std::map<std::string, std::string> texts;
};

std::optional<Attributes> attributesOf(const Node& node) {
    Attributes attributes;
    for (std::string_view message : node.attributes) {
        std::string name;
        std::optional<int64_t> integer;
        std::optional<std::string> text;
        std::vector<int64_t> list;
        bool usable = true;
        const bool wellFormed = eachField(message, [&](const Field& f) {
            if (f.number == kAttributeName && f.delimited) {
                name = f.bytes;
            } else if (f.number == kAttributeInt && !f.delimited) {
                integer = int64_t(f.value);
            } else if (f.number == kAttributeString && f.delimited) {
                text = std::string(f.bytes);
            } else if (f.number == kAttributeInts) {
                usable = appendIntegers(f, list) && usable;
            }
        });
        if (!wellFormed || !usable) {
            return std::nullopt;
        }
        // The value's kind is told by which field was present, with an integer taking precedence
        // over text and text over a list. An empty list is left out, so it looks like a missing
        // attribute to later lookups.
        if (integer) {
            attributes.integers[name] = *integer;
        } else if (text) {
            attributes.texts[name] = *text;
        } else if (!list.empty()) {
            attributes.lists[name] = std::move(list);
        }
    }
    return attributes;
}

// Copies the integer lists OpenCV's convolution and pooling layers read, under their names.
bool setWindow(const Attributes& attributes, cv::dnn::LayerParams& params) {
    static const std::pair<const char*, const char*> kNames[] = {{"kernel_shape", "kernel_size"},
                                                                 {"strides", "stride"},
                                                                 {"pads", "pad"},
                                                                 {"dilations", "dilation"}};
    for (const auto& [onnx, opencv] : kNames) {
        const auto list = attributes.lists.find(onnx);
        // An absent list is not an error: the parameter stays unset and the OpenCV layer applies
        // its own default.
        if (list == attributes.lists.end()) {
            continue;
        }
        std::vector<int> values;
        for (int64_t value : list->second) {
            if (value < 0 || value > std::numeric_limits<int>::max()) {
                return false;
            }
            values.push_back(int(value));
        }
        params.set(opencv, cv::dnn::DictValue::arrayInt(values.data(), int(values.size())));
    }
    // Automatic padding would need the input size to work out, so only explicit pads, or no
    // auto_pad at all, are accepted.
    const auto padding = attributes.texts.find("auto_pad");
    return padding == attributes.texts.end() || padding->second == "NOTSET";
}

// The height and width a Resize asks for: a constant N, C, H, W, or the input's own N, C
// (a slice of its shape) followed by a constant H, W.
std::optional<std::pair<int, int>> resizeTarget(const Graph& graph, const std::string& sizes) {
    std::optional<std::vector<int64_t>> values = integersOf(graph, sizes);
    if (!values) {
        const auto concat = graph.producers.find(sizes);
        if (concat == graph.producers.end() || concat->second->op != "Concat" ||
            concat->second->inputs.size() != 2) {
            return std::nullopt;
        }
        // Slice(shape, starts [0], ends [2], axes [0], steps [1]), the last two optional.
        const auto slice = graph.producers.find(concat->second->inputs[0]);
        if (slice == graph.producers.end() || slice->second->op != "Slice") {
            return std::nullopt;
        }
        const std::vector<std::string>& part = slice->second->inputs;
        const std::vector<int64_t> expected[] = {{0}, {2}, {0}, {1}};
        if (part.size() < 3 || part.size() > 5) {
            return std::nullopt;
        }
        for (size_t i = 1; i < part.size(); ++i) {
            // integersOf gives none for anything that is not a readable constant, and none differs
            // from every expected list, so a computed start or end is refused like a wrong one.
            if (integersOf(graph, part[i]) != expected[i - 1]) {
                return std::nullopt;
            }
        }
        const auto shape = graph.producers.find(part[0]);
        if (shape == graph.producers.end() || shape->second->op != "Shape") {
            return std::nullopt;
        }
        values = integersOf(graph, concat->second->inputs[1]);
        if (!values || values->size() != 2) {
            return std::nullopt;
        }
        // Two zeros stand in for N and C so that both forms are read at the same positions: a
        // constant 20, 40 becomes 0, 0, 20, 40, giving height 20 and width 40. The zeros
        // themselves are never used.
        values->insert(values->begin(), 2, 0);
    }
    if (values->size() != 4) {
        return std::nullopt;
    }
    const int64_t height = (*values)[2];
    const int64_t width = (*values)[3];
    // The shift binds tighter than the comparison, so the limit is 65536, inclusive. It also keeps
    // the conversion to int below from losing anything.
    if (height < 1 || width < 1 || height > 1 << 16 || width > 1 << 16) {
        return std::nullopt;
    }
    return std::pair{int(height), int(width)};
}

// Builds one network from one Graph, which it holds by reference and which must outlive it.
// m_outputs is the link between nodes: a name is found there only if it is the picture input or
// the output of a layer already added. After a failed build the network is incomplete and must be
// dropped.
class Builder {
public:
    explicit Builder(const Graph& graph) : m_graph(graph) {}

    bool build() {
        std::vector<cv::String> inputs;
        for (std::string_view info : m_graph.inputs) {
            const std::string name = nameOf(info);
            // Models may list their weights among the graph inputs as well; those have constant
            // values and are not fed at run time. What remains must be exactly one input.
            if (!m_graph.constants.count(name)) {
                inputs.push_back(name);
                // Layer 0 is OpenCV's own input layer, so a graph input is addressed as one of its
                // outputs.
                m_outputs[name] = {0, int(inputs.size() - 1)};
            }
        }
        if (inputs.size() != 1 || m_graph.outputs.size() != 1) {
            return false;
        }
        m_net.setInputsNames(inputs);
        for (const Node& node : m_graph.nodes) {
            if (!add(node)) {
                return false;
            }
        }
        // forward() without a name gives the last layer's output.
        const auto output = m_outputs.find(nameOf(m_graph.outputs.front()));
        return output != m_outputs.end() && output->second.first == m_lastLayer;
    }

    cv::dnn::Net net() const { return m_net; }

private:
    static std::string nameOf(std::string_view valueInfo) {
        std::string name;
        eachField(valueInfo, [&](const Field& f) {
            if (f.number == kValueInfoName && f.delimited) {
                name = f.bytes;
            }
        });
        return name;
    }

    bool add(const Node& node) {
        if (node.outputs.size() != 1) {
            return false;
        }
        const auto attributes = attributesOf(node);
        if (!attributes) {
            return false;
        }
        const std::string& op = node.op;
        // Shape arithmetic only feeds the sizes of Resize layers, read there.
        if (op == "Constant" || op == "Shape" || op == "Slice") {
            return true;
        }
        cv::dnn::LayerParams params;
        std::vector<std::string> inputs = node.inputs;
        if (op == "Conv") {
            if (inputs.size() < 2 || inputs.size() > 3 || !setWindow(*attributes, params)) {
                return false;
            }
            // Blob order matters: weights first, then the optional bias. Both must be float
            // constants, as computed weights cannot be stored in the layer.
            for (size_t i = 1; i < inputs.size(); ++i) {
                const auto constant = m_graph.constants.find(inputs[i]);
                const auto weights =
                    constant == m_graph.constants.end() ? std::nullopt : floatsOf(constant->second);
                if (!weights) {
                    return false;
                }
                params.blobs.push_back(*weights);
            }
            if (params.blobs[0].dims != 4) {
                return false;
            }
            // ONNX stores convolution weights as outputs × inputs per group × height × width, so
            // 64 × 3 × 7 × 7 gives 64 outputs.
            params.set("num_output", params.blobs[0].size[0]);
            const auto group = attributes->integers.find("group");
            params.set("group", group == attributes->integers.end() ? 1 : int(group->second));
            // Weights and bias now live in the blobs; leaving their names in the list would make
            // addLayer look for layers that produce them.
            inputs.resize(1);
            return addLayer(node, "Convolution", params, inputs);
        }
        if (op == "MaxPool") {
            // Only undilated pooling is translated: the list must equal one of the same length
            // filled with ones, so 1, 1 passes and 2, 2 does not.
            const auto dilations = attributes->lists.find("dilations");
            if ((dilations != attributes->lists.end() &&
                 dilations->second != std::vector<int64_t>(dilations->second.size(), 1)) ||
                !setWindow(*attributes, params)) {
                return false;
            }
            params.set("pool", "MAX");
            const auto ceil = attributes->integers.find("ceil_mode");
            // Set even when the attribute is absent, because OpenCV's pooling rounds the output
            // size up by default while ONNX rounds down. A side of 5 with kernel 2, stride 2 and
            // no padding gives 2 rounded down, but 3 rounded up.
            params.set("ceil_mode", ceil != attributes->integers.end() && ceil->second != 0);
            return addLayer(node, "Pooling", params, inputs);
        }
        if (op == "Concat") {
            const auto axis = attributes->integers.find("axis");
            if (axis == attributes->integers.end()) {
                return false;
            }
            params.set("axis", int(axis->second));
            // A Concat of shape arithmetic is read by the Resize it feeds.
            bool shapes = false;
            // One constant or shape-derived input is enough to treat the whole Concat as shape
            // arithmetic. It then succeeds without a layer, and only resizeTarget can still make
            // use of it.
            for (const std::string& input : inputs) {
                const auto producer = m_graph.producers.find(input);
                shapes = shapes || m_graph.constants.count(input) ||
                         (producer != m_graph.producers.end() &&
                          (producer->second->op == "Slice" || producer->second->op == "Shape"));
            }
            return shapes || addLayer(node, "Concat", params, inputs);
        }
        if (op == "Add" && inputs.size() == 2) {
            // Without an operation parameter, Eltwise sums its inputs. A constant operand is
            // refused in addLayer, since no layer produces it.
            return addLayer(node, "Eltwise", params, inputs);
        }
        if (op == "Relu" || op == "Sigmoid") {
            return addLayer(node, op == "Relu" ? "ReLU" : "Sigmoid", params, inputs);
        }
        if (op == "Resize") {
            // A missing attribute reads as empty text, so a Resize that leaves its mode or
            // coordinate mapping to the ONNX defaults is refused below.
            const auto text = [&](const char* name) {
                const auto found = attributes->texts.find(name);
                return found == attributes->texts.end() ? std::string() : found->second;
            };
            const std::string mapping = text("coordinate_transformation_mode");
            // The second and third inputs, region and scale factors, must be present but unnamed,
            // so that the size in the fourth is the only thing that decides the output.
            if (inputs.size() != 4 || !inputs[1].empty() || !inputs[2].empty() ||
                text("mode") != "linear" ||
                (mapping != "half_pixel" && mapping != "pytorch_half_pixel")) {
                return false;
            }
            const auto target = resizeTarget(m_graph, inputs[3]);
            if (!target) {
                return false;
            }
            params.set("interpolation", "opencv_linear");
            params.set("align_corners", false);
            // Half-pixel mapping samples output position x at (x + 0.5) × input / output − 0.5.
            // Enlarging from 10 to 20, position 0 reads from −0.25 and position 1 from 0.25.
            params.set("half_pixel_centers", true);
            params.set("height", target->first);
            params.set("width", target->second);
            inputs.resize(1);
            return addLayer(node, "Resize", params, inputs);
        }
        // An unknown operator fails the build instead of being skipped, which would give a network
        // that computes something else.
        return false;
    }

    bool addLayer(const Node& node, const std::string& type, cv::dnn::LayerParams& params,
                  const std::vector<std::string>& inputs) {
        std::vector<std::pair<int, int>> sources;
        // Sources are looked up before the network is touched. This also requires nodes to be
        // stored after the ones they depend on, because a name not yet registered ends the build.
        for (const std::string& input : inputs) {
            const auto source = m_outputs.find(input);
            if (source == m_outputs.end()) {
                return false;
            }
            sources.push_back(source->second);
        }
        const std::string& name = node.outputs[0];
        // The output name doubles as the layer name and as the key for later lookups, so a repeat
        // would redirect nodes to the wrong layer.
        if (m_outputs.count(name)) {
            return false;
        }
        params.name = name;
        params.type = type;
        const int id = m_net.addLayer(name, type, params);
        if (id < 0) {
            return false;
        }
        // The position in the list is the input slot of the new layer, which keeps the order of a
        // Concat's parts.
        for (size_t i = 0; i < sources.size(); ++i) {
            m_net.connect(sources[i].first, sources[i].second, id, int(i));
        }
        m_outputs[name] = {id, 0};
        m_lastLayer = id;
        return true;
    }

    const Graph& m_graph;
    cv::dnn::Net m_net;
    std::map<std::string, std::pair<int, int>> m_outputs; // name → layer, output
    // Starts at −1, which matches no registered output, so a graph without layers fails the final
    // check in build().
    int m_lastLayer = -1;
};

} // namespace

// An empty network is the one sign of failure, whether the bytes cannot be parsed, the Builder
// refuses a node or OpenCV throws. The result does not refer to the model's bytes, since floatsOf
// copied the weights.
cv::dnn::Net networkOf(std::string_view model) {
    const std::string_view graphBytes = graphOf(model);
    Graph graph;
    if (graphBytes.empty() || !readGraph(graphBytes, graph)) {
        return {};
    }
    try {
        Builder builder(graph);
        if (builder.build()) {
            return builder.net();
        }
    } catch (const cv::Exception&) {
        // A layer OpenCV refuses: the caller falls back to the importer, which says why.
    }
    return {};
}

} // namespace kestrova::photo
