#include "overlay_store/commands.h"

#include "base/clock.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_store/goal_steps.h"
#include "overlay_store/store.h"
#include "overlay_store/word_lists.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace trovalen::overlay_store {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using Object = boost::json::object;

constexpr std::string_view kNotFound = "Overlay introuvable.";
constexpr std::string_view kKindChanged = "Le type d'un overlay ne peut pas changer.";
constexpr std::string_view kBadOrder = "Ordre des overlays invalide.";
constexpr std::string_view kCopySuffix = " (copie)";
constexpr std::size_t kCopyKeptChars = 51;

template <class T>
T or_fail(std::expected<T, std::string> result) {
  if (!result) throw commands::CommandError(result.error());
  return std::move(*result);
}

template <class T>
using Change = std::expected<OverlayInstanceStore::Changed<T>, std::string>;

InstanceList::iterator find_in(InstanceList& list, std::string_view id) {
  return std::find_if(list.begin(), list.end(), [&](const OverlayInstance& instance) { return instance.id == id; });
}

// A small non-negative whole number of a legacy element (below 256, no sign, no fraction).
std::optional<std::uint64_t> legacy_small(const Object& entry, std::string_view key) {
  const Json* value = entry.if_contains(key);
  if (!value) return std::nullopt;
  std::uint64_t number = 0;
  if (const auto* u = value->if_uint64())
    number = *u;
  else if (const auto* i = value->if_int64(); i && *i >= 0)
    number = static_cast<std::uint64_t>(*i);
  else
    return std::nullopt;
  if (number > 255) return std::nullopt;
  return number;
}

// The default boards' settings that the interface kept before the boards became overlays.
void apply_legacy(InstanceList& list, const Json* legacy) {
  if (legacy == nullptr || !legacy->is_array()) return;
  for (const Json& element : legacy->get_array()) {
    const auto* entry = element.if_object();
    const Json* board = entry ? entry->if_contains("board") : nullptr;
    if (!board || !board->is_string()) continue;
    const std::string_view id = board->get_string();
    if (id != "gifteur" && id != "combo" && id != "tapoteurs") continue;
    auto instance = find_in(list, id);
    if (instance == list.end()) continue;
    if (auto design = legacy_small(*entry, "design"); design && *design >= 1 && *design <= 5) {
      instance->design = static_cast<std::uint8_t>(*design);
    }
    auto* settings = instance->settings.get_if<LeaderboardSettings>();
    if (!settings) continue;
    if (const Json* period = entry->if_contains("periode"); period && period->is_string()) {
      if (auto value = enum_from_name<LeaderboardPeriod>(period->get_string())) settings->periode = *value;
    }
    if (auto rows = legacy_small(*entry, "lignes"); rows && *rows >= 1 && *rows <= 10) {
      settings->lignes = static_cast<std::uint8_t>(*rows);
    }
  }
}

// ---- The state kept beside each overlay -----------------------------------------------------------
// Run after the list was saved, with no lock of the list held; each store is taken on its own.

std::string today_of(const InstanceCommandDeps& deps) {
  return deps.day_clock ? today_key(*deps.day_clock)
                        : date_key(utc_date_of(static_cast<std::int64_t>(deps.clock->now_ms())));
}

// A new goal bar (created or copied) starts from nothing.
void start_goal_afresh(const InstanceCommandDeps& deps, const OverlayInstance& instance) {
  const auto* settings = instance.settings.get_if<GoalSettings>();
  if (!deps.goals || !settings) return;
  deps.goals->reset_goal_state(instance.id, goal_basis(*settings, today_of(deps)));
}

bool goal_rule_changed(const GoalSettings& before, const GoalSettings& after) {
  if (before.target != after.target || before.on_reach != after.on_reach) return true;
  if (after.on_reach == GoalOnReach::increase) return before.step != after.step;
  if (after.on_reach == GoalOnReach::paliers) return before.paliers != after.paliers;
  return false;
}

// A goal whose count or period changed starts afresh; one whose target or rule changed keeps its
// count, its laps recomputed and those already reached not celebrated again.
void follow_goal_update(const InstanceCommandDeps& deps, const std::string& id, const GoalSettings& before,
                        const GoalSettings& after) {
  if (!deps.goals) return;
  const std::string today = today_of(deps);
  if (before.metric != after.metric || before.periode != after.periode) {
    deps.goals->reset_goal_state(id, goal_basis(after, today));
    return;
  }
  if (!goal_rule_changed(before, after)) return;
  deps.goals->with([&](Goals& goals) {
    GoalState& state = goal_state_entry(goals, id, goal_basis(after, today));
    state.target = std::max<std::uint64_t>(after.target, 1);
    state.laps = 0;
    apply_goal_reach(state, after);
    state.fired = state.laps;
    goals.dirty = true;
  });
}

