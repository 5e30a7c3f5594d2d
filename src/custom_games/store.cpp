#include "custom_games/store.h"

#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "catalog/catalog_store.h"
#include "catalog/records.h"
#include "custom_games/checks.h"
#include "custom_games/transport.h"
#include "orchestrator/game_router.h"
#include "platform/secret_store.h"
#include "settings/settings.h"

#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::custom_games {

namespace {

namespace fs = std::filesystem;

constexpr auto store_log = logging::logger<"trovalen_app::custom_games">;

constexpr std::string_view kSaveFailed = "Impossible d'enregistrer les jeux personnalisés : {}";

using IdSet = std::set<std::string, std::less<>>;

const CustomGame* find_game(const std::vector<CustomGame>& games, std::string_view id) {
  auto it = std::find_if(games.begin(), games.end(), [&](const CustomGame& g) { return g.id == id; });
  return it == games.end() ? nullptr : &*it;
}

std::optional<std::string> known_password(const CustomGame* game) {
  if (game == nullptr || !game->rcon || !game->rcon->password || game->rcon->password->empty()) return std::nullopt;
  return game->rcon->password;
}

// The file text; the games named in `keep_password` keep their password in the file (the secret
// store could not take it yet, and dropping it would lose it). The entries the load could not take
// follow the games as they were read, so that no save loses them.
std::string file_text(const std::vector<CustomGame>& games, const IdSet& keep_password,
                      const std::vector<std::string>& not_loaded) {
  boost::json::array out;
  for (const auto& game : games) {
    Json value = custom_game_store_json(game);
    if (keep_password.contains(game.id)) {
      if (auto password = known_password(&game)) value.get_object()["rcon"].get_object()["password"] = *password;
    }
    out.push_back(std::move(value));
  }
  std::string text = json::to_pretty(out);
  if (not_loaded.empty()) return text;
  // Their text exactly as the file held it (a member given twice included), before the "]".
  text.resize(text.size() - 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (std::size_t i = 0; i < not_loaded.size(); ++i) {
    text += (i == 0 && games.empty()) ? "\n  " : ",\n  ";
    text += not_loaded[i];
  }
  text += "\n]";
  return text;
}

// How a notice names an entry of the file: its name, else its id, else its place.
std::string entry_label(std::string_view entry_text, std::size_t index) {
  const auto entry = json::parse_strict(entry_text);
  if (const auto* object = entry ? entry->if_object() : nullptr) {
    for (const char* member : {"name", "id"}) {
      if (const Json* text = object->if_contains(member); text && text->is_string() && !text->get_string().empty())
        return std::string(text->get_string());
    }
  }
  return fmt::format("n° {}", index + 1);
}

// A page's edit sends a switched-off action back as it received it: left unchanged, it stays
// switched off rather than refusing the edit of the rest of the game.
CustomGame with_switched_off_kept(CustomGame game, const std::optional<CustomGame>& stored) {
  if (!stored) return game;
  for (auto& action : game.actions) {
    if (action.switched_off) continue;
    for (const auto& before : stored->actions) {
      if (before.switched_off && before.id == action.id && before.name == action.name && before.kind == action.kind) {
        action.switched_off = before.switched_off;
        break;
      }
    }
  }
  return game;
}

std::string no_secret_store_text() { return "aucun coffre disponible"; }

// Removes the passwords from one copy of the store file: a readable copy loses every "password"
// of its connections; a damaged one has each quoted occurrence of the passwords replaced by null.
void scrub_copy(const fs::path& path, const std::vector<std::string>& passwords) {
  auto text = files::read_file(path);
  if (!text) return;
  const auto rewrite = [&](std::string_view bytes) {
    fs::path tmp = path;
    tmp += ".tmp-scrub";
    if (!files::replace_file(path, tmp, bytes, {})) store_log().warn("mot de passe non effacé de {}", path.string());
  };
  if (auto parsed = json::parse_strict(*text); parsed && parsed->is_array()) {
    bool changed = false;
    for (auto& item : parsed->get_array()) {
      auto* game = item.if_object();
      auto* rcon = game ? game->if_contains("rcon") : nullptr;
      if (rcon && rcon->is_object() && rcon->get_object().erase("password") > 0) changed = true;
    }
    if (changed) rewrite(json::to_pretty(*parsed));
    return;
  }
  std::string cleaned = *text;
  bool changed = false;
  for (const auto& password : passwords) {
    if (password.empty()) continue;
    const std::string quoted = boost::json::serialize(boost::json::value(password));
    for (auto pos = cleaned.find(quoted); pos != std::string::npos; pos = cleaned.find(quoted, pos)) {
      cleaned.replace(pos, quoted.size(), "null");
      changed = true;
    }
  }
  if (changed) rewrite(cleaned);
}

// Every copy of the store file that may still hold a password: the ".bak", a leftover ".tmp" and
// the set-aside "custom-games.json.bak-<seconds>" files.
void scrub_password_copies(const fs::path& path, const std::vector<std::string>& passwords) {
  scrub_copy(jsonfile::json_backup_path(path), passwords);
  fs::path tmp = path;
  tmp += ".tmp";
  scrub_copy(tmp, passwords);
  const std::string store_name = path.filename().string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
    if (jsonfile::is_set_aside_name(store_name, entry.path().filename().string())) scrub_copy(entry.path(), passwords);
  }
}

// The text of each element of a JSON array that already parsed, in order.
std::vector<std::string_view> array_elements(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (depth == 1 && start == std::string_view::npos && c != ',' && c != ']') start = i;
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
    if (depth == 1 && c == ',' && start != std::string_view::npos) {
      out.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (depth == 0 && start != std::string_view::npos) {
      out.push_back(text.substr(start, i - start));
      break;
    }
  }
  return out;
}

}  // namespace

