#include "zeza/rules_state.h"

#include "base/saturating.h"

#include <limits>

namespace trovalen::zeza {
namespace {

void clear_like_counters(RulesZezaState& state) {
  ++state.resets;
  state.like_progress.clear();
  state.like_total = 0;
  state.platform_like_total = false;
}

}  // namespace

void reset_rules_zeza_state(RulesZezaState& state, std::string_view account) {
  clear_like_counters(state);
  state.live_key = std::string(account);
}

void switch_rules_account(RulesZezaState& state, std::string_view account) {
  if (state.live_key && *state.live_key == account) return;
  clear_like_counters(state);
  state.live_key = std::string(account);
}

std::uint64_t room_like_total(RulesZezaState& state, const ZezaEventKind::Like& like) {
  if (like.total != 0) {
    state.platform_like_total = true;
    return like.total;
  }
  if (state.platform_like_total) return 0;
  const std::uint64_t room = add_saturating(state.like_total, like.count);
  state.like_total = room;
  return room;
}

}  // namespace trovalen::zeza
