#include "minecraft/actions.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "bridges/command_template.h"
#include "custom_games/checks.h"
#include "server_link/server_link.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace trovalen::minecraft {
namespace {

namespace fs = std::filesystem;

constexpr auto actions_log = logging::logger<"trovalen_app::minecraft">;

bool has_id(const MinecraftActions& actions, std::string_view id) {
  return std::any_of(actions.begin(), actions.end(), [&](const MinecraftAction& a) { return a.id == id; });
}

std::expected<std::string, json::MapError> read_text(const boost::json::object& obj, std::string_view key,
                                                     bool required) {
  const auto* value = obj.if_contains(key);
  if (!value) {
    if (required) return std::unexpected(json::MapError{std::string(json::kMissingKeyText), std::string(key)});
    return std::string();
  }
  if (!value->is_string()) return std::unexpected(std::move(json::kind_mismatch("un texte", *value).in_key(key)));
  return std::string(value->get_string());
}

// The slug of a name: lower case, French accents folded, any other character as one "-".
std::string slug_of(std::string_view name) {
  static const std::vector<std::pair<std::string_view, char>> kFolded = {
      {"à", 'a'}, {"á", 'a'}, {"â", 'a'}, {"ä", 'a'}, {"ç", 'c'}, {"è", 'e'}, {"é", 'e'},
      {"ê", 'e'}, {"ë", 'e'}, {"í", 'i'}, {"î", 'i'}, {"ï", 'i'}, {"ñ", 'n'}, {"ó", 'o'},
      {"ô", 'o'}, {"ö", 'o'}, {"ù", 'u'}, {"ú", 'u'}, {"û", 'u'}, {"ü", 'u'}};
  std::string lowered = to_lower_unicode(trim_white_space(name));
  std::string slug;
  auto add_dash = [&] {
    if (!slug.empty() && slug.back() != '-') slug += '-';
  };
  for (std::size_t i = 0; i < lowered.size();) {
    const char c = lowered[i];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug += c;
      ++i;
      continue;
    }
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(c);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    std::string_view piece = std::string_view(lowered).substr(i, length);
    auto folded = std::find_if(kFolded.begin(), kFolded.end(), [&](const auto& f) { return f.first == piece; });
    if (folded != kFolded.end()) {
      slug += folded->second;
    } else {
      add_dash();
    }
    i += piece.size();
  }
  auto strip_dashes = [](std::string& text, bool front) {
    while (!text.empty() && text.back() == '-') text.pop_back();
    if (front) {
      const auto first = text.find_first_not_of('-');
      text.erase(0, first == std::string::npos ? text.size() : first);
    }
  };
  strip_dashes(slug, true);
  if (slug.size() > 44) slug.resize(44);
  strip_dashes(slug, false);
  return slug.empty() ? std::string("action") : slug;
}

MinecraftAction builtin(std::string id, std::string name, std::string icon, std::uint64_t delay_ms,
                        std::vector<std::string> commands, std::string description = {}) {
  return MinecraftAction{std::move(id),          std::move(name),     std::move(icon),
                         std::move(description), std::move(commands), delay_ms};
}

// Reads the array's elements as actions; drops and counts what cannot be kept.
MinecraftActions sanitised(const boost::json::array& elements, std::vector<std::string>& warnings,
                           std::string_view file_name) {
  MinecraftActions kept;
  std::size_t ignored = 0;
  for (const auto& element : elements) {
    auto read = action_from_json(element);
    std::expected<MinecraftAction, std::string> valid =
        read ? validate_minecraft_action(*read) : std::unexpected(read.error().to_string());
    if (!valid || valid->id.empty() || has_id(kept, valid->id) || kept.size() >= kMaxMinecraftActions) {
      ++ignored;
      continue;
    }
    kept.push_back(std::move(*valid));
  }
  if (ignored > 0) {
    warnings.push_back(
        fmt::format("Actions Minecraft : {} action(s) invalide(s) ignorée(s) dans {}.", ignored, file_name));
  }
  return kept;
}

}  // namespace

