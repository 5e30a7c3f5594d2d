#include "presets/scene_commands.h"

#include "base/json_mapping.h"
#include "base/logging.h"
#include "base/text.h"
#include "base/ui_events.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "presets/checks.h"
#include "presets/internal/scene_change.h"
#include "presets/load.h"
#include "presets/scene_file.h"
#include "presets/scene_store.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace trovalen::presets {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::CommandError;
using internal::kSceneNotFound;

constexpr auto scene_commands_log = logging::logger<"trovalen_app::commands">;

constexpr std::string_view kCopySuffix = " (copie)";
// Every scene name that a scene file can carry back in fits here (the scene name check's limit).
constexpr std::size_t kSceneNameLimitChars = 60;

std::expected<void, std::string> scene_not_found() { return std::unexpected(std::string(kSceneNotFound)); }

Preset* first_scene(PresetsFile& file, std::string_view id) {
  auto it = std::find_if(file.presets.begin(), file.presets.end(), [&](const Preset& p) { return p.id == id; });
  return it == file.presets.end() ? nullptr : &*it;
}

// A game a new scene may drive: a catalogue game or one registered while the application runs,
// its id byte for byte.
bool known_game(const SceneStore& store, std::string_view game) {
  if (store.action_ids().contains(game)) return true;
  return store.catalog_store() && store.catalog_store()->catalog_action_ids(game).has_value();
}

// The copy of a scene under a new id, with new rule ids and its board settings moved to them.
Preset duplicate_scene(const Preset& source, const SceneCommandDeps& deps) {
  Preset copy = source;
  copy.id = new_uuid();
  copy.name = duplicate_name(source.name);
  copy.created_at_ms = creation_time_ms(deps.clock.get());
  std::map<std::string, std::string, std::less<>> new_rule_ids;
  for (Rule& rule : copy.rules) {
    std::string new_id = new_uuid();
    new_rule_ids.insert_or_assign(rule.id, new_id);  // two rules of one id: the later one wins
    rule.id = std::move(new_id);
  }
  if (copy.overlay) {
    copy.overlay->set_key(deps.new_short_id());
    if (const boost::json::object* items = std::as_const(*copy.overlay).items()) {
      // Settings of rules that are not in the scene have nothing to follow into the copy.
      std::map<std::string, Json, std::less<>> moved;
      for (const auto& [old_id, settings] : *items) {
        auto it = new_rule_ids.find(std::string_view(old_id.data(), old_id.size()));
        if (it != new_rule_ids.end()) moved.insert_or_assign(it->second, settings);
      }
      boost::json::object rebuilt;
      for (auto& [id, settings] : moved) rebuilt.emplace(id, std::move(settings));
      copy.overlay->items() = std::move(rebuilt);
    }
  }
  return copy;
}

// Whether `ids` names every scene exactly once.
bool is_scene_order(const PresetsFile& file, const std::vector<std::string>& ids) {
  if (ids.size() != file.presets.size()) return false;
  const std::set<std::string, std::less<>> given(ids.begin(), ids.end());
  if (given.size() != ids.size()) return false;
  std::set<std::string, std::less<>> scenes;
  for (const Preset& scene : file.presets) scenes.insert(scene.id);
  return given == scenes;
}

