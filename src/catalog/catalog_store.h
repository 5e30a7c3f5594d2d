// The loading of the built-in catalogues at start-up, and the store of the games registered while
// the application runs (custom games, the Minecraft link, collaborators' games).
#pragma once

#include "catalog/builtin.h"
#include "catalog/records.h"
#include "presets/catalog.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::catalog {

// Resolves a path relative to the application's resource folder; nothing when there is none.
using ResourceResolver = std::function<std::optional<std::filesystem::path>(std::string_view relative)>;

// One entry per row that gives a valid catalogue, in table order: the installed file
// "resources/catalogs/<id>.json" when it reads and validates, else the row's own text. Failures
// are logged; loading never fails as a whole.
[[nodiscard]] std::vector<GameCatalog> load_game_catalogs(std::span<const BuiltinCatalog> rows,
                                                          const ResourceResolver& resolve);

// The games registered at run time, behind a reader-writer lock. Reads return copies.
class CatalogStore final : public presets::RegisteredGames {
 public:
  explicit CatalogStore(std::set<std::string, std::less<>> reserved = {});

  // Adds or replaces a game; refuses a blank id, a reserved id and an invalid catalogue with a
  // French message.
  [[nodiscard]] std::expected<void, std::string> register_catalog_game(GameCatalog catalog);
  // Forgets a registered game; forgetting an unknown id does nothing.
  void unregister_catalog_game(std::string_view game);

  [[nodiscard]] std::optional<GameCatalog> catalog_game_entry(std::string_view game) const;
  // Copies of every registered game, in the byte order of their ids.
  [[nodiscard]] std::vector<GameCatalog> entries() const;
  [[nodiscard]] std::optional<std::string> catalog_game_label(std::string_view game) const;
  [[nodiscard]] std::optional<presets::ActionIds> catalog_action_ids(std::string_view game) const override;

 private:
  std::set<std::string, std::less<>> reserved_;
  mutable std::shared_mutex mutex_;
  std::map<std::string, GameCatalog, std::less<>> entries_;
};

// The first built-in entry with this id, else the store's entry.
[[nodiscard]] std::optional<GameCatalog> find_catalog(std::span<const GameCatalog> builtin, const CatalogStore& store,
                                                      std::string_view game);

// Every catalogue the interface lists: the built-in entries, then the registered games whose id
// no built-in entry has, the whole sorted by the UTF-8 bytes of their labels (stably).
[[nodiscard]] std::vector<GameCatalog> listed_catalogs(std::span<const GameCatalog> builtin, const CatalogStore& store);

// The labels a game action is shown with (the overlays' action feed).
struct ActionLabels {
  std::string action;
  std::string game;
  bool operator==(const ActionLabels&) const = default;
};

// The action's and the game's labels: a built-in game's action first, then a registered game's;
// an action that no catalogue knows is shown by its id, beside its game's label (built-in, then
// registered) or else the game's id.
[[nodiscard]] ActionLabels catalog_action_labels(std::span<const GameCatalog> builtin, const CatalogStore& store,
                                                 std::string_view game, std::string_view action);

// What the scenes read of a catalogue entry.
[[nodiscard]] presets::CatalogGame scene_view(const GameCatalog& catalog);

}  // namespace trovalen::catalog
