// The rules engine's working memory for the live in progress: which account's live it belongs
// to, the room's like total as the rules count it, and the like-threshold progress of each rule.
// The live task owns it and lends it to the engine for each event; a new live clears it.
#pragma once

#include "live_records/zeza_event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trovalen::zeza {

struct RulesZezaState {
  std::optional<std::string> live_key;  // the account whose live this is; none at creation
  std::uint64_t like_total = 0;
  bool platform_like_total = false;  // the platform's own room total is in use
  // Likes counted towards each like-threshold rule (by rule id) during this live.
  std::unordered_map<std::string, std::uint64_t> like_progress;
  // Moves at every reset and every change of account, so that a rules engine keeping its own
  // memory of the live knows when to forget it.
  std::uint64_t resets = 0;
};

// A new live begins for `account`: the per-live memory, the like total and its marker are
// cleared, and the state belongs to `account`.
void reset_rules_zeza_state(RulesZezaState& state, std::string_view account);

// A connection attempt for `account`: when the state belongs to another account (or to none),
// the like counters are cleared and the state passes to `account`; otherwise nothing changes.
void switch_rules_account(RulesZezaState& state, std::string_view account);

// The room's like total that a like event stands for: the platform's total when the event
// carries one (from then on the platform's totals are used); 0 when it carries none while the
// platform's totals are in use; otherwise the running total plus the event's likes (saturating),
// which is kept.
std::uint64_t room_like_total(RulesZezaState& state, const ZezaEventKind::Like& like);

}  // namespace trovalen::zeza
