#!/usr/bin/python3
"""Makes the preview-size copy of the converted cut-out network: the picture input declared
at SIDE x SIDE instead of 1024 x 1024, and the constant heights and widths that its Resize
layers upsample to (the last input of the Concat giving their sizes) scaled by SIDE / 1024.
The engine then reads it as it is, instead of rewriting the full network at each start.

Usage: cutout-model-preview.py IN.onnx OUT.onnx SIDE
"""
import sys

import onnx
from onnx import numpy_helper

FULL_SIDE = 1024


def main(source, target, side):
    model = onnx.load(source)
    graph = model.graph
    dims = graph.input[0].type.tensor_type.shape.dim
    if [d.dim_value for d in dims[2:]] != [FULL_SIDE, FULL_SIDE]:
        sys.exit("the network's input is not %d x %d" % (FULL_SIDE, FULL_SIDE))
    dims[2].dim_value = side
    dims[3].dim_value = side

    producers = {output: node for node in graph.node for output in node.output}
    scaled = set()
    for node in graph.node:
        if node.op_type != "Resize" or len(node.input) < 4 or not node.input[3]:
            continue
        concat = producers.get(node.input[3])
        if concat is None or concat.op_type != "Concat":
            sys.exit("a Resize layer takes its sizes in an unexpected form")
        constant = producers.get(concat.input[-1])
        if constant is None or constant.op_type != "Constant":
            sys.exit("a Resize layer's height and width are not a constant")
        if constant.output[0] in scaled:
            continue
        scaled.add(constant.output[0])
        value = next(a for a in constant.attribute if a.name == "value")
        sizes = numpy_helper.to_array(value.t)
        if any(int(s) * side % FULL_SIDE for s in sizes):
            sys.exit("a Resize size does not scale to whole pixels")
        value.t.CopyFrom(numpy_helper.from_array(sizes * side // FULL_SIDE, value.t.name))
    if not scaled:
        sys.exit("the network has no Resize layer to scale")
    onnx.save(model, target)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
