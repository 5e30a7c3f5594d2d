// A time-window set of texts: answers whether a key is new, that is, not accepted within the
// window before now. Consumers use it to ignore what they saw a short while ago (a chat line, a
// viewer's paid message). Not thread-safe: each owner keeps its own behind its own lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trovalen {

struct RecentKeys {
  explicit RecentKeys(std::uint64_t window_ms = 0) : window_ms(window_ms) {}

  std::unordered_map<std::string, std::uint64_t> entries;  // key -> time of its last acceptance
  std::uint64_t window_ms = 0;
  std::uint64_t next_sweep_ms = 0;
};

// True when `key` is new at `now_ms` (and then remembered from `now_ms`); false for a repeat
// within the window, which leaves the remembered time unchanged. A time later than now counts
// as expired. Expired keys are swept at most once per window, or when the clock went back past
// the planned sweep. A window of 0 accepts every call.
bool note_recent_key(RecentKeys& keys, std::string_view key, std::uint64_t now_ms);

}  // namespace trovalen
