#include "base/recent_keys.h"

#include <limits>

namespace trovalen {
namespace {

bool expired(std::uint64_t at_ms, std::uint64_t now_ms, std::uint64_t window_ms) {
  return now_ms < at_ms || now_ms - at_ms >= window_ms;
}

}  // namespace

bool note_recent_key(RecentKeys& keys, std::string_view key, std::uint64_t now_ms) {
  const std::uint64_t until = now_ms > std::numeric_limits<std::uint64_t>::max() - keys.window_ms
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : now_ms + keys.window_ms;
  if (until < keys.next_sweep_ms || now_ms >= keys.next_sweep_ms) {
    std::erase_if(keys.entries, [&](const auto& entry) { return expired(entry.second, now_ms, keys.window_ms); });
    keys.next_sweep_ms = until;
  }
  if (!keys.entries.empty()) {
    // Heterogeneous look-up would need a transparent hash; one copy per call is cheap here.
    auto found = keys.entries.find(std::string(key));
    if (found != keys.entries.end() && !expired(found->second, now_ms, keys.window_ms)) {
      return false;
    }
    if (found != keys.entries.end()) {
      found->second = now_ms;
      return true;
    }
  }
  keys.entries.insert_or_assign(std::string(key), now_ms);
  return true;
}

}  // namespace trovalen
