// What the scenes need of the game catalogues: each catalogue game's action ids and the actions
// that name a replacement, and the registry of games added while the application runs. The game
// catalogue owns the full records; it hands the scenes these views of them.
#pragma once

#include "base/json.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::presets {

// A game's action ids, compared byte for byte.
using ActionIds = std::set<std::string, std::less<>>;

// The action that takes over from a retired one, with parameter values of its own.
struct ActionReplacement {
  std::string action;
  json::Json params;  // an object of parameter values
};

// One action of a catalogue game, as far as the scenes read it.
struct CatalogAction {
  std::string id;
  bool hidden = false;
  std::vector<std::string> params;  // the names of its parameters, in order
  std::optional<ActionReplacement> replaced_by;
};

// One catalogue game, as far as the scenes read it.
struct CatalogGame {
  std::string game;
  std::vector<CatalogAction> actions;
};

// The registry of games added while the application runs (custom games, Minecraft,
// collaborators' games), kept by the game catalogue.
class RegisteredGames {
 public:
  virtual ~RegisteredGames() = default;
  // The action ids of a registered game; none when no such game is registered.
  [[nodiscard]] virtual std::optional<ActionIds> catalog_action_ids(std::string_view game) const = 0;
};

}  // namespace trovalen::presets