std::string password_secret_name(std::string_view game_id) {
  return fmt::format("com.trovalen.zeza/custom_game/{}", game_id);
}

std::string custom_games_file_text(const std::vector<CustomGame>& games) { return file_text(games, {}, {}); }

CustomGameStore::CustomGameStore(fs::path path, CustomGameServices services)
    : path_(std::move(path)), services_(std::move(services)) {}

CustomGameStore::~CustomGameStore() = default;

std::optional<CustomGame> CustomGameStore::custom_game_by_id(std::string_view id) const {
  std::lock_guard lock(list_mutex_);
  const CustomGame* game = find_game(games_, id);
  return game ? std::optional(*game) : std::nullopt;
}

std::vector<CustomGame> CustomGameStore::custom_games_snapshot() const {
  std::lock_guard lock(list_mutex_);
  return games_;
}

std::vector<std::string> CustomGameStore::not_loaded_ids() const {
  std::vector<std::string> ids;
  for (const std::string& entry : not_loaded_) {
    const auto value = json::parse_strict(entry);
    const auto* object = value ? value->if_object() : nullptr;
    const Json* id = object ? object->if_contains("id") : nullptr;
    if (id && id->is_string()) ids.emplace_back(id->get_string());
  }
  return ids;
}

std::shared_ptr<CustomGameTransport> CustomGameStore::transport(std::string_view id) const {
  std::lock_guard lock(transports_mutex_);
  auto it = transports_.find(id);
  return it == transports_.end() ? nullptr : it->second;
}

std::expected<std::vector<CustomGame>, std::string> CustomGameStore::change_list(const Change& change,
                                                                                 const IdSet& password_cleared) {
  std::lock_guard lock(list_mutex_);
  auto next = change(games_);
  if (!next) return std::unexpected(std::move(next.error()));
  if (auto saved = save_locked(*next, password_cleared); !saved) return std::unexpected(std::move(saved.error()));
  games_ = *next;
  return std::move(*next);
}

