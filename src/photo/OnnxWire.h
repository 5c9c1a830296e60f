#pragma once
// Reading the protocol buffer wire format of ONNX models in place, without copying them.
// Private to src/photo.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::photo {

// Field numbers of the ONNX protocol buffer messages read here.
constexpr uint32_t kModelGraph = 7;
constexpr uint32_t kGraphNode = 1;
constexpr uint32_t kGraphInitializer = 5;
constexpr uint32_t kGraphInput = 11;
constexpr uint32_t kNodeInput = 1;
constexpr uint32_t kNodeOutput = 2;
constexpr uint32_t kNodeOpType = 4;
constexpr uint32_t kNodeAttribute = 5;
constexpr uint32_t kAttributeTensor = 5;
constexpr uint32_t kTensorDataType = 2;
constexpr uint32_t kTensorName = 8;
constexpr uint32_t kTensorRawData = 9;
constexpr uint32_t kValueInfoType = 2;
constexpr uint32_t kTypeTensor = 1;
constexpr uint32_t kTensorTypeShape = 2;
constexpr uint32_t kShapeDim = 1;
constexpr uint32_t kDimValue = 1;
constexpr uint64_t kInt64 = 7;
constexpr uint32_t kGraphOutput = 12;
constexpr uint32_t kValueInfoName = 1;
constexpr uint32_t kAttributeName = 1;
constexpr uint32_t kAttributeInt = 3;
constexpr uint32_t kAttributeString = 4;
constexpr uint32_t kAttributeInts = 8;
constexpr uint32_t kTensorDims = 1;
constexpr uint64_t kFloat = 1;

// One field of a message: a varint's value and where its encoding starts, or the bytes of
// a length-delimited field.
struct Field {
    uint32_t number = 0;
    uint64_t value = 0;
    size_t valueAt = 0;
    size_t valueLength = 0;
    std::string_view bytes;
    bool delimited = false;
};

inline bool readVarint(std::string_view data, size_t& at, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && at < data.size(); shift += 7) {
        const auto byte = static_cast<uint8_t>(data[at++]);
        value |= uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

// Calls `visit` for each field of the message `data`; false when it is malformed.
inline bool eachField(std::string_view data, const std::function<void(const Field&)>& visit) {
    size_t at = 0;
    while (at < data.size()) {
        uint64_t key = 0;
        if (!readVarint(data, at, key)) {
            return false;
        }
        Field field;
        field.number = uint32_t(key >> 3);
        switch (key & 7) {
        case 0:
            field.valueAt = at;
            if (!readVarint(data, at, field.value)) {
                return false;
            }
            field.valueLength = at - field.valueAt;
            break;
        case 1:
            at += 8;
            break;
        case 5:
            at += 4;
            break;
        case 2: {
            uint64_t length = 0;
            if (!readVarint(data, at, length) || length > data.size() - at) {
                return false;
            }
            field.bytes = data.substr(at, size_t(length));
            field.delimited = true;
            at += size_t(length);
            break;
        }
        default:
            return false;
        }
        if (at > data.size()) {
            return false;
        }
        visit(field);
    }
    return true;
}

// The wire encoding of an unsigned integer.
inline std::string encodeVarint(uint64_t value) {
    std::string bytes;
    do {
        const auto low = uint8_t(value & 0x7F);
        value >>= 7;
        bytes += char(value ? low | 0x80 : low);
    } while (value);
    return bytes;
}

// A node of a graph. Its texts are copies; its tensor and attributes point into the model.
struct Node {
    std::string op;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::optional<std::string_view> tensor; // a Constant's value
    std::vector<std::string_view> attributes;
};

// The nodes, constants (by name), inputs and outputs of a graph.
struct Graph {
    std::vector<Node> nodes;
    std::map<std::string, std::string_view> constants; // name → tensor
    std::vector<std::string_view> inputs;              // value infos
    std::vector<std::string_view> outputs;             // value infos
    std::map<std::string, const Node*> producers;      // output name → node
};

// The graph message of a model; empty when there is none or the model is malformed.
std::string_view graphOf(std::string_view model);

// False when the graph is malformed or has no input. `graph` must not be copied after.
bool readGraph(std::string_view message, Graph& graph);

// The raw 64-bit integers of a constant tensor; none in any other form.
std::optional<std::string_view> int64Values(std::string_view tensor);

} // namespace kestrova::photo
