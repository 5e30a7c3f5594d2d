// The scene change frame shared by the scene commands: the locked part (active scene before,
// checks and change, active scene after, the live history told) and what follows it once the
// lock is released (the rules-reload request, then presets_changed).
#pragma once

#include "presets/scene_commands.h"

#include <boost/asio/awaitable.hpp>

#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::presets::internal {

inline constexpr std::string_view kSceneNotFound = "Scène introuvable";

// Runs `body` (the command's checks and its change through the store) under the scene
// commands' lock. When it succeeds and the active scene is no longer the one read before it,
// the live history is told the new one before the lock is released.
template <class Body>
auto run_locked_change(const SceneCommandDeps& deps, Body&& body) -> std::invoke_result_t<Body> {
  std::lock_guard lock(*deps.lock);
  const ActiveScene before = deps.active_scene->active_scene();
  auto result = std::forward<Body>(body)();
  if (result) {
    ActiveScene after = deps.active_scene->active_scene();
    if (after != before && deps.note_active_scene) deps.note_active_scene(after);
  }
  return result;
}

// After a saved change, with the lock released: asks the live task to reload the rules, then
// pushes the scenes to the pages. Each failure is logged as a warning; the change stands.
boost::asio::awaitable<void> announce_scene_change(const SceneCommandDeps& deps, UiEvents* ui);

// save_preset_rules.
void register_save_rules_command(commands::CommandTable& table, const SceneCommandDeps& deps);
// export_preset, import_preset.
void register_transfer_commands(commands::CommandTable& table, const SceneCommandDeps& deps);

}  // namespace trovalen::presets::internal
