// Gift streaks: the platform sends a streakable gift as a series of messages with the running
// count and a last one marked finished; messages can come late, twice or not at all. The combo
// state makes sure every unit of a streak is reported as finished exactly once: a stalled streak
// is closed by a time-out event marked ":fin", units that arrive after such a close are reported
// by an event marked ":suite".
#pragma once

#include "live_records/zeza_event.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace trovalen::tiktok {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::nanoseconds kDefaultComboTimeout = std::chrono::milliseconds(1500);
// New streaks tracked at once; beyond this a new streak's messages pass through untracked.
inline constexpr std::size_t kMaxActiveCombos = 1024;
// Finished streaks remembered (entries of the finished order).
inline constexpr std::size_t kMaxFinishedEntries = 20'000;

// One streak: the viewer, the gift and the gift group (0 when none).
struct ComboKey {
  std::string viewer_id;
  std::uint64_t gift_id = 0;
  std::uint64_t group_id = 0;
  friend bool operator==(const ComboKey&, const ComboKey&) = default;
};

struct ComboKeyHash {
  std::size_t operator()(const ComboKey& key) const noexcept;
};

// A running streak: its last event, when it times out, and the units already reported as
// finished before it was opened.
struct ActiveCombo {
  ZezaEvent last;
  SteadyTime deadline;
  std::uint32_t baseline = 0;
};

// A streak reported as finished: when, under which sequence number, how many units so far, and
// whether the platform's end message closed it (else the time-out did).
struct FinishedCombo {
  SteadyTime at;
  std::uint64_t sequence = 0;
  std::uint32_t count = 0;
  bool real_end = false;
};

struct FinishedOrderEntry {
  SteadyTime at;
  std::uint64_t sequence = 0;
  ComboKey key;
};

// The combo bookkeeping of one live. Owned by one task at a time.
struct ComboState {
  std::chrono::nanoseconds combo_timeout = kDefaultComboTimeout;
  std::unordered_map<ComboKey, ActiveCombo, ComboKeyHash> active;
  std::unordered_map<ComboKey, FinishedCombo, ComboKeyHash> finished;
  std::deque<FinishedOrderEntry> finished_order;
  std::uint64_t sequence = 0;
  std::optional<SteadyTime> last_warning;
};

// An empty state.
[[nodiscard]] ComboState new_combo_state(std::chrono::nanoseconds combo_timeout = kDefaultComboTimeout);

// Applies the combo rules to one received item at `now`: nothing, or the one item to pass on.
[[nodiscard]] std::optional<ZezaItem> apply_combo_rules(ComboState& state, ZezaItem item, SteadyTime now);

// Closes every running streak whose deadline is at or before `now` (by deadline, then viewer id,
// gift id and group id) and returns the ":fin" events of the units not yet reported.
[[nodiscard]] std::vector<ZezaItem> flush_expired_combos(ComboState& state, SteadyTime now);

// The earliest deadline of the running streaks; nothing when none runs.
[[nodiscard]] std::optional<SteadyTime> earliest_combo_deadline(const ComboState& state);

}  // namespace trovalen::tiktok
