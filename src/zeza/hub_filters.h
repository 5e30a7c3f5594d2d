// The live event hub's filters, kept by the live task across sessions: the duplicate filter on
// the platform's message ids, and the sliding-window limit on dispatched game actions with its
// memory of dispatch ids. Touched by the live task only; no locks.
#pragma once

#include "base/clock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace trovalen::zeza {

// Remembers the message ids seen in the last `window_ms` (at most `capacity` of them).
class EventDeduplicator {
 public:
  explicit EventDeduplicator(std::uint64_t window_ms = 600'000, std::size_t capacity = 20'000)
      : window_ms_(window_ms), capacity_(capacity) {}

  // False when `id` was seen within the window (the event is dropped); otherwise remembers it at
  // `now_ms` (evicting the oldest id when full) and returns true.
  bool admit(std::string_view id, std::uint64_t now_ms);

  [[nodiscard]] std::size_t size() const { return ids_.size(); }

 private:
  std::deque<std::pair<std::uint64_t, std::string>> order_;
  std::unordered_set<std::string> ids_;
  std::uint64_t window_ms_;
  std::size_t capacity_;
};

// What the limiter decided for one matched action.
enum class RateDecision {
  Accepted,    // dispatch it
  Remembered,  // this dispatch id already went out: skip it silently
  Refused,     // over the limit: refuse it
};

// At most `limit` accepted dispatches within any `window_ms`; dispatch ids are remembered for
// `id_memory_ms` so that one id never goes out twice.
class DispatchRateLimiter {
 public:
  explicit DispatchRateLimiter(std::shared_ptr<const Clock> clock, std::uint64_t window_ms = 1'000,
                               std::uint32_t limit = 500, std::uint64_t id_memory_ms = 600'000)
      : clock_(std::move(clock)), window_ms_(window_ms), id_memory_ms_(id_memory_ms), limit_(limit) {}

  RateDecision admit(const std::string& dispatch_id);

  // The number of dispatches refused since the last warning, when a warning is due: some were
  // refused and no warning was given in the last 5000 ms. The count then starts again from 0.
  std::optional<std::uint32_t> take_refusal_warning();

  [[nodiscard]] std::uint32_t refused() const { return refused_; }

 private:
  std::shared_ptr<const Clock> clock_;
  std::optional<std::uint64_t> last_warning_ms_;
  std::deque<std::uint64_t> recent_;
  std::unordered_map<std::string, std::uint64_t> remembered_;
  std::deque<std::pair<std::uint64_t, std::string>> remembered_order_;
  std::uint64_t window_ms_;
  std::uint64_t id_memory_ms_;
  std::uint32_t limit_;
  std::uint32_t refused_ = 0;
};

// How long between two warnings about refused dispatches.
inline constexpr std::uint64_t kRefusalWarningSpacingMs = 5'000;

// The dispatch id of the action at `position` among an event's matched actions: the event's
// source id, "#" and the position; a fresh random UUID (version 4) when the event has none.
std::string make_dispatch_id(const std::optional<std::string>& source_id, std::size_t position);

}  // namespace trovalen::zeza
