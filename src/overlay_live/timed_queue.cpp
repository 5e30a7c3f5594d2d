#include "overlay_live/timed_queue.h"

#include <iterator>

namespace trovalen::overlay_live {

bool purge_event_cache(TimeWindowCache& cache, std::string_view key, std::uint64_t now_ms) {
  const std::uint64_t window_ms = cache.window_ms;
  if (window_ms == 0) return true;
  const auto stale = [&](std::uint64_t at_ms) { return at_ms > now_ms || now_ms - at_ms >= window_ms; };
  if (now_ms >= cache.next_purge_ms || cache.next_purge_ms - now_ms > window_ms) {
    std::erase_if(cache.times, [&](const auto& entry) { return stale(entry.second); });
    cache.next_purge_ms = add_saturating(now_ms, window_ms);
  }
  const auto found = cache.times.find(key);
  if (found != cache.times.end()) {
    if (!stale(found->second)) return false;
    found->second = now_ms;
    return true;
  }
  cache.times.emplace(std::string(key), now_ms);
  return true;
}

std::uint64_t card_gap_ms(const CardTiming& timing) {
  return timing.global_cooldown_s == 0 ? kDefaultGapMs : std::uint64_t{timing.global_cooldown_s} * 1000;
}

}  // namespace trovalen::overlay_live
