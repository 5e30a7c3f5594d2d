#include "zeza/gift_steps.h"

#include "commands/shared_helpers.h"

#include <algorithm>

namespace trovalen::zeza {

bool is_zeza_fest_gift(std::uint64_t gift_id) {
  return std::find(kZezaFestGifts.begin(), kZezaFestGifts.end(), gift_id) != kZezaFestGifts.end();
}

RandomSource process_random_source() {
  return [] { return commands::random_u64(); };
}

}  // namespace trovalen::zeza