// A word board whose words changed (their keys, not their case or accents) forgets its counts; one
// whose timed round was switched ends the round that runs.
void follow_word_board_update(const InstanceCommandDeps& deps, const std::string& id, const WordBoardSettings& before,
                              const WordBoardSettings& after) {
  if (!deps.word_boards) return;
  if (join_word_keys(word_list_keys(before.words)) != join_word_keys(word_list_keys(after.words))) {
    deps.word_boards->forget_word_board(id);
  } else if (before.round_enabled != after.round_enabled) {
    deps.word_boards->stop_word_board_round(id);
  }
}

void follow_update(const InstanceCommandDeps& deps, const OverlayInstance& before, const OverlayInstance& after) {
  if (const auto* old_goal = before.settings.get_if<GoalSettings>()) {
    if (const auto* new_goal = after.settings.get_if<GoalSettings>()) {
      follow_goal_update(deps, after.id, *old_goal, *new_goal);
    }
  }
  if (const auto* old_words = before.settings.get_if<WordBoardSettings>()) {
    if (const auto* new_words = after.settings.get_if<WordBoardSettings>()) {
      follow_word_board_update(deps, after.id, *old_words, *new_words);
    }
  }
}

// A deleted overlay's goal, jar, word board and game go with it; a store that held none of them is
// not marked to be saved.
void forget_overlay_state(const InstanceCommandDeps& deps, const std::string& id) {
  if (deps.goals) deps.goals->forget_goal(id);
  if (deps.jars) deps.jars->change_if([&](JarStates& jars) { return jars.erase(id); });
  if (deps.word_boards) deps.word_boards->forget_word_board(id);
  if (deps.games) deps.games->change_if([&](GameStates& games) { return games.erase(id); });
}

// ---- The commands -----------------------------------------------------------------------------------

Json list_instances(OverlayInstanceStore& store, const Object& args) {
  if (store.default_boards()) {
    const Json* legacy = args.if_contains("legacy");
    or_fail(store.change<bool>([&](InstanceList list) -> Change<bool> {
      // Another call may have saved the list in between: the hand-over happens once.
      if (!store.default_boards()) return OverlayInstanceStore::Changed<bool>{std::move(list), false};
      apply_legacy(list, legacy);
      return OverlayInstanceStore::Changed<bool>{std::move(list), true};
    }));
  }
  return write_overlay_instances(*store.snapshot());
}

Json create_instance(const InstanceCommandDeps& deps, const Object& args) {
  OverlayInstanceStore& store = *deps.store;
  const Clock& clock = *deps.clock;
  const auto kind = commands::arg<OverlayKind>(args, "kind");
  const auto name = commands::opt_arg<std::string>(args, "name").value_or("");
  const auto metric = commands::opt_arg<LeaderboardMetric>(args, "metric");
  const std::uint64_t now_ms = clock.now_ms();
  OverlayInstance instance;
  if (kind == OverlayKind::leaderboard && metric) {
    const bool blank = trim_white_space(name).empty();
    instance = new_overlay_instance(kind, blank ? metric_title(*metric) : std::string_view(name), now_ms);
    instance.settings = leaderboard_settings(default_board_settings(*metric));
  } else {
    instance = new_overlay_instance(kind, name, now_ms);
  }
  OverlayInstance stored = or_fail(store.persist(std::move(instance), now_ms));
  start_goal_afresh(deps, stored);
  store.publish_changed();
  return write_overlay_instance(stored);
}

Json update_instance(const InstanceCommandDeps& deps, const Object& args) {
  OverlayInstanceStore& store = *deps.store;
  const Json* value = args.if_contains("instance");
  if (!value) throw commands::ArgumentError::missing_key("instance");
  auto repr = parse_instance_repr(*value);
  if (!repr) throw commands::ArgumentError("instance", repr.error());
  OverlayInstance next = normalize_overlay_instance(or_fail(instance_from_repr(std::move(*repr))));
  std::optional<OverlayInstance> before;
  OverlayInstance updated = or_fail(store.change<OverlayInstance>([&](InstanceList list) -> Change<OverlayInstance> {
    auto stored = find_in(list, next.id);
    if (stored == list.end()) return std::unexpected(std::string(kNotFound));
    if (stored->kind() != next.kind()) return std::unexpected(std::string(kKindChanged));
    before = *stored;
    stored->name = std::move(next.name);
    stored->design = next.design;
    stored->style = std::move(next.style);
    stored->settings = std::move(next.settings);
    OverlayInstance answer = *stored;
    return OverlayInstanceStore::Changed<OverlayInstance>{std::move(list), std::move(answer)};
  }));
  follow_update(deps, *before, updated);
  store.publish_changed();
  return write_overlay_instance(updated);
}

