// Read-only views that commands and background tasks of several features take of the shared
// stores: the gift list in display order and the keyed addresses of the overlay server.
#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::commands {

// One gift as the gift list shows it.
struct GiftListItem {
  std::uint64_t id = 0;  // the platform's ids are unsigned 64-bit; none is narrowed
  std::string name;
  std::int64_t diamonds = 0;
  std::optional<std::string> image;
  bool streakable = false;
  std::string source;  // "fallback", "cache" or "zeza"
  std::uint64_t effect_id = 0;
  bool audio = false;
  friend bool operator==(const GiftListItem&, const GiftListItem&) = default;
};
BOOST_DESCRIBE_STRUCT(GiftListItem, (), (id, name, diamonds, image, streakable, source, effect_id, audio))

// Display order: cheapest first; equal prices by name in lower case (then byte order); then by id.
void sort_gift_list(std::vector<GiftListItem>& items);

// An overlay server address carrying the link code: the part before any "/k/" with its trailing
// slashes removed, then "/k/" and the code; an address that is empty there stays empty.
std::string keyed_address(std::string_view base_url, std::string_view code);

}  // namespace trovalen::commands
