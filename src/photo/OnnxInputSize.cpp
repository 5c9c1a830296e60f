#include "OnnxInputSize.h"
#include "OnnxWire.h"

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
    const std::string_view graphBytes = graphOf(bytes);
    if (graphBytes.empty()) {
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
