#include "zeza/gift_steps.h"

#include "commands/shared_helpers.h"

#include <algorithm>

namespace trovalen::zeza {

bool is_zeza_fest_gift(std::uint64_t gift_id) {
  return std::find(kZezaFestGifts.begin(), kZezaFestGifts.end(), gift_id) != kZezaFestGifts.end();
}

bool allow_board_command(std::unordered_map<std::string, RecentKeys>& cooldowns, const std::string& board_key,
                         std::uint64_t window_ms, const std::string& viewer_id, std::uint64_t now_ms) {
  auto found = cooldowns.try_emplace(board_key, RecentKeys(window_ms)).first;
  return note_recent_key(found->second, viewer_id, now_ms);
}

RandomSource process_random_source() {
  return [] { return commands::random_u64(); };
}

}  // namespace trovalen::zeza
