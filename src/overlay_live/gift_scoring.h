// What a gift scores beyond the alerts and jars: the win counters' points, read from the gift rules
// of a scene; a battle side's points; and whether a scene rule already adds time to a timer for a
// gift, so that the timer does not add its own gift time a second time.
#pragma once

#include "live_records/zeza_event.h"
#include "overlay_live/game_steps.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/scene_gift_rules.h"
#include "overlay_store/game_state.h"
#include "overlay_store/settings_feeds.h"
#include "overlay_store/settings_games.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
namespace gifts {
class GiftCatalogue;
}
namespace presets {
class SceneStore;
}
}  // namespace trovalen

namespace trovalen::overlay_live {

// Sets the state's rules hook over the scene store and its gift-name and gift-picture hooks over
// the catalogue; a hook whose handle is none stays unset.
void install_gift_hooks(OverlaysState& state, std::shared_ptr<const presets::SceneStore> scenes,
                        std::shared_ptr<const gifts::GiftCatalogue> gifts);

// The gift rules of the scene `scene_id` through the state's rules hook (the active scene when the
// id is empty); none while no hook is set. Call it with no lock of the state held.
[[nodiscard]] std::vector<SceneGiftRule> scene_gift_rules(const OverlaysState& state, std::string_view scene_id);

// The catalogue's picture of a gift (a data URL), its name and price, and its gifts from the
// cheapest (equal prices by id), through the state's hooks; nothing while they are unset. Call
// them with no lock of the state held.
[[nodiscard]] std::optional<std::string> gift_image_lookup(const OverlaysState& state, std::uint64_t gift_id);
[[nodiscard]] std::optional<GiftFacts> gift_facts(const OverlaysState& state, std::uint64_t gift_id);
[[nodiscard]] std::vector<GiftFacts> known_gifts(const OverlaysState& state);

// The gift catalogue's name of a gift through the state's gift-name hook; none when it has no
// name for it or no hook is set.
[[nodiscard]] std::optional<std::string> catalogue_gift_name(const OverlaysState& state, std::uint64_t gift_id);

// The most a gift is worth on one side of a win counter when the rules give its value.
inline constexpr std::uint64_t kMaxWinGiftPoints = 1'000'000;
// A win counter stays within minus and plus this.
inline constexpr std::int64_t kWinCounterLimit = 1'000'000'000;

// What one run of a win counter's action is worth: 1, or the number its parameter `param` holds
// (at least 1 and finite) rounded halves up, at most 1,000,000.
[[nodiscard]] std::uint64_t action_quantity(const ActionRef& action, const std::string& param);

// What each gift is worth on the two sides of a win counter, by gift id.
struct WinGiftPoints {
  std::map<std::uint64_t, std::uint64_t> plus;
  std::map<std::uint64_t, std::uint64_t> minus;
  friend bool operator==(const WinGiftPoints&, const WinGiftPoints&) = default;
};

// The points of the gifts whose scene rules run the side's action (the quantity its parameter
// names, 1 by default, rounded, at most 1,000,000; two rules of one gift add up within that
// bound), then the gifts entered by hand, which replace or add values. Hidden gifts still count:
// hiding only keeps them off the page.
[[nodiscard]] WinGiftPoints win_gift_points(const overlay_store::WinSettings& settings,
                                            const std::vector<SceneGiftRule>& rules);

// A gift counted by a win counter: `count` gifts worth `plus` and `minus` each. The value stays
// within the limits.
void win_counter_add(WinCounter& counter, std::uint64_t gift_id, std::uint64_t plus, std::uint64_t minus,
                     std::uint32_t count);

// A gift sent to a battle: the side whose team gift it is scores the gift count or its value,
// the viewer joins that side's contributors, and a battle played to a goal ends when the side
// reaches it. Nothing changes outside a running battle, after its clock's end, for a gift of no
// team, or for a free gift counted by value.
struct BattleGiftResult {
  bool changed = false;
  std::optional<GameOutcome> outcome;
};
[[nodiscard]] BattleGiftResult battle_gift(overlay_store::BattleState& battle,
                                           const overlay_store::BattleSettings& settings,
                                           const overlay_store::Viewer& viewer, const ZezaEventKind::Gift& gift,
                                           std::uint64_t now_ms);

// Whether a rule fired by this gift adds time to the timer overlay itself (an "overlay"
// "timer_add" naming the overlay that does not remove time).
[[nodiscard]] bool targets_timer_add(const std::vector<SceneGiftRule>& rules, std::uint64_t gift_id,
                                     std::string_view overlay_id);

}  // namespace trovalen::overlay_live
