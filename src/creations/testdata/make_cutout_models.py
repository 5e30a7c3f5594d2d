"""Writes the tiny segmentation models of the background-removal test into the folder given.

Each takes the 1 x 3 x 1024 x 1024 input of the real network:
- scores.onnx: the mean over the channels (1 x 1 x 1024 x 1024 raw scores);
- probabilities.onnx: the same through Sigmoid (values in 0..1);
- identity.onnx: the input itself (three times too many values);
- corrupt.onnx: bytes that are no model.
"""
import os
import sys

import onnx
from onnx import TensorProto, helper


def model(name, nodes, output_shape):
    graph = helper.make_graph(
        nodes,
        name,
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 1024, 1024])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, output_shape)],
    )
    built = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    built.ir_version = 7
    onnx.checker.check_model(built)
    return built


def main(folder):
    mean = helper.make_node("ReduceMean", ["input"], ["output"], axes=[1], keepdims=1)
    onnx.save(model("scores", [mean], [1, 1, 1024, 1024]), os.path.join(folder, "scores.onnx"))
    mean_then = helper.make_node("ReduceMean", ["input"], ["mean"], axes=[1], keepdims=1)
    sigmoid = helper.make_node("Sigmoid", ["mean"], ["output"])
    onnx.save(model("probabilities", [mean_then, sigmoid], [1, 1, 1024, 1024]),
              os.path.join(folder, "probabilities.onnx"))
    identity = helper.make_node("Identity", ["input"], ["output"])
    onnx.save(model("identity", [identity], [1, 3, 1024, 1024]), os.path.join(folder, "identity.onnx"))
    with open(os.path.join(folder, "corrupt.onnx"), "wb") as out:
        out.write(b"\x08\x07not a model at all\xff\xfe")


if __name__ == "__main__":
    main(sys.argv[1])