std::expected<void, std::string> CustomGameStore::save_locked(const std::vector<CustomGame>& next,
                                                              const IdSet& password_cleared) {
  platform::SecretStore* secrets = services_.secrets.get();
  const auto secret_error = [](const platform::PlatformError& error) { return secret_store_error_text(error); };

  // Passwords still waiting in the file go to the secret store first: the same value, so nothing
  // changes in force whatever happens next.
  IdSet in_file_after;
  IdSet moved_now;
  for (const auto& game : next) {
    if (!passwords_in_file_.contains(game.id)) continue;
    auto password = known_password(&game);
    // A new password is a change like any other, made once the file is saved.
    if (!password || password != known_password(find_game(games_, game.id))) continue;
    if (secrets && secrets->set(password_secret_name(game.id), *password)) {
      moved_now.insert(game.id);
    } else {
      in_file_after.insert(game.id);
    }
  }

  if (auto saved = jsonfile::save_json_file(path_, file_text(next, in_file_after, not_loaded_)); !saved) {
    return std::unexpected(fmt::format(kSaveFailed, files::cause_text(saved.error())));
  }

  // The password changes, once the file holds the new list.
  struct SecretOp {
    std::string id;
    std::optional<std::string> value;   // set this value; none: remove
    std::optional<std::string> before;  // the value in force before, when known
  };
  std::vector<SecretOp> ops;
  for (const auto& game : next) {
    if (in_file_after.contains(game.id) || moved_now.contains(game.id)) continue;
    const CustomGame* old = find_game(games_, game.id);
    auto before = known_password(old);
    auto after = known_password(&game);
    if (after) {
      if (before != after) ops.push_back({game.id, after, before});
      continue;
    }
    const bool connection_gone = old != nullptr && old->rcon && (!game.rcon || game.rcon->method != old->rcon->method);
    if (before || connection_gone || password_cleared.contains(game.id)) ops.push_back({game.id, std::nullopt, before});
  }
  for (const auto& old : games_) {
    if (find_game(next, old.id) == nullptr) ops.push_back({old.id, std::nullopt, known_password(&old)});
  }

  for (std::size_t done = 0; done < ops.size(); ++done) {
    const SecretOp& op = ops[done];
    std::expected<void, platform::PlatformError> applied;
    if (op.value) {
      applied = secrets ? secrets->set(password_secret_name(op.id), *op.value)
                        : std::unexpected(platform::PlatformError{platform::PlatformErrorKind::unsupported, {}, {}, 0});
    } else if (secrets) {
      applied = secrets->remove(password_secret_name(op.id));
    }
    if (applied) continue;
    // Put back what was in force: the passwords changed so far, then the file.
    const std::string cause = op.value && !secrets ? no_secret_store_text() : secret_error(applied.error());
    for (std::size_t undo = 0; undo < done; ++undo) {
      const SecretOp& back = ops[undo];
      std::expected<void, platform::PlatformError> restored;
      if (back.before) {
        restored = secrets->set(password_secret_name(back.id), *back.before);
      } else if (back.value) {
        restored = secrets->remove(password_secret_name(back.id));
      }
      if (!restored)
        store_log().error("mot de passe du jeu {} non rétabli : {}", back.id, secret_error(restored.error()));
    }
    if (auto restored = jsonfile::save_json_file(path_, file_text(games_, passwords_in_file_, not_loaded_));
        !restored) {
      store_log().error("{} non rétabli : {}", path_.string(), restored.error().message());
    }
    return std::unexpected(fmt::format(kSaveFailed, cause));
  }

  for (const auto& op : ops) unread_passwords_.erase(op.id);
  std::erase_if(unread_passwords_, [&](const std::string& id) { return find_game(next, id) == nullptr; });
  std::vector<std::string> left_file;
  for (const auto& id : passwords_in_file_) {
    if (in_file_after.contains(id)) continue;
    if (auto password = known_password(find_game(games_, id))) left_file.push_back(*password);
  }
  passwords_in_file_ = std::move(in_file_after);
  if (!left_file.empty()) scrub_password_copies(path_, left_file);
  return {};
}

