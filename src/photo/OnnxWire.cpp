/*
 * Collects the nodes, constants, inputs and outputs of an ONNX model's graph. graphOf cuts the
 * graph message out of the model, readGraph fills a Graph from it with the help of readNode, and
 * int64Values then opens integer constants. Tensors, attributes and value infos stay views into
 * the model's bytes, so those must outlive the Graph.
 */
#include "OnnxWire.h"

namespace kestrova::photo {

namespace {

Node readNode(std::string_view message) {
    Node node;
    eachField(message, [&](const Field& n) {
        if (n.number == kNodeInput) {
            node.inputs.emplace_back(n.bytes);
        } else if (n.number == kNodeOutput) {
            node.outputs.emplace_back(n.bytes);
        } else if (n.number == kNodeOpType) {
            node.op = n.bytes;
        } else if (n.number == kNodeAttribute && n.delimited) {
            node.attributes.push_back(n.bytes);
            eachField(n.bytes, [&](const Field& a) {
                if (a.number == kAttributeTensor && a.delimited) {
                    node.tensor = a.bytes;
                }
            });
        }
    });
    return node;
}

} // namespace

std::string_view graphOf(std::string_view model) {
    std::string_view graph;
    // A break after the graph field still discards the graph: a caller gets it only from a model
    // whose fields read through to the end.
    if (!eachField(model, [&](const Field& f) {
            if (f.number == kModelGraph && f.delimited) {
                graph = f.bytes;
            }
        })) {
        return {};
    }
    return graph;
}

bool readGraph(std::string_view message, Graph& graph) {
    const bool wellFormed = eachField(message, [&](const Field& f) {
        if (!f.delimited) {
            return;
        }
        if (f.number == kGraphNode) {
            Node node = readNode(f.bytes);
            // Filed under its output name, a Constant's value is looked up the same way as an
            // initializer's.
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
        } else if (f.number == kGraphOutput) {
            graph.outputs.push_back(f.bytes);
        }
    });
    if (!wellFormed || graph.inputs.empty()) {
        return false;
    }
    // Pointers are taken only once the vector is complete, since a later push_back could move the
    // nodes and leave them dangling. A copied Graph would still point at the first one's nodes.
    for (const Node& node : graph.nodes) {
        for (const std::string& output : node.outputs) {
            graph.producers[output] = &node;
        }
    }
    return true;
}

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
    // A missing type stays 0 and is refused. Sixteen raw bytes hold two integers; twelve are
    // refused.
    if (type != kInt64 || !raw || raw->size() % 8 != 0) {
        return std::nullopt;
    }
    return raw;
}

} // namespace kestrova::photo
