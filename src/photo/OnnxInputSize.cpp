#include "OnnxInputSize.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace kestrova::photo {

namespace {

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

bool readVarint(std::string_view data, size_t& at, uint64_t& value) {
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
bool eachField(std::string_view data, const std::function<void(const Field&)>& visit) {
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

std::string encodeVarint(uint64_t value) {
    std::string bytes;
    do {
        const auto low = uint8_t(value & 0x7F);
        value >>= 7;
        bytes += char(value ? low | 0x80 : low);
    } while (value);
    return bytes;
}

struct Node {
    std::string op;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::optional<std::string_view> tensor; // a Constant's value
};

// The raw 64-bit integers of a constant tensor; none in any other form.
std::optional<std::string_view> int64Values(std::string_view tensor) {
    uint64_t type = 0;
    std::optional<std::string_view> raw;
    eachField(tensor, [&](const Field& f) {
        if (f.number == kTensorDataType && !f.delimited) {
            type = f.value;
        } else if (f.number == kTensorRawData && f.delimited) {
            raw = f.bytes;
        }
    });
    if (type != kInt64 || !raw || raw->size() % 8 != 0) {
        return std::nullopt;
    }
    return raw;
}

// The nodes, constants (by name) and inputs of a graph.
struct Graph {
    std::vector<Node> nodes;
    std::map<std::string, std::string_view> constants; // name → tensor
    std::vector<std::string_view> inputs;
    std::map<std::string, const Node*> producers; // output name → node
};

Node readNode(std::string_view message) {
    Node node;
    eachField(message, [&](const Field& n) {
        if (n.number == kNodeInput) {
            node.inputs.emplace_back(n.bytes);
        } else if (n.number == kNodeOutput) {
            node.outputs.emplace_back(n.bytes);
        } else if (n.number == kNodeOpType) {
            node.op = n.bytes;
        } else if (n.number == kNodeAttribute) {
            eachField(n.bytes, [&](const Field& a) {
                if (a.number == kAttributeTensor && a.delimited) {
                    node.tensor = a.bytes;
                }
            });
        }
    });
    return node;
}

// False when the graph is malformed or has no input.
bool readGraph(std::string_view message, Graph& graph) {
    const bool wellFormed = eachField(message, [&](const Field& f) {
        if (!f.delimited) {
            return;
        }
        if (f.number == kGraphNode) {
            Node node = readNode(f.bytes);
            if (node.op == "Constant" && node.tensor && !node.outputs.empty()) {
                graph.constants[node.outputs.front()] = *node.tensor;
            }
            graph.nodes.push_back(std::move(node));
        } else if (f.number == kGraphInitializer) {
            std::string name;
            eachField(f.bytes, [&](const Field& t) {
                if (t.number == kTensorName) {
                    name = t.bytes;
                }
            });
            graph.constants[name] = f.bytes;
        } else if (f.number == kGraphInput) {
            graph.inputs.push_back(f.bytes);
        }
    });
    if (!wellFormed || graph.inputs.empty()) {
        return false;
    }
    for (const Node& node : graph.nodes) {
        for (const std::string& output : node.outputs) {
            graph.producers[output] = &node;
        }
    }
    return true;
}

// (offset in the model, bytes to write there)
using Edits = std::map<size_t, std::string>;

// Scales the 64-bit integers of `raw` from index `first` on by to / from; false when one
// is negative or does not scale to a whole number.
bool scaleAll(std::string_view raw, size_t first, int from, int to, std::string_view model,
              Edits& edits) {
    for (size_t i = first * 8; i + 8 <= raw.size(); i += 8) {
        int64_t value = 0;
        std::memcpy(&value, raw.data() + i, 8);
        if (value < 0 || value * to % from != 0) {
            return false;
        }
        value = value * to / from;
        std::string out(8, '\0');
        std::memcpy(out.data(), &value, 8);
        edits[size_t(raw.data() + i - model.data())] = out;
    }
    return true;
}

// Scales the constant output sizes of the Resize layers; false when one is held in another
// form. `scaled` names the constants changed.
bool scaleResizeSizes(const Graph& graph, int from, int to, std::string_view model, Edits& edits,
                      std::set<std::string>& scaled) {
    for (const Node& node : graph.nodes) {
        if (node.op != "Resize" || node.inputs.size() < 4 || node.inputs[3].empty()) {
            continue; // no sizes: scale factors work at any input size
        }
        const std::string& sizes = node.inputs[3];
        // Sizes as one constant (N, C, H, W), or as the concatenation of the input's own
        // N, C with a constant H, W.
        std::string constant = sizes;
        size_t first = 2;
        if (!graph.constants.count(sizes)) {
            const auto producer = graph.producers.find(sizes);
            if (producer == graph.producers.end() || producer->second->op != "Concat" ||
                producer->second->inputs.empty()) {
                return false;
            }
            constant = producer->second->inputs.back();
            first = 0;
        }
        if (!scaled.insert(constant).second) {
            continue;
        }
        const auto found = graph.constants.find(constant);
        if (found == graph.constants.end()) {
            return false;
        }
        const auto raw = int64Values(found->second);
        if (!raw || !scaleAll(*raw, first, from, to, model, edits)) {
            return false;
        }
    }
    return true;
}

// Calls `visit` with each dimension message of the declared shape of `input` (a
// ValueInfoProto).
void eachDimension(std::string_view input, const std::function<void(std::string_view)>& visit) {
    eachField(input, [&](const Field& v) {
        if (v.number != kValueInfoType || !v.delimited) {
            return;
        }
        eachField(v.bytes, [&](const Field& t) {
            if (t.number != kTypeTensor || !t.delimited) {
                return;
            }
            eachField(t.bytes, [&](const Field& s) {
                if (s.number != kTensorTypeShape || !s.delimited) {
                    return;
                }
                eachField(s.bytes, [&](const Field& d) {
                    if (d.number == kShapeDim && d.delimited) {
                        visit(d.bytes);
                    }
                });
            });
        });
    });
}

} // namespace

bool rescaleInput(std::string& model, int from, int to) {
    if (from < 1 || to < 1) {
        return false;
    }
    const std::string_view bytes(model);
    std::string_view graphBytes;
    if (!eachField(bytes,
                   [&](const Field& f) {
                       if (f.number == kModelGraph && f.delimited) {
                           graphBytes = f.bytes;
                       }
                   }) ||
        graphBytes.empty()) {
        return false;
    }
    Graph graph;
    if (!readGraph(graphBytes, graph)) {
        return false;
    }
    Edits edits;
    std::set<std::string> scaled;
    if (!scaleResizeSizes(graph, from, to, bytes, edits, scaled)) {
        return false;
    }

    // The declared size of the first input (the picture): N × C × from × from.
    const std::string oldSide = encodeVarint(uint64_t(from));
    const std::string newSide = encodeVarint(uint64_t(to));
    if (oldSide.size() != newSide.size()) {
        return false;
    }
    int sides = 0;
    eachDimension(graph.inputs.front(), [&](std::string_view dimension) {
        eachField(dimension, [&](const Field& value) {
            if (value.number == kDimValue && !value.delimited && value.value == uint64_t(from) &&
                value.valueLength == oldSide.size()) {
                edits[size_t(dimension.data() - bytes.data()) + value.valueAt] = newSide;
                ++sides;
            }
        });
    });
    if (sides != 2 || scaled.empty()) {
        return false;
    }
    for (const auto& [at, replacement] : edits) {
        model.replace(at, replacement.size(), replacement);
    }
    return true;
}

} // namespace kestrova::photo