LoadedCustomGames load_custom_games(const fs::path& data_folder, CustomGameServices services) {
  const fs::path path = data_folder / kStoreFileName;
  LoadedCustomGames result;
  // Each game is parsed on its own, so that a game giving one member twice is dropped alone.
  std::vector<std::expected<Json, json::ParseError>> items;
  std::vector<std::string> item_texts;
  auto outcome = jsonfile::load_store(path, {}, [&](std::string_view text) -> std::expected<void, std::string> {
    auto parsed = json::parse_strict(text);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    if (!parsed->is_array()) return std::unexpected(std::string("liste attendue"));
    items.clear();
    item_texts.clear();
    for (std::string_view element : array_elements(text)) {
      items.push_back(json::parse_strict(element, {.reject_duplicate_keys = true}));
      item_texts.emplace_back(trim_white_space(element));
    }
    return {};
  });
  if (outcome.notice) result.notices.push_back(std::move(*outcome.notice));

  // A game that a check of this version refuses in a file an older one wrote keeps its place: an
  // action refused is switched off, and an entry that cannot be taken at all stays in the file as
  // it was. Each is named to the user with the reason.
  std::vector<CustomGame> games;
  std::vector<std::string> not_loaded;
  IdSet passwords_from_file;
  if (outcome.loaded) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto& item = items[i];
      auto read = item ? read_custom_game(*item) : std::unexpected(item.error().to_string());
      auto checked = read ? validate_stored_custom_game(*read) : std::unexpected(read.error());
      if (checked && find_game(games, checked->id) != nullptr) {
        checked = std::unexpected(std::string("un autre jeu a le même identifiant"));
      } else if (checked && games.size() >= kMaxCustomGames) {
        checked = std::unexpected(fmt::format("plus de {} jeux", kMaxCustomGames));
      }
      if (!checked) {
        const std::string label = entry_label(item_texts[i], i);
        store_log().warn("jeu personnalisé {} non chargé : {}", label, checked.error());
        result.notices.push_back(
            fmt::format("Jeux personnalisés : le jeu « {} » n'a pas pu être chargé ({}) ; il reste tel quel dans {}.",
                        label, checked.error(), kStoreFileName));
        not_loaded.push_back(item_texts[i]);
        continue;
      }
      for (const auto& action : checked->actions) {
        if (!action.switched_off) continue;
        store_log().warn("jeu personnalisé {} : action {} désactivée : {}", checked->id, action.id,
                         *action.switched_off);
        result.notices.push_back(
            fmt::format("Jeux personnalisés : l'action « {} » du jeu « {} » est désactivée ({}). Modifiez-la pour la "
                        "réactiver.",
                        action.name, checked->name, *action.switched_off));
      }
      if (known_password(&*checked)) passwords_from_file.insert(checked->id);
      games.push_back(std::move(*checked));
    }
  }

  auto store = std::make_shared<CustomGameStore>(path, std::move(services));
  store->not_loaded_ = std::move(not_loaded);
  platform::SecretStore* secrets = store->services_.secrets.get();
  std::vector<std::string> moved_passwords;
  for (auto& game : games) {
    if (!game.rcon) continue;
    const std::string name = password_secret_name(game.id);
    if (passwords_from_file.contains(game.id)) {
      auto moved = secrets
                       ? secrets->set(name, *game.rcon->password)
                       : std::unexpected(platform::PlatformError{platform::PlatformErrorKind::unsupported, {}, {}, 0});
      if (moved) {
        moved_passwords.push_back(*game.rcon->password);
      } else {
        store->passwords_in_file_.insert(game.id);
        store_log().warn("mot de passe du jeu {} laissé dans {} : {}", game.id, kStoreFileName,
                         secrets ? secret_store_error_text(moved.error()) : no_secret_store_text());
      }
      continue;
    }
    if (!secrets) continue;
    auto stored = secrets->get(name);
    if (!stored) {
      store->unread_passwords_.insert(game.id);
      store_log().warn("mot de passe du jeu {} illisible dans le coffre : {}", game.id,
                       secret_store_error_text(stored.error()));
    } else if (*stored) {
      game.rcon->password = std::move(**stored);
    }
  }
  store->games_ = games;
  if (!moved_passwords.empty() || outcome.from_backup) {
    if (auto saved = jsonfile::save_json_file(path, file_text(games, store->passwords_in_file_, store->not_loaded_));
        !saved) {
      store_log().warn("{} non réécrit : {}", path.string(), saved.error().message());
    } else if (!moved_passwords.empty()) {
      scrub_password_copies(path, moved_passwords);
    }
  }

  for (const auto& game : store->custom_games_snapshot()) {
    if (auto registered = register_custom_game_transport(*store, game); !registered) {
      store_log().error("jeu personnalisé {} non enregistré : {}", game.id, registered.error());
    }
  }
  result.store = std::move(store);
  return result;
}

