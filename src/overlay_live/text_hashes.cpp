#include "overlay_live/text_hashes.h"

#include <boost/container_hash/hash.hpp>

namespace trovalen::overlay_live {

std::size_t KeyedTextHash::operator()(std::string_view text) const noexcept {
  // The key seeds every mixing step, not only the start.
  auto hash = static_cast<std::size_t>(key);
  boost::hash_range(hash, text.begin(), text.end());
  return hash;
}

std::uint16_t viewer_hue(std::string_view viewer_id) noexcept {
  std::uint32_t hash = 0x811c9dc5U;
  for (const char c : viewer_id) hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193U;
  hash ^= hash >> 16;
  hash *= 0x85ebca6bU;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35U;
  hash ^= hash >> 16;
  return static_cast<std::uint16_t>(hash % 360);
}

}  // namespace trovalen::overlay_live
