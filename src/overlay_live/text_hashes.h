// The hashes of viewer ids the overlays use: the keyed hash of every table keyed by viewer ids or
// nicks, and the hue a viewer is drawn with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trovalen::overlay_live {

// Hashes texts under a key drawn once per table (a random number from the platform's source), so
// that viewers cannot pick ids that all land in one bucket.
struct KeyedTextHash {
  using is_transparent = void;
  std::uint64_t key = 0;
  [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept;
};

// The colour of a viewer's placeholder, the same across lives and overlays: FNV-1a of the id's
// bytes, finalised, modulo 360.
[[nodiscard]] std::uint16_t viewer_hue(std::string_view viewer_id) noexcept;

}  // namespace trovalen::overlay_live