catalog::GameCatalog custom_game_catalog(const CustomGame& game) {
  catalog::GameCatalog entry;
  entry.game = game.id;
  entry.label = game.name;
  entry.transport = catalog::GameTransport::none;
  for (const auto& action : game.actions) {
    catalog::ActionDef def;
    def.id = action.id;
    def.label = action.name;
    if (std::holds_alternative<KeyAction>(action.kind)) {
      def.category = "Touches clavier";
    } else if (std::holds_alternative<WebhookAction>(action.kind)) {
      def.category = "Webhooks";
    } else {
      def.category = "Commandes RCON";
    }
    if (!std::holds_alternative<RconAction>(action.kind)) {
      catalog::ParamDef repetitions;
      repetitions.name = "repetitions";
      repetitions.label = "Répétitions";
      repetitions.kind = catalog::ParamKind::int_;
      repetitions.min = 1;
      repetitions.max = 2147483647;
      repetitions.default_value = Json(1);
      def.params.push_back(std::move(repetitions));
    }
    entry.actions.push_back(std::move(def));
  }
  return entry;
}

std::expected<void, std::string> register_custom_game_transport(CustomGameStore& store, const CustomGame& game) {
  const auto& services = store.services_;
  if (services.catalog) {
    if (auto registered = services.catalog->register_catalog_game(custom_game_catalog(game)); !registered) {
      return std::unexpected(fmt::format("Jeu personnalisé refusé : {}", registered.error()));
    }
  }
  std::lock_guard lock(store.transports_mutex_);
  if (auto it = store.transports_.find(game.id); it != store.transports_.end()) {
    it->second->replace_snapshot(game);
    return {};
  }
  auto transport = std::make_shared<CustomGameTransport>(game, services.app_token, services.transport_services);
  if (services.router && !services.router->register_game_transport(game.id, transport, false)) {
    if (services.catalog) services.catalog->unregister_catalog_game(game.id);
    return std::unexpected(fmt::format("Jeu personnalisé refusé : identifiant réservé ({})", game.id));
  }
  store.transports_.insert_or_assign(game.id, std::move(transport));
  return {};
}

std::vector<CustomGame> notify_custom_games_changed(CustomGameStore& store) {
  std::vector<CustomGame> games = store.custom_games_snapshot();
  if (store.services().on_change) store.services().on_change(custom_game_summaries(games));
  return games;
}

std::expected<CustomGame, std::string> replace_custom_game(CustomGameStore& store, const CustomGame& game,
                                                           const IdSet& password_cleared) {
  auto checked = validate_custom_game(with_switched_off_kept(game, store.custom_game_by_id(game.id)));
  if (!checked) return std::unexpected(std::move(checked.error()));
  auto changed = store.change_list(
      [&](const std::vector<CustomGame>& games) -> std::expected<std::vector<CustomGame>, std::string> {
        std::vector<CustomGame> next = games;
        auto it = std::find_if(next.begin(), next.end(), [&](const CustomGame& g) { return g.id == checked->id; });
        if (it == next.end()) return std::unexpected(std::string("Jeu personnalisé introuvable"));
        *it = *checked;
        return next;
      },
      password_cleared);
  if (!changed) return std::unexpected(std::move(changed.error()));
  return std::move(*checked);
}

std::expected<CustomGame, std::string> update_custom_game(CustomGameStore& store, const CustomGame& previous,
                                                          const CustomGame& next, const IdSet& password_cleared) {
  auto stored = replace_custom_game(store, next, password_cleared);
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto registered = register_custom_game_transport(store, *stored);
  if (registered) {
    notify_custom_games_changed(store);
    return std::move(*stored);
  }
  if (auto back = replace_custom_game(store, previous)) (void)register_custom_game_transport(store, *back);
  return std::unexpected(std::move(registered.error()));
}

