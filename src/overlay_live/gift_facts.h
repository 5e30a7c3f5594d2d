// A gift of the catalogue as the overlay pages and the demonstrations name and price it.
#pragma once

#include <cstdint>
#include <string>

namespace trovalen::overlay_live {

struct GiftFacts {
  std::string name;
  std::uint64_t id = 0;
  std::uint32_t diamonds = 0;  // the price of one
  friend bool operator==(const GiftFacts&, const GiftFacts&) = default;
};

}  // namespace trovalen::overlay_live
