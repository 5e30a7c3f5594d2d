#include "custom_games/scene_import.h"

#include "base/json.h"
#include "base/logging.h"
#include "base/text.h"
#include "custom_games/checks.h"
#include "custom_games/store.h"
#include "custom_games/webhook_hosts.h"
#include "presets/catalog.h"
#include "presets/scene_file.h"
#include "webhook_address/address.h"

#include <fmt/format.h>

namespace trovalen::custom_games {

namespace {

constexpr auto scene_import_log = logging::logger<"trovalen_app::custom_games::import">;

constexpr std::string_view kUnreadableScene = "Fichier de scène illisible";
constexpr std::string_view kMinecraft = "minecraft";

using Object = boost::json::object;

struct HeadAction {
  std::string game;
  std::string action_id;
};

struct Head {
  std::string game;
  std::vector<std::vector<HeadAction>> rules;
};

std::optional<Head> read_head(const Json& root) {
  const Object* object = root.if_object();
  const Json* scene = object ? object->if_contains("scene") : nullptr;
  if (scene == nullptr || !scene->is_object()) return std::nullopt;
  const Object& s = scene->get_object();
  const Json* game = s.if_contains("game");
  if (game == nullptr || !game->is_string()) return std::nullopt;
  Head head{std::string(game->get_string()), {}};
  if (const Json* rules = s.if_contains("rules")) {
    if (!rules->is_array()) return std::nullopt;
    for (const Json& rule : rules->get_array()) {
      if (!rule.is_object()) return std::nullopt;
      std::vector<HeadAction> actions;
      if (const Json* list = rule.get_object().if_contains("actions")) {
        if (!list->is_array()) return std::nullopt;
        for (const Json& action : list->get_array()) {
          if (!action.is_object()) return std::nullopt;
          const Json* g = action.get_object().if_contains("game");
          const Json* id = action.get_object().if_contains("action_id");
          if (g == nullptr || !g->is_string() || id == nullptr || !id->is_string()) return std::nullopt;
          actions.push_back({std::string(g->get_string()), std::string(id->get_string())});
        }
      }
      head.rules.push_back(std::move(actions));
    }
  }
  return head;
}

bool is_custom_id(std::string_view id) { return id.starts_with(kGameIdPrefix); }

std::expected<CustomGame, std::string> read_definition(const Json& value) {
  auto read = read_custom_game(value);
  if (!read) return std::unexpected(std::string("Définition du jeu personnalisé illisible"));
  return *read;
}

// The definition checked as an import checks it: without its connection, validated, and every
// web-hook address allowed for an imported game.
std::expected<CustomGame, std::string> validated_definition(const CustomGame& definition) {
  CustomGame shared = without_rcon(definition);
  // Whatever the document says, a game from a scene is an imported one.
  shared.imported = true;
  auto checked = validate_custom_game(shared);
  if (!checked) return std::unexpected(fmt::format("Jeu personnalisé non importé : {}", checked.error()));
  for (const auto& action : checked->actions) {
    const auto* hook = std::get_if<WebhookAction>(&action.kind);
    if (hook == nullptr) continue;
    if (auto allowed = check_imported_webhook_url(hook->url); !allowed) {
      return std::unexpected(
          fmt::format("Jeu personnalisé non importé : action « {} » : {}", action.name, allowed.error()));
    }
  }
  return std::move(*checked);
}

// Games compare by what they do: neither their connection nor the import mark count.
bool same_game(const CustomGame& a, const CustomGame& b) {
  CustomGame left = without_rcon(a);
  CustomGame right = without_rcon(b);
  left.imported = right.imported = false;
  return left == right;
}

void retarget_scene_game(Json& document, std::string_view from, std::string_view to) {
  Object& root = document.get_object();
  Object& scene = root["scene"].get_object();
  scene["game"] = to;
  if (Json* rules = scene.if_contains("rules"); rules && rules->is_array()) {
    for (Json& rule : rules->get_array()) {
      Json* actions = rule.is_object() ? rule.get_object().if_contains("actions") : nullptr;
      if (actions == nullptr || !actions->is_array()) continue;
      for (Json& action : actions->get_array()) {
        Json* game = action.is_object() ? action.get_object().if_contains("game") : nullptr;
        if (game && game->is_string() && game->get_string() == from) *game = to;
      }
    }
  }
  if (Json* custom = root.if_contains("custom_game"); custom && custom->is_object()) custom->get_object()["id"] = to;
}

std::expected<presets::ImportedPreset, std::string> import_document(const SceneImportDeps& deps,
                                                                    std::string_view text) {
  return presets::import_scene_file(*deps.scenes, text, deps.clock.get());
}

}  // namespace

std::optional<CustomGame> find_equal_custom_game(const std::vector<CustomGame>& games, const CustomGame& definition) {
  for (const auto& game : games) {
    CustomGame renamed = game;
    renamed.id = definition.id;
    if (same_game(renamed, definition)) return game;
  }
  return std::nullopt;
}

std::vector<std::string> imported_game_notes(const CustomGame& game) {
  std::vector<std::string> notes;
  for (const auto& action : game.actions) {
    if (const auto* hook = std::get_if<WebhookAction>(&action.kind)) {
      notes.push_back(fmt::format(
          "Jeu « {} » : l'action « {} » envoie une requête à {} (vérifiez cette adresse avant d'activer la scène).",
          game.name, action.name, webhook_address::webhook_host_label(hook->url)));
    } else if (const auto* key = std::get_if<KeyAction>(&action.kind)) {
      notes.push_back(
          fmt::format("Jeu « {} » : l'action « {} » appuie sur la touche {} (vérifiez-la avant d'activer la scène).",
                      game.name, action.name, key->binding));
    } else if (const auto* rcon = std::get_if<RconAction>(&action.kind)) {
      std::string commands;
      for (const auto& command : rcon->commands) {
        if (!commands.empty()) commands += " ; ";
        commands += command;
      }
      notes.push_back(fmt::format(
          "Jeu « {} » : l'action « {} » envoie à la console du jeu : {} (vérifiez ces commandes avant d'activer la "
          "scène).",
          game.name, action.name, commands));
    }
  }
  return notes;
}

void export_scene_custom_game(const CustomGameStore& store, std::string_view game, boost::json::object& document) {
  if (!is_custom_id(game)) return;
  std::optional<CustomGame> found = store.custom_game_by_id(game);
  if (!found) return;
  // What the game does travels; its connection (host, port, password), the import mark and the
  // actions switched off (refused by the checks: an address with a password, for one) do not.
  CustomGame shared = without_rcon(std::move(*found));
  shared.imported = false;
  std::erase_if(shared.actions, [](const CustomAction& action) { return action.switched_off.has_value(); });
  document["custom_game"] = custom_game_store_json(shared);
}

std::vector<std::string> actions_to_confirm(const CustomGame& game) {
  std::vector<std::string> actions;
  for (const auto& action : game.actions) {
    if (const auto* key = std::get_if<KeyAction>(&action.kind)) {
      actions.push_back(game.exe ? fmt::format("« {} » appuie sur {} dans {}", action.name, key->binding, *game.exe)
                                 : fmt::format("« {} » appuie sur {} (aucun programme indiqué : jamais envoyée)",
                                               action.name, key->binding));
    } else if (const auto* rcon = std::get_if<RconAction>(&action.kind)) {
      std::string commands;
      for (const auto& command : rcon->commands) commands += (commands.empty() ? "" : " ; ") + command;
      actions.push_back(fmt::format("« {} » envoie à la console du jeu : {}", action.name, commands));
    }
  }
  return actions;
}

std::expected<presets::ImportedPreset, std::string> import_scene_custom_games(const SceneImportDeps& deps,
                                                                              std::string_view text,
                                                                              const presets::ImportConsent& consent) {
  // Decides only whether the user must confirm what the game the file brings would do, before
  // anything is stored; every fault is reported by the import itself.
  const std::optional<CustomGame> added = [&]() -> std::optional<CustomGame> {
    auto parsed = json::parse_strict(text);
    if (!parsed) return std::nullopt;
    boost::system::error_code ec;
    const Json* game = parsed->find_pointer("/scene/game", ec);
    if (game == nullptr || !game->is_string() || !is_custom_id(game->get_string())) return std::nullopt;
    const Object* root = parsed->if_object();
    const Json* member = root ? root->if_contains("custom_game") : nullptr;
    if (member == nullptr) return std::nullopt;
    auto read = read_definition(*member);
    if (!read) return std::nullopt;
    auto definition = validated_definition(*read);
    if (!definition) return std::nullopt;
    auto local = deps.store->custom_game_by_id(std::string_view(game->get_string()));
    if (local && same_game(*local, *definition)) return std::nullopt;
    if (find_equal_custom_game(deps.store->custom_games_snapshot(), *definition)) return std::nullopt;
    return std::move(*definition);
  }();
  if (!added) return import_scene_with_game(deps, text);

  const auto ask = [](std::string_view prefix, const std::vector<std::string>& needed) {
    boost::json::array list;
    for (const auto& item : needed) list.emplace_back(item);
    return std::unexpected(fmt::format("{}{}", prefix, json::to_compact(list)));
  };
  // Web hooks send the live's viewers and gifts to their hosts.
  const std::vector<std::string> hosts = webhook_hosts_to_confirm(added->actions);
  for (const auto& host : hosts) {
    const bool accepted = std::any_of(consent.hosts.begin(), consent.hosts.end(),
                                      [&](const std::string& a) { return ascii_iequals(a, host); });
    if (!accepted) return ask(kConfirmWebhooksPrefix, hosts);
  }
  // Key presses and console commands act on this PC and its games.
  const std::vector<std::string> actions = actions_to_confirm(*added);
  for (const auto& action : actions) {
    if (std::find(consent.actions.begin(), consent.actions.end(), action) == consent.actions.end()) {
      return ask(kConfirmActionsPrefix, actions);
    }
  }
  return import_scene_with_game(deps, text);
}

std::expected<presets::ImportedPreset, std::string> import_scene_with_game(const SceneImportDeps& deps,
                                                                           std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = false});
  if (!parsed) return std::unexpected(std::string(kUnreadableScene));
  auto head = read_head(*parsed);
  if (!head) return std::unexpected(std::string(kUnreadableScene));

  if (head->game == kMinecraft) {
    std::optional<presets::ActionIds> known;
    if (deps.catalog) known = deps.catalog->catalog_action_ids(kMinecraft);
    if (!known) return import_document(deps, text);
    std::vector<std::string> missing;
    for (const auto& rule : head->rules) {
      for (const auto& action : rule) {
        if (action.game != kMinecraft || known->contains(action.action_id)) continue;
        if (std::find(missing.begin(), missing.end(), action.action_id) == missing.end()) {
          missing.push_back(action.action_id);
        }
      }
    }
    if (missing.empty()) return import_document(deps, text);
    std::string list;
    for (const auto& id : missing) list += (list.empty() ? "" : ", ") + id;
    return std::unexpected(fmt::format(
        "Actions Minecraft absentes de la bibliothèque : {}. Créez-les (ou restaurez les actions de base) puis "
        "importez à nouveau.",
        list));
  }
  if (!is_custom_id(head->game)) return import_document(deps, text);

  CustomGameStore& store = *deps.store;
  std::optional<CustomGame> definition;
  if (const Json* member = parsed->get_object().if_contains("custom_game")) {
    auto read = read_definition(*member);
    if (!read) return std::unexpected(read.error());
    if (read->id != head->game)
      return std::unexpected(std::string("Définition du jeu personnalisé incohérente avec la scène"));
    auto checked = validated_definition(*read);
    if (!checked) return std::unexpected(checked.error());
    definition = std::move(*checked);
  }
  const std::optional<CustomGame> local = store.custom_game_by_id(head->game);

  std::optional<std::string> added;
  std::optional<std::string> target;  // the id the document must use, when it changes
  if (local) {
    if (definition && !same_game(*local, *definition)) {
      if (auto equal = find_equal_custom_game(store.custom_games_snapshot(), *definition)) {
        target = equal->id;
      } else {
        CustomGame renamed = *definition;
        renamed.id = imported_game_id(store, std::string_view(head->game).substr(kGameIdPrefix.size()));
        auto add = add_imported_custom_game(store, renamed);
        if (!add) return std::unexpected(fmt::format("Jeu personnalisé non importé : {}", add.error()));
        added = renamed.id;
        target = renamed.id;
      }
    }
  } else if (definition) {
    auto add = add_imported_custom_game(store, *definition);
    if (!add) return std::unexpected(fmt::format("Jeu personnalisé non importé : {}", add.error()));
    added = definition->id;
  } else {
    return std::unexpected(
        fmt::format("Jeu personnalisé introuvable : {} (le fichier ne contient pas sa définition)", head->game));
  }

  std::string rewritten;
  if (target) {
    retarget_scene_game(*parsed, head->game, *target);
    rewritten = json::to_compact(*parsed);
  }
  auto imported = import_document(deps, target ? std::string_view(rewritten) : text);
  if (!imported) {
    if (added) {
      if (auto removed = remove_custom_game(store, *added); !removed) {
        scene_import_log().warn("jeu personnalisé {} importé non retiré : {}", *added, removed.error());
      }
    }
    return imported;
  }
  if (added) {
    if (auto game = store.custom_game_by_id(*added)) {
      for (auto& note : imported_game_notes(*game)) imported->notes.push_back(std::move(note));
    }
  }
  return imported;
}

}  // namespace trovalen::custom_games