Json duplicate_instance(const InstanceCommandDeps& deps, const Object& args) {
  OverlayInstanceStore& store = *deps.store;
  const Clock& clock = *deps.clock;
  const auto id = commands::arg<std::string>(args, "id");
  const std::uint64_t now_ms = clock.now_ms();
  OverlayInstance copy = or_fail(store.change<OverlayInstance>([&](InstanceList list) -> Change<OverlayInstance> {
    if (list.size() >= kMaxInstances) return std::unexpected(fmt::format("{} overlays au maximum.", kMaxInstances));
    auto source = find_in(list, id);
    if (source == list.end()) return std::unexpected(std::string(kNotFound));
    OverlayInstance duplicate = *source;
    duplicate.id = new_overlay_id();
    duplicate.name = std::string(first_chars(source->name, kCopyKeptChars)) + std::string(kCopySuffix);
    duplicate.created_ms = now_ms;
    list.insert(source + 1, duplicate);
    return OverlayInstanceStore::Changed<OverlayInstance>{std::move(list), std::move(duplicate)};
  }));
  start_goal_afresh(deps, copy);
  store.publish_changed();
  return write_overlay_instance(copy);
}

Json delete_instance(const InstanceCommandDeps& deps, const Object& args) {
  OverlayInstanceStore& store = *deps.store;
  const auto id = commands::arg<std::string>(args, "id");
  or_fail(store.change<bool>([&](InstanceList list) -> Change<bool> {
    auto found = find_in(list, id);
    if (found == list.end()) return std::unexpected(std::string(kNotFound));
    list.erase(found);
    return OverlayInstanceStore::Changed<bool>{std::move(list), true};
  }));
  forget_overlay_state(deps, id);
  store.publish_changed();
  if (deps.deletions) deps.deletions->notify(id);
  return nullptr;
}

Json reorder_instances(OverlayInstanceStore& store, const Object& args) {
  const auto ids = commands::arg<std::vector<std::string>>(args, "ids");
  InstanceList reordered = or_fail(store.change<InstanceList>([&](InstanceList list) -> Change<InstanceList> {
    if (ids.size() != list.size()) return std::unexpected(std::string(kBadOrder));
    std::set<std::string_view> seen;
    InstanceList next;
    next.reserve(list.size());
    for (const auto& id : ids) {
      auto found = find_in(list, id);
      if (found == list.end() || !seen.insert(id).second) return std::unexpected(std::string(kBadOrder));
      next.push_back(*found);
    }
    InstanceList answer = next;
    return OverlayInstanceStore::Changed<InstanceList>{std::move(next), std::move(answer)};
  }));
  store.publish_changed();
  return write_overlay_instances(reordered);
}

}  // namespace

void OverlayDeletionListeners::add(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void OverlayDeletionListeners::notify(const std::string& overlay_id) const {
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener(overlay_id);
}

void register_instance_commands(commands::CommandTable& table, const InstanceCommandDeps& deps) {
  using Handler = Json (*)(OverlayInstanceStore&, const Object&);
  auto add = [&](std::string name, Handler handler) {
    table.add(std::move(name),
              [store = deps.store, handler](CommandContext&, const Object& args) -> asio::awaitable<Json> {
                co_return handler(*store, args);
              });
  };
  using FollowedHandler = Json (*)(const InstanceCommandDeps&, const Object&);
  auto add_followed = [&](std::string name, FollowedHandler handler) {
    table.add(std::move(name), [deps, handler](CommandContext&, const Object& args) -> asio::awaitable<Json> {
      co_return handler(deps, args);
    });
  };
  add("overlays_list", &list_instances);
  add_followed("overlays_create", &create_instance);
  add_followed("overlays_update", &update_instance);
  add_followed("overlays_duplicate", &duplicate_instance);
  add_followed("overlays_delete", &delete_instance);
  add("overlays_reorder", &reorder_instances);
}

}  // namespace trovalen::overlay_store
