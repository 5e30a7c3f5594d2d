#include "overlay_live/gift_scoring.h"

#include "base/saturating.h"
#include "gifts/catalogue.h"
#include "live_records/gift_value.h"
#include "overlay_live/tallies.h"
#include "overlay_live/timer_additions.h"
#include "presets/records.h"
#include "presets/scene_store.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace trovalen::overlay_live {
namespace {

using overlay_store::BattleMode;
using overlay_store::BattlePoints;
using overlay_store::GameStatus;
using overlay_store::WinAction;
using overlay_store::WinSide;

// What one action of a side's rule is worth: the number its parameter names, rounded half up,
// from 1 to 1,000,000; 1 when the parameter is missing or is no such number.
void add_rule_points(std::map<std::uint64_t, std::uint64_t>& side, const std::optional<WinAction>& action,
                     const std::vector<SceneGiftRule>& rules) {
  if (!action) return;
  for (const SceneGiftRule& rule : rules) {
    for (const ActionRef& ref : rule.actions) {
      if (ref.game != action->game || ref.action_id != action->action_id) continue;
      std::uint64_t& points = side[rule.gift_id];
      points = std::min(points + action_quantity(ref, action->param), kMaxWinGiftPoints);
    }
  }
}

// A side's points bounded so that (plus - minus) times a gift count stays within 64 bits.
std::int64_t bounded_points(std::uint64_t points) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(points, 2 * kWinCounterLimit));
}

}  // namespace

std::vector<SceneGiftRule> scene_gift_rules_of(const presets::PresetsFile& scenes, std::string_view scene_id) {
  const auto with_id = [&](std::string_view id) {
    return std::find_if(scenes.presets.begin(), scenes.presets.end(),
                        [&](const presets::Preset& preset) { return preset.id == id; });
  };
  auto scene = scene_id.empty() ? scenes.presets.end() : with_id(scene_id);
  if (scene == scenes.presets.end() && scenes.active) scene = with_id(*scenes.active);
  if (scene == scenes.presets.end()) return {};
  std::vector<SceneGiftRule> rules;
  for (const presets::Rule& rule : scene->rules) {
    const auto* exact = std::get_if<presets::GiftExact>(&rule.trigger);
    if (!rule.enabled || !exact || !exact->gift_id) continue;
    rules.push_back({*exact->gift_id, exact->gift_name.value_or(""), rule.actions});
  }
  return rules;
}

void install_gift_hooks(OverlaysState& state, std::shared_ptr<const presets::SceneStore> scenes,
                        std::shared_ptr<const gifts::GiftCatalogue> gifts) {
  if (scenes) {
    state.scene_gift_rules_hook.set([scenes = std::move(scenes)](std::string_view scene_id) {
      return scene_gift_rules_of(scenes->presets_snapshot(), scene_id);
    });
  }
  if (gifts) {
    state.gift_name_hook.set([gifts](std::uint64_t gift_id) -> std::optional<std::string> {
      return gifts->entries.with([&](const gifts::GiftEntries& entries) -> std::optional<std::string> {
        const auto found = entries.find(gift_id);
        if (found == entries.end() || found->second.name.empty()) return std::nullopt;
        return found->second.name;
      });
    });
    state.gift_image_lookup.set([gifts](std::uint64_t gift_id) { return gifts::gift_image_data_url(*gifts, gift_id); });
    state.gift_facts_hook.set([gifts](std::uint64_t gift_id) -> std::optional<GiftFacts> {
      return gifts->entries.with([&](const gifts::GiftEntries& entries) -> std::optional<GiftFacts> {
        const auto found = entries.find(gift_id);
        if (found == entries.end()) return std::nullopt;
        return GiftFacts{found->second.name, gift_id, found->second.diamonds};
      });
    });
    // The demonstrations' gifts, cheapest first, so that a press number always picks the same one.
    state.demo_gifts_hook.set([gifts = std::move(gifts)] {
      std::vector<DemoGift> list = gifts->entries.with([](const gifts::GiftEntries& entries) {
        std::vector<DemoGift> out;
        out.reserve(entries.size());
        for (const auto& [id, entry] : entries) out.push_back({entry.name, entry.id, entry.diamonds});
        return out;
      });
      std::ranges::sort(list, {}, [](const DemoGift& gift) { return std::tie(gift.diamonds, gift.id); });
      return list;
    });
  }
}

std::vector<SceneGiftRule> scene_gift_rules(const OverlaysState& state, std::string_view scene_id) {
  return state.scene_gift_rules_hook.call(scene_id).value_or(std::vector<SceneGiftRule>{});
}

