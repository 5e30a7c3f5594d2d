"""Writes the tiny models of the inference runtime's test into the folder given.

- scaled.onnx: inputs "ids" (64-bit integers, 1 x n) and "scale" (one float); outputs "scaled"
  (the ids as floats times the scale) and "same_ids" (the ids themselves);
- corrupt.onnx: bytes that are no model.
"""
import os
import sys

import onnx
from onnx import TensorProto, helper


def main(folder):
    nodes = [
        helper.make_node("Cast", ["ids"], ["as_float"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["as_float", "scale"], ["scaled"]),
        helper.make_node("Identity", ["ids"], ["same_ids"]),
    ]
    graph = helper.make_graph(
        nodes,
        "scaled",
        [
            helper.make_tensor_value_info("ids", TensorProto.INT64, [1, "n"]),
            helper.make_tensor_value_info("scale", TensorProto.FLOAT, [1]),
        ],
        [
            helper.make_tensor_value_info("scaled", TensorProto.FLOAT, [1, "n"]),
            helper.make_tensor_value_info("same_ids", TensorProto.INT64, [1, "n"]),
        ],
    )
    built = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    built.ir_version = 7
    onnx.checker.check_model(built)
    onnx.save(built, os.path.join(folder, "scaled.onnx"))
    with open(os.path.join(folder, "corrupt.onnx"), "wb") as out:
        out.write(b"\x08\x07not a model at all\xff\xfe")


if __name__ == "__main__":
    main(sys.argv[1])
