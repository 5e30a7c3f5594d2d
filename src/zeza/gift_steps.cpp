#include "zeza/gift_steps.h"

#include <algorithm>
#include <mutex>
#include <random>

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
  return [] {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    return engine();
  };
}

}  // namespace trovalen::zeza
