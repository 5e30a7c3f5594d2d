// The segmentation engine over ONNX Runtime's C interface, loaded from a library file by its
// absolute path (dlopen): CPU sessions with the given thread counts, one 32-bit float input given
// by position, every output asked for, the first read as 32-bit floats.
#pragma once

#include "creations/cutout.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace trovalen::creations {

// The engine of the library at `library` (an absolute path, already checked by its caller); the
// loader's or the runtime's reason when it cannot start.
[[nodiscard]] std::expected<std::shared_ptr<SegmentationEngine>, std::string> load_onnx_engine(
    const std::filesystem::path& library);

}  // namespace trovalen::creations
