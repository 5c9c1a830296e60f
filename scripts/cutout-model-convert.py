#!/usr/bin/python3
"""Turns the half-precision cut-out network into a 32-bit float graph that OpenCV's dnn
module can read: float16 initialisers and constants become float32, every tensor type
that was float16 becomes float, the Cast nodes that only switched between the two are
dropped (their readers take the Cast's input instead), and only the first output (the
full-resolution mask) is kept, with the nodes that fed only the other outputs removed.

Usage: cutout-model-convert.py IN.onnx OUT.onnx
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, numpy_helper

FLOAT16 = TensorProto.FLOAT16
FLOAT = TensorProto.FLOAT


def to_float32(tensor):
    if tensor.data_type != FLOAT16:
        return tensor
    array = numpy_helper.to_array(tensor).astype(np.float32)
    converted = numpy_helper.from_array(array, tensor.name)
    tensor.CopyFrom(converted)
    return tensor


def retype(value_info):
    tensor_type = value_info.type.tensor_type
    if tensor_type.elem_type == FLOAT16:
        tensor_type.elem_type = FLOAT


def main(source, target):
    model = onnx.load(source)
    graph = model.graph

    for tensor in graph.initializer:
        to_float32(tensor)
    for node in graph.node:
        for attribute in node.attribute:
            if attribute.type == onnx.AttributeProto.TENSOR:
                to_float32(attribute.t)
            if node.op_type == "Cast" and attribute.name == "to" and attribute.i == FLOAT16:
                attribute.i = FLOAT
    for value_info in list(graph.input) + list(graph.output) + list(graph.value_info):
        retype(value_info)

    # A Cast between float types is now float -> float: reconnect its readers to its input.
    float_tensors = {v.name for v in list(graph.input) + list(graph.value_info)
                     if v.type.tensor_type.elem_type == FLOAT}
    float_tensors |= {t.name for t in graph.initializer if t.data_type == FLOAT}
    graph_outputs = {o.name for o in graph.output}
    replace = {}
    kept = []
    for node in graph.node:
        to = next((a.i for a in node.attribute if a.name == "to"), None)
        if node.op_type == "Cast" and to == FLOAT and node.input[0] in float_tensors \
                and node.output[0] not in graph_outputs:
            replace[node.output[0]] = node.input[0]
            continue
        kept.append(node)

    def resolve(name):
        while name in replace:
            name = replace[name]
        return name

    for node in kept:
        for i, name in enumerate(node.input):
            node.input[i] = resolve(name)

    # A Cast that produced a graph output keeps the output's name: rename its producer.
    final = []
    for node in kept:
        to = next((a.i for a in node.attribute if a.name == "to"), None)
        if node.op_type == "Cast" and to == FLOAT and node.input[0] in float_tensors:
            source_name = node.input[0]
            producers = [n for n in kept if source_name in n.output]
            readers = [n for n in kept if n is not node and source_name in n.input]
            if len(producers) == 1 and not readers:
                outputs = producers[0].output
                outputs[list(outputs).index(source_name)] = node.output[0]
                continue
        final.append(node)

    # Keep only the first output and the nodes it needs.
    first = graph.output[0]
    del graph.output[1:]
    needed = {first.name}
    live = []
    for node in reversed(final):
        if any(o in needed for o in node.output):
            live.append(node)
            needed.update(i for i in node.input if i)
    live.reverse()
    del graph.node[:]
    graph.node.extend(live)
    used_initializers = [t for t in graph.initializer if t.name in needed]
    del graph.initializer[:]
    graph.initializer.extend(used_initializers)
    produced = {o for n in live for o in n.output}
    infos = [v for v in graph.value_info if v.name in produced]
    del graph.value_info[:]
    graph.value_info.extend(infos)

    onnx.checker.check_model(model)
    onnx.save(model, target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
