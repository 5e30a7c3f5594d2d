#include "tiktok/combos.h"

#include "base/logging.h"

#include <algorithm>
#include <limits>

namespace trovalen::tiktok {

namespace {

using Gift = ZezaEventKind::Gift;
using std::chrono::seconds;

constexpr auto combos_log = logging::logger<"trovalen_app::tiktok::castwell_adapter">;

constexpr std::string_view kSuite = ":suite";
constexpr std::string_view kFin = ":fin";
// How long a finished streak is remembered, with and without a group id.
constexpr seconds kFinishedMemory{600};
constexpr seconds kUngroupedMemory{15};
// After a real end, a higher finished count is a new streak only after this long.
constexpr seconds kReuseAfterRealEnd{60};
constexpr seconds kWarningInterval{60};

// Whole seconds from `from` to `to`; 0 when the clock went backwards.
std::int64_t whole_seconds(SteadyTime from, SteadyTime to) {
  return to > from ? std::chrono::duration_cast<seconds>(to - from).count() : 0;
}

void append_suffix(ZezaEvent& event, std::string_view suffix) {
  if (event.source_id) {
    event.source_id->append(suffix);
  }
}

void set_count(ZezaEvent& event, std::uint32_t count) {
  if (auto* gift = event.kind.get_if<Gift>()) {
    gift->count = count;
  }
}

// The event reported as the finished rest of a streak: `count` units, marked with `suffix`.
ZezaItem finished_part(ZezaItem item, std::uint32_t count, std::string_view suffix) {
  set_count(item.event, count);
  if (auto* gift = item.event.kind.get_if<Gift>()) {
    gift->streak_finished = true;
  }
  append_suffix(item.event, suffix);
  return item;
}

// Removes the oldest order entry, and its finished combo when that still carries its number.
void pop_oldest(ComboState& state) {
  const FinishedOrderEntry& oldest = state.finished_order.front();
  if (auto found = state.finished.find(oldest.key);
      found != state.finished.end() && found->second.sequence == oldest.sequence) {
    state.finished.erase(found);
  }
  state.finished_order.pop_front();
}

void write_finished(ComboState& state, const ComboKey& key, std::uint32_t count, bool real_end, SteadyTime now) {
  while (!state.finished_order.empty() && now - state.finished_order.front().at >= kFinishedMemory) {
    pop_oldest(state);
  }
  if (state.finished_order.size() > kMaxFinishedEntries - 1) {
    pop_oldest(state);
  }
  ++state.sequence;
  state.finished_order.push_back(FinishedOrderEntry{now, state.sequence, key});
  state.finished[key] = FinishedCombo{now, state.sequence, count, real_end};
}

void open_combo(ComboState& state, const ComboKey& key, const ZezaEvent& event, std::uint32_t baseline,
                SteadyTime now) {
  state.active[key] = ActiveCombo{event, now + state.combo_timeout, baseline};
}

void warn_dropped_finished(ComboState& state, std::uint64_t gift_id, std::int64_t since_end_s, bool after_real_end,
                           SteadyTime now) {
  if (state.last_warning &&
      (now < *state.last_warning || whole_seconds(*state.last_warning, now) < kWarningInterval.count())) {
    return;
  }
  state.last_warning = now;
  combos_log().warn(
      "dropped a finished combo gift whose combo (group id) had already ended: late end or replay expected; frequent "
      "drops long after a real end would mean TikTok reuses group ids gift_id={} since_end_s={} after_real_end={}",
      gift_id, since_end_s, after_real_end);
}

enum class Next { Done, ActiveRules };

}  // namespace

std::size_t ComboKeyHash::operator()(const ComboKey& key) const noexcept {
  std::size_t h = std::hash<std::string>{}(key.viewer_id);
  h ^= std::hash<std::uint64_t>{}(key.gift_id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<std::uint64_t>{}(key.group_id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

ComboState new_combo_state(std::chrono::nanoseconds combo_timeout) {
  ComboState state;
  state.combo_timeout = combo_timeout;
  return state;
}

std::optional<ZezaItem> apply_combo_rules(ComboState& state, ZezaItem item, SteadyTime now) {
  const ZezaEvent& event = item.event;
  const Gift* gift = event.kind.get_if<Gift>();
  if (!event.user || event.user->id.empty() || event.user->id == "0" || gift == nullptr || !gift->streakable) {
    return item;
  }
  const std::uint64_t group = item.group_id;
  ComboKey key{event.user->id, gift->gift_id, group};
  const std::uint32_t count = gift->count;
  const bool finished = gift->streak_finished;

  // The finished memory: a streak already reported as finished.
  if (auto found = state.finished.find(key); found != state.finished.end()) {
    const FinishedCombo memory = found->second;
    const std::int64_t elapsed = whole_seconds(memory.at, now);
    const bool expired = group == 0 ? elapsed >= kUngroupedMemory.count() : elapsed >= kFinishedMemory.count();
    if (expired) {
      state.finished.erase(found);
    } else if (group > 0 && !memory.real_end && count > memory.count) {
      // Units that arrived after a time-out close.
      state.finished.erase(found);
      const bool tracked = state.active.contains(key);
      if (finished) {
        write_finished(state, key, count, true, now);
        return finished_part(std::move(item), count - memory.count, kSuite);
      }
      if (state.active.size() >= kMaxActiveCombos && !tracked) {
        write_finished(state, key, memory.count, false, now);
        return std::nullopt;
      }
      open_combo(state, key, event, memory.count, now);
      set_count(item.event, count - memory.count);
      return item;
    } else if (group > 0) {
      if (!finished) {
        return std::nullopt;
      }
      if (memory.real_end && count > memory.count) {
        if (now - memory.at <= kReuseAfterRealEnd) {
          warn_dropped_finished(state, gift->gift_id, elapsed, memory.real_end, now);
          return std::nullopt;
        }
        // Long after a real end: the end of a new streak under the same group id.
      } else {
        warn_dropped_finished(state, gift->gift_id, elapsed, memory.real_end, now);
        if (!memory.real_end) {
          write_finished(state, key, std::max(count, memory.count), true, now);
        }
        return std::nullopt;
      }
    } else if (finished) {
      state.finished.erase(found);
      if (count >= memory.count) {
        return std::nullopt;
      }
    } else if (count > memory.count) {
      return std::nullopt;
    }
  }

  // The running streaks.
  auto active = state.active.find(key);
  const std::uint32_t baseline = active != state.active.end() ? active->second.baseline : 0;
  if (finished) {
    if (active != state.active.end()) {
      state.active.erase(active);
    }
    if (group > 0) {
      write_finished(state, key, std::max(count, baseline), true, now);
    }
    if (baseline == 0) {
      return item;
    }
    if (count > baseline) {
      return finished_part(std::move(item), count - baseline, kSuite);
    }
    return std::nullopt;
  }
  if (group > 0 && active != state.active.end()) {
    const Gift* stored = active->second.last.kind.get_if<Gift>();
    if (stored != nullptr && stored->count > count) {
      // A late message with a lower count.
      if (baseline > 0) {
        return std::nullopt;
      }
      return item;
    }
  }
  if (state.active.size() >= kMaxActiveCombos && active == state.active.end()) {
    return item;
  }
  open_combo(state, key, event, baseline, now);
  if (baseline > 0) {
    if (count <= baseline) {
      // Nothing new in this step: a gift of 0 units is never sent.
      return std::nullopt;
    }
    set_count(item.event, count - baseline);
  }
  return item;
}

std::vector<ZezaItem> flush_expired_combos(ComboState& state, SteadyTime now) {
  std::vector<const std::pair<const ComboKey, ActiveCombo>*> expired;
  for (const auto& entry : state.active) {
    if (entry.second.deadline <= now) {
      expired.push_back(&entry);
    }
  }
  if (expired.empty()) {
    return {};
  }
  std::ranges::sort(expired, [](const auto* a, const auto* b) {
    if (a->second.deadline != b->second.deadline) return a->second.deadline < b->second.deadline;
    if (a->first.viewer_id != b->first.viewer_id) return a->first.viewer_id < b->first.viewer_id;
    if (a->first.gift_id != b->first.gift_id) return a->first.gift_id < b->first.gift_id;
    return a->first.group_id < b->first.group_id;
  });
  std::vector<ComboKey> keys;
  keys.reserve(expired.size());
  for (const auto* entry : expired) {
    keys.push_back(entry->first);
  }
  std::vector<ZezaItem> out;
  for (const ComboKey& key : keys) {
    auto node = state.active.extract(key);
    ActiveCombo& combo = node.mapped();
    const Gift* gift = combo.last.kind.get_if<Gift>();
    const std::uint32_t stored = gift != nullptr ? gift->count : 0;
    write_finished(state, key, std::max(stored, combo.baseline), false, now);
    if (stored > combo.baseline) {
      out.push_back(finished_part(ZezaItem{std::move(combo.last), key.group_id}, stored - combo.baseline, kFin));
    }
  }
  return out;
}

std::optional<SteadyTime> earliest_combo_deadline(const ComboState& state) {
  std::optional<SteadyTime> earliest;
  for (const auto& [key, combo] : state.active) {
    if (!earliest || combo.deadline < *earliest) {
      earliest = combo.deadline;
    }
  }
  return earliest;
}

}  // namespace trovalen::tiktok
