// Rules and live events written briefly, for the engine's tests and benchmark.
#pragma once

#include "engine/rules_engine.h"
#include "live_records/zeza_event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::engine::internal {

// A rule whose one action's id is the rule id, so that matches say which rule fired.
inline presets::Rule test_rule(std::string id, presets::Trigger trigger, presets::RuleOptions options = {}) {
  presets::Rule rule;
  rule.name = "Règle " + id;
  rule.actions.push_back(ActionRef{"jeu", id, boost::json::object{{"n", 1}}});
  rule.id = std::move(id);
  rule.trigger = std::move(trigger);
  rule.options = options;
  return rule;
}

inline presets::RuleOptions count_mode(presets::CountMode mode) {
  presets::RuleOptions options;
  options.count_mode = mode;
  return options;
}

inline ZezaUser test_user(std::string id) {
  ZezaUser user;
  user.nick = "Viewer " + id;
  user.id = std::move(id);
  return user;
}

inline ZezaEvent event_of(ZezaEventKind kind, std::optional<std::string> user_id = "1001") {
  ZezaEvent event;
  event.ts = 1'700'000'000;
  if (user_id) event.user = test_user(*user_id);
  event.kind = std::move(kind);
  return event;
}

// One update of a gift streak: `count` is the running count.
inline ZezaEvent streak_update(std::uint32_t count, bool finished = false, std::string user_id = "1001",
                               std::uint64_t gift_id = 5655) {
  ZezaEventKind::Gift gift;
  gift.gift_id = gift_id;
  gift.gift_name = "Rose";
  gift.count = count;
  gift.diamonds = 1;
  gift.streakable = true;
  gift.streak_finished = finished;
  return event_of(gift, std::move(user_id));
}

// A gift that does not streak.
inline ZezaEvent plain_gift(std::uint64_t gift_id, std::string name, std::uint32_t diamonds, std::uint32_t count = 1,
                            bool finished = true) {
  ZezaEventKind::Gift gift;
  gift.gift_id = gift_id;
  gift.gift_name = std::move(name);
  gift.count = count;
  gift.diamonds = diamonds;
  gift.streakable = false;
  gift.streak_finished = finished;
  return event_of(gift);
}

inline ZezaEvent like_event(std::uint32_t count, std::uint64_t total) {
  return event_of(ZezaEventKind::Like{count, total});
}

inline ZezaEvent chat_event(std::string text, std::optional<std::string> user_id = "1001") {
  return event_of(ZezaEventKind::Chat{std::move(text)}, std::move(user_id));
}

inline ZezaEvent follow_event(std::optional<std::string> user_id) {
  return event_of(ZezaEventKind::Follow{}, std::move(user_id));
}

}  // namespace trovalen::engine::internal