std::optional<std::string> catalogue_gift_name(const OverlaysState& state, std::uint64_t gift_id) {
  auto name = state.gift_name_hook.call(gift_id);
  if (!name || !*name || (*name)->empty()) return std::nullopt;
  return std::move(*name);
}

std::optional<std::string> gift_image_lookup(const OverlaysState& state, std::uint64_t gift_id) {
  auto image = state.gift_image_lookup.call(gift_id);
  if (!image) return std::nullopt;
  return std::move(*image);
}

std::optional<GiftFacts> gift_facts(const OverlaysState& state, std::uint64_t gift_id) {
  auto facts = state.gift_facts_hook.call(gift_id);
  if (!facts) return std::nullopt;
  return std::move(*facts);
}

std::vector<GiftFacts> known_gifts(const OverlaysState& state) {
  return state.demo_gifts_hook.call().value_or(std::vector<GiftFacts>{});
}

std::uint64_t action_quantity(const ActionRef& action, const std::string& param) {
  if (param.empty()) return 1;
  const auto* params = action.params.if_object();
  const auto* member = params ? params->if_contains(param) : nullptr;
  if (!member || !member->is_number()) return 1;
  const double number = member->to_number<double>();
  if (!std::isfinite(number) || number < 1) return 1;
  if (number >= static_cast<double>(kMaxWinGiftPoints)) return kMaxWinGiftPoints;
  return static_cast<std::uint64_t>(std::floor(number + 0.5));
}

WinGiftPoints win_gift_points(const overlay_store::WinSettings& settings, const std::vector<SceneGiftRule>& rules) {
  WinGiftPoints points;
  add_rule_points(points.plus, settings.plus_action, rules);
  add_rule_points(points.minus, settings.minus_action, rules);
  for (const overlay_store::WinGift& gift : settings.manual)
    (gift.side == WinSide::plus ? points.plus : points.minus)[gift.gift_id] = gift.value;
  return points;
}

void win_counter_add(WinCounter& counter, std::uint64_t gift_id, std::uint64_t plus, std::uint64_t minus,
                     std::uint32_t count) {
  const std::int64_t delta = (bounded_points(plus) - bounded_points(minus)) * std::max<std::int64_t>(count, 1);
  // |value| and |delta| are both far from the 64-bit bounds, so the sum cannot wrap.
  counter.value = std::clamp(counter.value + delta, -kWinCounterLimit, kWinCounterLimit);
  ++counter.gifts;
  counter.last_gift_id = gift_id;
}

BattleGiftResult battle_gift(overlay_store::BattleState& battle, const overlay_store::BattleSettings& settings,
                             const overlay_store::Viewer& viewer, const ZezaEventKind::Gift& gift,
                             std::uint64_t now_ms) {
  if (battle.status != GameStatus::running) return {};
  if (battle.clock.ends_at_ms && *battle.clock.ends_at_ms <= now_ms) return {};
  std::size_t side = 0;
  if (settings.teams[0].gift_id != gift.gift_id) {
    if (settings.teams[1].gift_id != gift.gift_id) return {};
    side = 1;
  }
  const std::uint64_t points =
      settings.points == BattlePoints::gifts ? std::max<std::uint32_t>(gift.count, 1) : gift_value(gift);
  if (points == 0) return {};
  std::uint64_t& score = battle.scores.teams[side];
  score = add_saturating(score, points);
  add_to_tally(battle.tops.teams[side], viewer, points, now_ms);
  BattleGiftResult result{true, std::nullopt};
  if (settings.mode == BattleMode::goal && score >= settings.goal)
    result.outcome = battle_finish(battle, settings, overlay_store::BattleWinner::won_by(side), now_ms);
  return result;
}

bool targets_timer_add(const std::vector<SceneGiftRule>& rules, std::uint64_t gift_id, std::string_view overlay_id) {
  return std::any_of(rules.begin(), rules.end(), [&](const SceneGiftRule& rule) {
    return rule.gift_id == gift_id &&
           std::any_of(rule.actions.begin(), rule.actions.end(), [&](const ActionRef& action) {
             if (action.game != "overlay" || action.action_id != "timer_add" || is_timer_removal(action)) return false;
             const auto* params = action.params.if_object();
             const auto* target = params ? params->if_contains("overlay_id") : nullptr;
             return target && target->is_string() && target->get_string() == overlay_id;
           });
  });
}

}  // namespace trovalen::overlay_live
