// The rules engine: for one live event, which actions of the current rules fire, with how many
// units each, and which rule sounds go with them. It keeps the memory this needs between events
// (gift streaks, like progress, cooldowns, one follow per viewer and live, the chat rate window),
// owns no thread and takes no lock: its owner uses it from one task at a time.
#pragma once

#include "base/clock.h"
#include "live_records/rule_match.h"
#include "live_records/zeza_event.h"
#include "presets/records.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::engine {

// What the gift catalogue knows of a gift: its name trimmed and lower-cased, and the price of
// one unit in diamonds.
struct GiftIdentity {
  std::string name;
  std::uint32_t diamonds = 0;
  friend bool operator==(const GiftIdentity&, const GiftIdentity&) = default;
};

// The gift catalogue's identity index: what it knows of a gift id, or none. Lets a rule made for
// one id of a gift also match the same gift sent under another id. Called from the engine's
// task; the catalogue guards its own table.
using GiftIdentityLookup = std::function<std::optional<GiftIdentity>(std::uint64_t gift_id)>;

// The same index read the other way: every gift id it holds for an identity (those for which
// GiftIdentityLookup answers that identity). Lets a gift be tried against the rules of its own
// ids only, instead of every rule for a gift id.
using GiftIdsLookup = std::function<std::vector<std::uint64_t>(const GiftIdentity& identity)>;

// A rule sound that an evaluation queued: it belongs to the matches [first, end) of that
// evaluation; an empty range when the firing that plays it gave no match.
struct PendingSound {
  presets::RuleSound sound;
  std::size_t first = 0;
  std::size_t end = 0;
  friend bool operator==(const PendingSound&, const PendingSound&) = default;
};

// The facts of an event that travel with each of its matched actions.
[[nodiscard]] MatchContext match_context_of(const ZezaEvent& event);

class RulesEngine {
 public:
  // No rules and no memory. `clock` is read once per evaluation; without `gift_identity` a rule
  // for a gift id matches that id only. `gift_ids` must read the same index as `gift_identity`;
  // without it every rule for a gift id is asked about every gift.
  explicit RulesEngine(std::shared_ptr<const Clock> clock, GiftIdentityLookup gift_identity = {},
                       GiftIdsLookup gift_ids = {});
  ~RulesEngine();
  RulesEngine(RulesEngine&&) noexcept;
  RulesEngine& operator=(RulesEngine&&) noexcept;

  // Replaces the rules. Per-rule memory (cooldowns, per-viewer cooldowns, chat windows, like
  // progress, compiled chat patterns) is kept for rule ids that are still there; a chat pattern
  // that does not compile is logged once and its rule never matches.
  void reload_rules(std::vector<presets::Rule> rules);

  // The matches of one event, in rule order and, within a rule, in action order. `group` keeps
  // apart streaks of one viewer and gift that the live adapter tells apart. Refills the pending
  // sounds and the streak facts below. Never fails.
  [[nodiscard]] std::vector<RuleMatch> evaluate_rules(const ZezaEvent& event, std::uint64_t group);

  // A new live begins: forgets its like progress, streaks and follows; cooldowns stay.
  void reset_zeza_state(std::string zeza_key);

  // The sounds queued by the last evaluation, taken out (the engine's list is left empty).
  [[nodiscard]] std::vector<PendingSound> take_pending_sounds();
  [[nodiscard]] const std::vector<PendingSound>& pending_sounds() const;

  // Whether the last evaluated event was handled as a gift streak, and then how many new gift
  // units it brought.
  [[nodiscard]] bool last_streak_tracked() const;
  [[nodiscard]] std::uint32_t last_streak_delta() const;

  // The key given to the last reset_zeza_state; none before.
  [[nodiscard]] const std::optional<std::string>& zeza_key() const;
  [[nodiscard]] const std::vector<presets::Rule>& rules() const;

  // Entries of the per-viewer cooldown table, for tests of its sweep.
  [[nodiscard]] std::size_t user_cooldown_entries_for_testing() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether one event satisfies a trigger by the engine's own test, without its memory: a gift id
// matches that id only, a gift name without regard to case, a threshold on the unit price; like
// thresholds and chat commands, whose tests keep memory between events, never match here.
[[nodiscard]] bool trigger_matches(const presets::Trigger& trigger, const ZezaEvent& event);

// An engine with no rules, reading `clock`.
[[nodiscard]] RulesEngine new_rules_engine(std::shared_ptr<const Clock> clock);

}  // namespace trovalen::engine