std::set<std::string, std::less<>> taken_game_ids(const CustomGameStore& store) {
  IdSet taken(store.services().reserved_ids.begin(), store.services().reserved_ids.end());
  for (std::string& id : store.not_loaded_ids()) taken.insert(std::move(id));
  if (store.services().scene_game_ids) {
    for (auto& id : store.services().scene_game_ids()) {
      if (id.size() > kGameIdPrefix.size() && id.starts_with(kGameIdPrefix)) taken.insert(std::move(id));
    }
  }
  return taken;
}

std::string imported_game_id(const CustomGameStore& store, std::string_view base) {
  const IdSet taken = taken_game_ids(store);
  const std::vector<CustomGame> games = store.custom_games_snapshot();
  const std::string slug = unique_slug(base, 41, "jeu", [&](std::string_view candidate) {
    const std::string id = fmt::format("{}{}", kGameIdPrefix, candidate);
    return taken.contains(id) || find_game(games, id) != nullptr;
  });
  return fmt::format("{}{}", kGameIdPrefix, slug);
}

std::expected<void, std::string> append_custom_game(CustomGameStore& store, const CustomGame& game) {
  auto changed = store.change_list(
      [&](const std::vector<CustomGame>& games) -> std::expected<std::vector<CustomGame>, std::string> {
        if (find_game(games, game.id) != nullptr) return std::unexpected(fmt::format("Le jeu {} existe déjà", game.id));
        if (games.size() >= kMaxCustomGames) {
          return std::unexpected(fmt::format("Trop de jeux personnalisés ({} max)", kMaxCustomGames));
        }
        std::vector<CustomGame> next = games;
        next.push_back(game);
        return next;
      });
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

std::expected<CustomGame, std::string> add_imported_custom_game(CustomGameStore& store, const CustomGame& game) {
  std::lock_guard change(store.change_lock());
  auto checked = validate_custom_game(game);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (auto appended = append_custom_game(store, *checked); !appended) return std::unexpected(appended.error());
  if (auto registered = register_custom_game_transport(store, *checked); !registered) {
    if (auto removed = remove_game_from_store(store, checked->id); !removed) {
      store_log().error("jeu personnalisé {} refusé mais non retiré : {}", checked->id, removed.error());
    }
    return std::unexpected(std::move(registered.error()));
  }
  notify_custom_games_changed(store);
  return std::move(*checked);
}

std::expected<std::vector<CustomGame>, std::string> remove_game_from_store(CustomGameStore& store,
                                                                           std::string_view id) {
  return store.change_list(
      [&](const std::vector<CustomGame>& games) -> std::expected<std::vector<CustomGame>, std::string> {
        std::vector<CustomGame> next = games;
        if (std::erase_if(next, [&](const CustomGame& g) { return g.id == id; }) == 0) {
          return std::unexpected(std::string("Jeu personnalisé introuvable"));
        }
        return next;
      });
}

void forget_game_runtime(CustomGameStore& store, std::string_view id) {
  std::shared_ptr<CustomGameTransport> transport;
  {
    std::lock_guard lock(store.transports_mutex_);
    if (auto it = store.transports_.find(id); it != store.transports_.end()) {
      transport = std::move(it->second);
      store.transports_.erase(it);
    }
  }
  if (transport) transport->shutdown();
}

std::expected<std::vector<CustomGame>, std::string> remove_custom_game(CustomGameStore& store, std::string_view id) {
  std::lock_guard change(store.change_lock());
  auto removed = remove_game_from_store(store, id);
  if (!removed) return std::unexpected(std::move(removed.error()));
  const std::string game_id(id);
  forget_game_runtime(store, game_id);
  const auto& services = store.services_;
  if (services.router) services.router->unregister_game_transport(game_id);
  if (services.catalog) services.catalog->unregister_catalog_game(id);
  return notify_custom_games_changed(store);
}

}  // namespace trovalen::custom_games