void register_scene_list_commands(commands::CommandTable& table, const SceneCommandDeps& deps) {
  table.add("get_presets", [deps](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return to_page_json(deps.store->presets_snapshot());
  });

  table.add("create_preset", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto game = commands::arg<std::string>(args, "game");
    const auto name = commands::arg<std::string>(args, "name");
    auto created = internal::run_locked_change(deps, [&]() -> std::expected<Preset, std::string> {
      auto accepted = check_scene_name(name);
      if (!accepted) return std::unexpected(accepted.error());
      if (!known_game(*deps.store, game)) return std::unexpected(std::string("Jeu inconnu"));
      Preset preset;
      preset.id = new_uuid();
      preset.name = std::move(*accepted);
      preset.game = game;
      preset.created_at_ms = creation_time_ms(deps.clock.get());
      return deps.store->change([&](PresetsFile& file) -> std::expected<Preset, std::string> {
        file.presets.push_back(preset);
        return preset;
      });
    });
    if (!created) throw CommandError(with_full_stop(created.error()));
    co_await internal::announce_scene_change(deps, ctx.ui);
    co_return json::to_json(*created);
  });

  table.add("rename_preset", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto id = commands::arg<std::string>(args, "id");
    const auto name = commands::arg<std::string>(args, "name");
    auto renamed = internal::run_locked_change(deps, [&]() -> std::expected<void, std::string> {
      auto accepted = check_scene_name(name);
      if (!accepted) return std::unexpected(accepted.error());
      return deps.store->change([&](PresetsFile& file) -> std::expected<void, std::string> {
        Preset* scene = first_scene(file, id);
        if (scene == nullptr) return scene_not_found();
        scene->name = std::move(*accepted);
        return {};
      });
    });
    if (!renamed) throw CommandError(with_full_stop(renamed.error()));
    co_await internal::announce_scene_change(deps, ctx.ui);
    co_return nullptr;
  });

  table.add("duplicate_preset", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto id = commands::arg<std::string>(args, "id");
    auto copied = internal::run_locked_change(deps, [&]() -> std::expected<Preset, std::string> {
      return deps.store->change([&](PresetsFile& file) -> std::expected<Preset, std::string> {
        const Preset* source = first_scene(file, id);
        if (source == nullptr) return std::unexpected(std::string(kSceneNotFound));
        Preset copy = duplicate_scene(*source, deps);
        file.presets.push_back(copy);
        return copy;
      });
    });
    if (!copied) throw CommandError(with_full_stop(copied.error()));
    co_await internal::announce_scene_change(deps, ctx.ui);
    co_return to_page_json(*copied);
  });

  table.add("delete_preset", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto id = commands::arg<std::string>(args, "id");
    auto deleted = internal::run_locked_change(deps, [&]() -> std::expected<void, std::string> {
      return deps.store->change([&](PresetsFile& file) -> std::expected<void, std::string> {
        if (std::erase_if(file.presets, [&](const Preset& scene) { return scene.id == id; }) == 0) {
          return scene_not_found();
        }
        if (file.active == id) file.active.reset();
        return {};
      });
    });
    if (!deleted) throw CommandError(with_full_stop(deleted.error()));
    co_await internal::announce_scene_change(deps, ctx.ui);
    co_return nullptr;
  });

  table.add("set_active_preset", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto id = commands::opt_arg<std::string>(args, "id");
    auto chosen = internal::run_locked_change(deps, [&]() -> std::expected<void, std::string> {
      return deps.store->change([&](PresetsFile& file) -> std::expected<void, std::string> {
        if (id && first_scene(file, *id) == nullptr) return scene_not_found();
        file.active = id;
        return {};
      });
    });
    if (!chosen) throw CommandError(with_full_stop(chosen.error()));
    co_await internal::announce_scene_change(deps, ctx.ui);
    co_return nullptr;
  });

  table.add("reorder_presets", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto ids = commands::arg<std::vector<std::string>>(args, "ids");
    auto reordered = internal::run_locked_change(deps, [&]() -> std::expected<void, std::string> {
      return deps.store->change([&](PresetsFile& file) -> std::expected<void, std::string> {
        if (!is_scene_order(file, ids)) return std::unexpected(std::string("Ordre invalide"));
        std::map<std::string_view, std::size_t, std::less<>> position;
        for (std::size_t i = 0; i < ids.size(); ++i) position.emplace(ids[i], i);
        std::stable_sort(file.presets.begin(), file.presets.end(),
                         [&](const Preset& a, const Preset& b) { return position.at(a.id) < position.at(b.id); });
        return {};
      });
    });
    if (!reordered) throw CommandError(with_full_stop(reordered.error()));
    co_await internal::announce_scene_change(deps, ctx.ui);
    co_return nullptr;
  });
}

}  // namespace

std::string new_short_id() { return new_uuid().substr(0, 8); }

std::string duplicate_name(std::string_view source) {
  constexpr std::size_t kKeptChars = kSceneNameLimitChars - kCopySuffix.size();
  std::size_t chars = 0;
  std::size_t end = 0;
  for (; end < source.size(); ++end) {
    const bool starts_char = (static_cast<unsigned char>(source[end]) & 0xC0) != 0x80;
    if (starts_char && chars++ == kKeptChars) break;
  }
  std::string name(source.substr(0, end));
  name += kCopySuffix;
  return name;
}

std::expected<void, std::string> emit_presets_changed(UiEvents& ui, const PresetsFile& file) {
  return ui.emit("presets_changed", to_page_json(file));
}

boost::asio::awaitable<void> internal::announce_scene_change(const SceneCommandDeps& deps, UiEvents* ui) {
  std::expected<void, std::string> sent = std::unexpected(std::string(kLiveNotStartedText));
  if (deps.send_reload_rules) sent = co_await deps.send_reload_rules();
  if (!sent) scene_commands_log().warn("preset saved, rules not reloaded: {}", sent.error());
  if (ui != nullptr) {
    if (auto emitted = emit_presets_changed(*ui, deps.store->presets_snapshot()); !emitted) {
      scene_commands_log().warn("emit presets_changed: {}", emitted.error());
    }
  }
}

SceneCommandDeps complete_scene_deps(SceneCommandDeps deps) {
  if (!deps.lock) deps.lock = std::make_shared<SceneCommandsLock>();
  if (!deps.active_scene) deps.active_scene = std::make_shared<ActiveSceneSource>(deps.store);
  if (!deps.new_short_id) deps.new_short_id = [] { return new_short_id(); };
  if (!deps.bundles) deps.bundles = std::make_shared<SceneFileBundles>(deps.store, deps.export_scene);
  if (!deps.import_scene) {
    deps.import_scene = [store = deps.store, clock = deps.clock](std::string_view text, const ImportConsent&) {
      return import_scene_file(*store, text, clock.get());
    };
  }
  return deps;
}

void register_scene_commands(commands::CommandTable& table, SceneCommandDeps deps) {
  deps = complete_scene_deps(std::move(deps));
  register_scene_list_commands(table, deps);
  internal::register_save_rules_command(table, deps);
  internal::register_transfer_commands(table, deps);
}

}  // namespace trovalen::presets
