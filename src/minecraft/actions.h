// The Minecraft actions: named lists of console commands that scenes send to the game
// "minecraft", their checks, the built-in defaults, the store file minecraft-actions.json and the
// list operations that the commands apply to a copy before it is written.
#pragma once

#include "base/json.h"
#include "base/json_mapping.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::minecraft {

struct MinecraftAction {
  std::string id;  // empty only in an action sent for creation
  std::string name;
  std::string icon;
  std::string description;
  std::vector<std::string> commands;
  std::uint64_t delay_ms = 0;

  friend bool operator==(const MinecraftAction&, const MinecraftAction&) = default;
};

using MinecraftActions = std::vector<MinecraftAction>;

inline constexpr std::size_t kMaxMinecraftActions = 200;
inline constexpr std::string_view kMinecraftActionsFileName = "minecraft-actions.json";

// The action object, keys in field order.
json::Json to_json(const MinecraftAction& action);
json::Json to_json(const MinecraftActions& actions);
// Reads an action object: `name` and `commands` required, the rest defaulted; the error says why
// the value is not an action.
[[nodiscard]] std::expected<MinecraftAction, json::MapError> action_from_json(const json::Json& value);

// The normalised action (trimmed texts, checked commands without their leading "/"), or a French
// refusal.
[[nodiscard]] std::expected<MinecraftAction, std::string> validate_minecraft_action(const MinecraftAction& action);

// The twenty built-in actions, in their order.
MinecraftActions default_minecraft_actions();

// A free id made from the name: its slug, then "-2", "-3"... while the list holds it.
std::string new_action_id(std::string_view name, const MinecraftActions& actions);

// Inserts a validated action (an empty id gets new_action_id) or replaces the action of the same
// id in its place; the new list and the stored action, or "Trop d'actions (200 max)".
struct UpsertResult {
  MinecraftActions actions;
  MinecraftAction stored;
};
[[nodiscard]] std::expected<UpsertResult, std::string> upsert_minecraft_action(MinecraftActions actions,
                                                                               MinecraftAction action);
// Removes the actions whose id is exactly `id`, or "Action Minecraft introuvable".
[[nodiscard]] std::expected<MinecraftActions, std::string> remove_minecraft_action(MinecraftActions actions,
                                                                                   std::string_view id);
// Appends the built-in actions whose id the list lacks. Refused, with the count, when that would
// take the list above 200 actions (the next start would drop the overflow).
[[nodiscard]] std::expected<MinecraftActions, std::string> restore_default_actions(MinecraftActions actions);

// The list read at start-up and the notices for the start-up warnings, in the order they arose.
struct MinecraftActionsLoad {
  MinecraftActions actions;
  std::vector<std::string> warnings;
};

// Reads minecraft-actions.json: no file gives the defaults; a damaged file its backup (written
// back in its place) or the defaults; invalid, repeated or surplus actions are dropped and
// counted. Never fails.
MinecraftActionsLoad load_minecraft_actions(const std::filesystem::path& path);
// Writes the whole list (pretty JSON) through the atomic store save; the error is the cause.
[[nodiscard]] std::expected<void, std::string> save_minecraft_actions(const std::filesystem::path& path,
                                                                      const MinecraftActions& actions);

}  // namespace trovalen::minecraft