json::Json to_json(const MinecraftAction& action) {
  boost::json::object obj;
  obj["id"] = action.id;
  obj["name"] = action.name;
  obj["icon"] = action.icon;
  obj["description"] = action.description;
  boost::json::array commands;
  for (const auto& command : action.commands) commands.emplace_back(command);
  obj["commands"] = std::move(commands);
  obj["delay_ms"] = action.delay_ms;
  return obj;
}

json::Json to_json(const MinecraftActions& actions) {
  boost::json::array out;
  for (const auto& action : actions) out.push_back(to_json(action));
  return out;
}

std::expected<MinecraftAction, json::MapError> action_from_json(const json::Json& value) {
  if (!value.is_object()) return std::unexpected(json::kind_mismatch("un objet", value));
  const auto& obj = value.get_object();
  MinecraftAction action;
  for (auto [field, key, required] :
       {std::tuple{&action.id, "id", false}, std::tuple{&action.name, "name", true},
        std::tuple{&action.icon, "icon", false}, std::tuple{&action.description, "description", false}}) {
    auto text = read_text(obj, key, required);
    if (!text) return std::unexpected(std::move(text.error()));
    *field = std::move(*text);
  }
  const auto* commands = obj.if_contains("commands");
  if (!commands) return std::unexpected(json::MapError{std::string(json::kMissingKeyText), "commands"});
  if (!commands->is_array())
    return std::unexpected(std::move(json::kind_mismatch("une liste", *commands).in_key("commands")));
  for (std::size_t i = 0; i < commands->get_array().size(); ++i) {
    const json::Json& command = commands->get_array()[i];
    if (!command.is_string())
      return std::unexpected(std::move(json::kind_mismatch("un texte", command).in_index(i).in_key("commands")));
    action.commands.emplace_back(command.get_string());
  }
  if (const auto* delay = obj.if_contains("delay_ms")) {
    auto value_ms = json::whole_int64(delay);
    if (!value_ms || *value_ms < 0) {
      return std::unexpected(
          std::move(json::kind_mismatch("un nombre entier positif ou nul", *delay).in_key("delay_ms")));
    }
    action.delay_ms = static_cast<std::uint64_t>(*value_ms);
  }
  return action;
}

std::expected<MinecraftAction, std::string> validate_minecraft_action(const MinecraftAction& action) {
  MinecraftAction out;
  out.id = std::string(trim_white_space(action.id));
  if (!out.id.empty() && !custom_games::is_valid_action_id(out.id)) {
    return std::unexpected(std::string("Identifiant d'action invalide (minuscules, chiffres, - et _)"));
  }
  out.name = std::string(trim_white_space(action.name));
  if (out.name.empty()) return std::unexpected(std::string("Nom de l'action vide"));
  if (bridges::char_count(out.name) > 60) return std::unexpected(std::string("Nom trop long (60 caractères max)"));
  if (has_control_char(out.name)) return std::unexpected(std::string("Nom de l'action invalide"));
  out.icon = std::string(trim_white_space(action.icon));
  if (out.icon.size() > 40 || !std::all_of(out.icon.begin(), out.icon.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      })) {
    return std::unexpected(std::string("Icône invalide"));
  }
  out.description = std::string(trim_white_space(action.description));
  if (bridges::char_count(out.description) > 200 || has_control_char(out.description)) {
    return std::unexpected(std::string("Description invalide (200 caractères max, une ligne)"));
  }
  std::vector<std::string_view> commands;
  for (const auto& command : action.commands) {
    if (!trim_white_space(command).empty()) commands.push_back(command);
  }
  if (commands.empty()) return std::unexpected(std::string("Ajoutez au moins une commande"));
  if (commands.size() > 20) return std::unexpected(std::string("Trop de commandes (20 max)"));
  for (std::size_t i = 0; i < commands.size(); ++i) {
    auto checked = bridges::check_command_template(commands[i], bridges::minecraft_rules());
    if (!checked) return std::unexpected(fmt::format("Commande {} : {}", i + 1, checked.error()));
    out.commands.push_back(std::move(*checked));
  }
  if (action.delay_ms > 10000) return std::unexpected(std::string("Délai trop long (10000 ms max)"));
  out.delay_ms = action.delay_ms;
  return out;
}

