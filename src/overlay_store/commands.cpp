#include "overlay_store/commands.h"

#include "base/clock.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_store/store.h"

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

Json create_instance(OverlayInstanceStore& store, const Clock& clock, const Object& args) {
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
  store.publish_changed();
  return write_overlay_instance(stored);
}

Json update_instance(OverlayInstanceStore& store, const Object& args) {
  const Json* value = args.if_contains("instance");
  if (!value) throw commands::ArgumentError("instance", "clé manquante");
  auto repr = parse_instance_repr(*value);
  if (!repr) throw commands::CommandError("Overlay invalide : " + repr.error().to_string());
  OverlayInstance next = normalize_overlay_instance(or_fail(instance_from_repr(std::move(*repr))));
  OverlayInstance updated = or_fail(store.change<OverlayInstance>([&](InstanceList list) -> Change<OverlayInstance> {
    auto stored = find_in(list, next.id);
    if (stored == list.end()) return std::unexpected(std::string(kNotFound));
    if (stored->kind() != next.kind()) return std::unexpected(std::string(kKindChanged));
    stored->name = std::move(next.name);
    stored->design = next.design;
    stored->style = std::move(next.style);
    stored->settings = std::move(next.settings);
    OverlayInstance answer = *stored;
    return OverlayInstanceStore::Changed<OverlayInstance>{std::move(list), std::move(answer)};
  }));
  store.publish_changed();
  return write_overlay_instance(updated);
}

Json duplicate_instance(OverlayInstanceStore& store, const Clock& clock, const Object& args) {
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
  store.publish_changed();
  return write_overlay_instance(copy);
}

Json delete_instance(OverlayInstanceStore& store, const Object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  or_fail(store.change<bool>([&](InstanceList list) -> Change<bool> {
    auto found = find_in(list, id);
    if (found == list.end()) return std::unexpected(std::string(kNotFound));
    list.erase(found);
    return OverlayInstanceStore::Changed<bool>{std::move(list), true};
  }));
  store.publish_changed();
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

void register_instance_commands(commands::CommandTable& table, const InstanceCommandDeps& deps) {
  using Handler = Json (*)(OverlayInstanceStore&, const Object&);
  auto add = [&](std::string name, Handler handler) {
    table.add(std::move(name),
              [store = deps.store, handler](CommandContext&, const Object& args) -> asio::awaitable<Json> {
                co_return handler(*store, args);
              });
  };
  using TimedHandler = Json (*)(OverlayInstanceStore&, const Clock&, const Object&);
  auto add_timed = [&](std::string name, TimedHandler handler) {
    table.add(
        std::move(name),
        [store = deps.store, clock = deps.clock, handler](
            CommandContext&, const Object& args) -> asio::awaitable<Json> { co_return handler(*store, *clock, args); });
  };
  add("overlays_list", &list_instances);
  add_timed("overlays_create", &create_instance);
  add("overlays_update", &update_instance);
  add_timed("overlays_duplicate", &duplicate_instance);
  add("overlays_delete", &delete_instance);
  add("overlays_reorder", &reorder_instances);
}

}  // namespace trovalen::overlay_store
