#include "catalog/catalog_store.h"

#include "base/logging.h"
#include "base/text.h"
#include "catalog/reading.h"
#include "catalog/validation.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

namespace trovalen::catalog {

namespace {

constexpr auto catalog_store_log = logging::logger<"trovalen_app::catalog">;

// The whole file as UTF-8 text; nothing when it cannot be read or is not UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = std::move(out).str();
  if (utf8_lossy(text) != text) return std::nullopt;
  return text;
}

}  // namespace

bool is_builtin_game_id(std::span<const BuiltinCatalog> rows, std::string_view id) {
  return std::any_of(rows.begin(), rows.end(), [&](const BuiltinCatalog& row) { return row.id == id; });
}

std::vector<GameCatalog> load_game_catalogs(std::span<const BuiltinCatalog> rows, const ResourceResolver& resolve) {
  std::vector<GameCatalog> loaded;
  for (const auto& row : rows) {
    std::optional<GameCatalog> entry;
    auto path = resolve ? resolve(fmt::format("resources/catalogs/{}.json", row.id)) : std::nullopt;
    if (auto text = path ? read_utf8_file(*path) : std::nullopt) {
      auto installed = parse_game_catalog_text(*text);
      if (installed) {
        entry = std::move(*installed);
      } else {
        catalog_store_log().warn("installed catalog is invalid ({}); using the embedded copy", installed.error());
      }
    }
    if (!entry) {
      auto builtin = parse_game_catalog_text(row.text);
      if (!builtin) {
        catalog_store_log().error("catalog {} is invalid: {}", row.id, builtin.error());
        continue;
      }
      entry = std::move(*builtin);
    }
    entry->pack = false;
    loaded.push_back(std::move(*entry));
  }
  return loaded;
}

CatalogStore::CatalogStore(std::set<std::string, std::less<>> reserved) : reserved_(std::move(reserved)) {}

std::expected<void, std::string> CatalogStore::register_catalog_game(GameCatalog catalog) {
  if (trim_white_space(catalog.game).empty()) return std::unexpected(std::string("Identifiant de jeu vide"));
  if (reserved_.contains(catalog.game)) {
    return std::unexpected(fmt::format("Identifiant de jeu réservé : {}", catalog.game));
  }
  if (auto refusal = validate_catalog(catalog))
    return std::unexpected(fmt::format("Catalogue invalide : {}", *refusal));
  std::unique_lock lock(mutex_);
  std::string game = catalog.game;
  entries_.insert_or_assign(std::move(game), std::move(catalog));
  return {};
}

void CatalogStore::unregister_catalog_game(std::string_view game) {
  std::unique_lock lock(mutex_);
  if (auto it = entries_.find(game); it != entries_.end()) entries_.erase(it);
}

std::optional<GameCatalog> CatalogStore::catalog_game_entry(std::string_view game) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(game);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

std::vector<GameCatalog> CatalogStore::entries() const {
  std::shared_lock lock(mutex_);
  std::vector<GameCatalog> out;
  out.reserve(entries_.size());
  for (const auto& [id, entry] : entries_) out.push_back(entry);
  return out;
}

std::optional<std::string> CatalogStore::catalog_game_label(std::string_view game) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(game);
  if (it == entries_.end()) return std::nullopt;
  return it->second.label;
}

std::optional<presets::ActionIds> CatalogStore::catalog_action_ids(std::string_view game) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(game);
  if (it == entries_.end()) return std::nullopt;
  presets::ActionIds ids;
  for (const auto& action : it->second.actions) ids.insert(action.id);
  return ids;
}

std::vector<GameCatalog> listed_catalogs(std::span<const GameCatalog> builtin, const CatalogStore& store) {
  std::vector<GameCatalog> list(builtin.begin(), builtin.end());
  for (auto& entry : store.entries()) {
    bool shadowed =
        std::any_of(builtin.begin(), builtin.end(), [&](const GameCatalog& c) { return c.game == entry.game; });
    if (!shadowed) list.push_back(std::move(entry));
  }
  // Strings compare as unsigned bytes (char_traits<char>), which orders UTF-8 labels by code point.
  std::stable_sort(list.begin(), list.end(),
                   [](const GameCatalog& a, const GameCatalog& b) { return a.label < b.label; });
  return list;
}

std::optional<GameCatalog> find_catalog(std::span<const GameCatalog> builtin, const CatalogStore& store,
                                        std::string_view game) {
  auto it = std::find_if(builtin.begin(), builtin.end(), [&](const GameCatalog& c) { return c.game == game; });
  if (it != builtin.end()) return *it;
  return store.catalog_game_entry(game);
}

ActionLabels catalog_action_labels(std::span<const GameCatalog> builtin, const CatalogStore& store,
                                   std::string_view game, std::string_view action) {
  const auto action_of = [&](const GameCatalog& catalog) -> const ActionDef* {
    auto it = std::find_if(catalog.actions.begin(), catalog.actions.end(),
                           [&](const ActionDef& a) { return a.id == action; });
    return it == catalog.actions.end() ? nullptr : &*it;
  };
  const GameCatalog* built_in = nullptr;
  for (const GameCatalog& catalog : builtin) {
    if (catalog.game != game) continue;
    if (!built_in) built_in = &catalog;
    if (const ActionDef* found = action_of(catalog)) return {found->label, catalog.label};
  }
  const std::optional<GameCatalog> registered = store.catalog_game_entry(game);
  if (registered) {
    if (const ActionDef* found = action_of(*registered)) return {found->label, registered->label};
  }
  if (built_in) return {std::string(action), built_in->label};
  if (registered) return {std::string(action), registered->label};
  return {std::string(action), std::string(game)};
}

presets::CatalogGame scene_view(const GameCatalog& catalog) {
  presets::CatalogGame game{catalog.game, {}};
  for (const auto& action : catalog.actions) {
    presets::CatalogAction view{action.id, action.hidden, {}, std::nullopt};
    for (const auto& param : action.params) view.params.push_back(param.name);
    if (action.replaced_by) {
      boost::json::object params;
      for (const auto& [key, value] : action.replaced_by->params) params[key] = value;
      view.replaced_by = presets::ActionReplacement{action.replaced_by->action, std::move(params)};
    }
    game.actions.push_back(std::move(view));
  }
  return game;
}

}  // namespace trovalen::catalog