MinecraftActions default_minecraft_actions() {
  const std::string arrow = "execute at {joueur} run summon arrow ";
  const std::string motion = " {Motion:[0.0,-1.0,0.0]}";
  const std::string anvil = " {BlockState:{Name:\"minecraft:anvil\"},Time:1}";
  auto firework = [](std::string_view offset, int life, long colour) {
    return fmt::format(
        "execute at {{joueur}} run summon firework_rocket {} {{LifeTime:{},FireworksItem:{{id:\"minecraft:firework_"
        "rocket\",count:1,components:{{\"minecraft:fireworks\":{{explosions:[{{shape:\"large_ball\",colors:[I;{}]}}],"
        "flight_duration:1}}}}}}}}",
        offset, life, colour);
  };
  return {
      builtin("tnt", "TNT", "fa-bomb", 0, {"execute at {joueur} run summon tnt ~ ~1 ~"}),
      builtin("creeper", "Creeper", "fa-skull", 0, {"execute at {joueur} run summon creeper ~2 ~ ~"}),
      builtin("zombie", "Zombie", "fa-user-slash", 0, {"execute at {joueur} run summon zombie ~2 ~ ~"}),
      builtin("squelette", "Squelette", "fa-skull-crossbones", 0, {"execute at {joueur} run summon skeleton ~-2 ~ ~"}),
      builtin("eclair", "Éclair", "fa-bolt", 0, {"execute at {joueur} run summon lightning_bolt ~ ~ ~"}),
      builtin("diamants", "Diamants", "fa-gem", 0, {"give {joueur} diamond 5"}),
      builtin("pomme-doree", "Pomme dorée", "fa-apple-whole", 0, {"give {joueur} golden_apple 1"}),
      builtin("soin", "Soin", "fa-heart", 0, {"effect give {joueur} instant_health 1 1"}),
      builtin("faim", "Faim", "fa-drumstick-bite", 0, {"effect give {joueur} hunger 15 2"}),
      builtin("poison", "Poison", "fa-flask", 0, {"effect give {joueur} poison 8 1"}),
      builtin("lancer-en-l-air", "Lancer en l'air", "fa-arrow-up", 0,
              {"effect give {joueur} levitation 2 5", "effect give {joueur} slow_falling 8 0"}),
      builtin("chute-enclumes", "Chute d'enclumes", "fa-weight-hanging", 300,
              {"execute at {joueur} run summon falling_block ~1 ~12 ~" + anvil,
               "execute at {joueur} run summon falling_block ~-1 ~12 ~1" + anvil,
               "execute at {joueur} run summon falling_block ~ ~12 ~-1" + anvil}),
      builtin("pluie-fleches", "Pluie de flèches", "fa-location-arrow", 200,
              {arrow + "~1 ~10 ~" + motion, arrow + "~-1 ~10 ~" + motion, arrow + "~ ~10 ~1" + motion,
               arrow + "~ ~10 ~-1" + motion, arrow + "~ ~10 ~" + motion}),
      builtin("nuit", "Nuit", "fa-moon", 0, {"time set night"}),
      builtin("jour", "Jour", "fa-sun", 0, {"time set day"}),
      builtin("orage", "Orage", "fa-cloud-bolt", 0, {"weather thunder"}),
      builtin(
          "feux-artifice", "Feux d'artifice", "fa-wand-magic-sparkles", 250,
          {firework("~1 ~1 ~", 20, 16766720), firework("~-1 ~1 ~", 25, 16777215), firework("~ ~1 ~1", 30, 16711680)},
          "Minecraft Java 1.20.5 ou plus récent (format des composants d'objets)."),
      builtin("titre", "Titre à l'écran", "fa-heading", 0,
              {"title {joueur} title {\"text\":\"{pseudo}\",\"color\":\"gold\"}",
               "title {joueur} subtitle {\"text\":\"a envoyé {cadeau}\",\"color\":\"yellow\"}"}),
      builtin("message-chat", "Message dans le chat", "fa-comment", 0,
              {"tellraw @a {\"text\":\"{pseudo} a envoyé {cadeau} x{quantite} !\",\"color\":\"yellow\"}"}),
      builtin("teleport-aleatoire", "Téléportation aléatoire", "fa-shuffle", 0,
              {"execute as {joueur} at @s run spreadplayers ~ ~ 0 15 under 120 false @s"}),
  };
}

std::string new_action_id(std::string_view name, const MinecraftActions& actions) {
  const std::string slug = slug_of(name);
  if (!has_id(actions, slug)) return slug;
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}", slug, n);
    if (!has_id(actions, candidate)) return candidate;
  }
}

std::expected<UpsertResult, std::string> upsert_minecraft_action(MinecraftActions actions, MinecraftAction action) {
  if (action.id.empty()) action.id = new_action_id(action.name, actions);
  auto same = std::find_if(actions.begin(), actions.end(), [&](const MinecraftAction& a) { return a.id == action.id; });
  if (same != actions.end()) {
    *same = action;
  } else {
    if (actions.size() >= kMaxMinecraftActions) return std::unexpected(std::string("Trop d'actions (200 max)"));
    actions.push_back(action);
  }
  return UpsertResult{std::move(actions), std::move(action)};
}

std::expected<MinecraftActions, std::string> remove_minecraft_action(MinecraftActions actions, std::string_view id) {
  const auto removed = std::erase_if(actions, [&](const MinecraftAction& a) { return a.id == id; });
  if (removed == 0) return std::unexpected(std::string("Action Minecraft introuvable"));
  return actions;
}

std::expected<MinecraftActions, std::string> restore_default_actions(MinecraftActions actions) {
  MinecraftActions missing;
  for (auto& action : default_minecraft_actions()) {
    if (!has_id(actions, action.id)) missing.push_back(std::move(action));
  }
  if (actions.size() + missing.size() > kMaxMinecraftActions) {
    const std::size_t room = kMaxMinecraftActions - std::min(actions.size(), kMaxMinecraftActions);
    return std::unexpected(fmt::format(
        "Impossible de rétablir les actions par défaut : {} action(s) à ajouter pour {} place(s) libre(s) ({} actions "
        "max). Supprimez d'abord des actions.",
        missing.size(), room, kMaxMinecraftActions));
  }
  for (auto& action : missing) actions.push_back(std::move(action));
  return actions;
}

MinecraftActionsLoad load_minecraft_actions(const fs::path& path) {
  MinecraftActionsLoad result;
  boost::json::array elements;
  auto outcome = jsonfile::load_store(path, {}, [&](std::string_view text) -> std::expected<void, std::string> {
    auto parsed = json::parse_strict(text);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    if (!parsed->is_array()) return std::unexpected(std::string("tableau JSON attendu"));
    elements = std::move(parsed->get_array());
    return {};
  });
  if (outcome.notice) result.warnings.push_back(std::move(*outcome.notice));
  if (!outcome.loaded) {
    result.actions = default_minecraft_actions();
    return result;
  }
  result.actions = sanitised(elements, result.warnings, path.filename().string());
  if (outcome.from_backup) {
    // The damaged file was set aside: without the previous version back in its place the next
    // start would find no file and fall to the defaults.
    if (auto saved = save_minecraft_actions(path, result.actions); !saved) {
      actions_log().warn("{} non réécrit depuis sa version précédente : {}", path.string(), saved.error());
    }
  }
  return result;
}

std::expected<void, std::string> save_minecraft_actions(const fs::path& path, const MinecraftActions& actions) {
  if (auto saved = jsonfile::save_json_file(path, json::to_pretty(to_json(actions))); !saved) {
    return std::unexpected(files::cause_text(saved.error()));
  }
  return {};
}

}  // namespace trovalen::minecraft
