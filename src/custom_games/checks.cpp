#include "custom_games/checks.h"

#include "base/json.h"
#include "base/text.h"
#include "bridges/command_template.h"
#include "catalog/render.h"
#include "custom_games/internal/text_rules.h"
#include "custom_games/key_binding.h"
#include "custom_games/placeholders.h"
#include "net/url.h"
#include "server_link/server_link.h"
#include "webhook_address/address.h"

#include <fmt/format.h>

#include <array>
#include <set>

namespace trovalen::custom_games {

namespace {

constexpr std::array<std::string_view, 9> kWebhookPlaceholders{
    "pseudo", "username", "nickname", "quantite", "cadeau", "message", "avatar", "userpicture", "diamants"};

bool has_white_or_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = next_code_point(text, pos);
    if (is_control(cp) || is_white_space(cp)) return true;
  }
  return false;
}

std::string with_name(std::string_view action_name, const std::string& message) {
  return fmt::format("{} : {}", action_name, message);
}

}  // namespace

bool is_valid_action_id(std::string_view id) {
  if (id.empty() || id.size() > 48) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  return id.front() != '-' && id.front() != '_';
}

bool is_valid_game_id(std::string_view id) {
  if (id.size() < 8 || id.size() > 48 || !id.starts_with(kGameIdPrefix)) return false;
  const std::string_view tail = id.substr(kGameIdPrefix.size());
  return is_valid_action_id(tail) && tail.find('_') == std::string_view::npos && tail.back() != '-';
}

std::expected<std::string, std::string> check_name(std::string_view text, std::string_view label) {
  const std::string_view name = trim_white_space(text);
  if (name.empty()) return std::unexpected(fmt::format("Nom {} vide", label));
  if (char_count(name) > kMaxNameChars) {
    return std::unexpected(fmt::format("Nom {} trop long ({} caractères max)", label, kMaxNameChars));
  }
  if (has_control_char(name)) return std::unexpected(fmt::format("Nom {} invalide", label));
  return std::string(name);
}

std::expected<std::optional<std::string>, std::string> check_exe_name(const std::optional<std::string>& text) {
  if (!text) return std::optional<std::string>();
  std::string_view name = trim_white_space(*text);
  if (name.empty()) return std::optional<std::string>();
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) name = name.substr(slash + 1);
  name = trim_white_space(name);
  const bool refused = name.empty() || has_control_char(name) ||
                       name.find_first_of("\"*:<>?|") != std::string_view::npos || char_count(name) > 100 ||
                       name.front() == '.';
  if (refused) return std::unexpected(std::string("Nom d'exécutable invalide (exemple : MonJeu.exe)"));
  std::string out(name);
  if (!ascii_iends_with(name, ".exe")) out += ".exe";
  return std::optional<std::string>(std::move(out));
}

std::string unique_slug(std::string_view text, std::size_t max_len, std::string_view fallback,
                        const std::function<bool(std::string_view)>& taken) {
  const std::string lower = to_lower_unicode(trim_white_space(text));
  std::string slug;
  const auto add_dash = [&] {
    if (!slug.empty() && slug.back() != '-') slug += '-';
  };
  for (std::size_t pos = 0; pos < lower.size();) {
    const char32_t cp = next_code_point(lower, pos);
    char kept = 0;
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
      kept = static_cast<char>(cp);
    } else if (cp == U'à' || cp == U'á' || cp == U'â' || cp == U'ä') {
      kept = 'a';
    } else if (cp == U'ç') {
      kept = 'c';
    } else if (cp == U'è' || cp == U'é' || cp == U'ê' || cp == U'ë') {
      kept = 'e';
    } else if (cp == U'í' || cp == U'î' || cp == U'ï') {
      kept = 'i';
    } else if (cp == U'ñ') {
      kept = 'n';
    } else if (cp == U'ó' || cp == U'ô' || cp == U'ö') {
      kept = 'o';
    } else if (cp == U'ù' || cp == U'ú' || cp == U'û' || cp == U'ü') {
      kept = 'u';
    }
    if (kept != 0) {
      slug += kept;
    } else {
      add_dash();
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  const std::size_t keep = max_len > 4 ? max_len - 4 : 0;
  if (slug.size() > keep) slug.resize(keep);
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) slug = std::string(fallback);
  if (!taken || !taken(slug)) return slug;
  for (unsigned n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}", slug, n);
    if (!taken(candidate)) return candidate;
  }
}

std::expected<void, std::string> check_placeholders(std::string_view text, std::string_view label) {
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() && is_placeholder_char(text[end])) ++end;
    if (end == open + 1 || end >= text.size() || text[end] != '}') continue;
    const std::string_view name = text.substr(open + 1, end - open - 1);
    const std::string lower = ascii_lower(name);
    if (std::find(kWebhookPlaceholders.begin(), kWebhookPlaceholders.end(), lower) != kWebhookPlaceholders.end()) {
      continue;
    }
    return std::unexpected(
        fmt::format("Variable inconnue dans {} : {{{}}} (variables : {{pseudo}} {{username}} {{nickname}} {{quantite}} "
                    "{{cadeau}} {{message}} {{avatar}} {{userPicture}} {{diamants}})",
                    label, name));
  }
  return {};
}

std::expected<std::string, std::string> check_webhook_url(std::string_view text) {
  const std::string_view url = trim_white_space(text);
  if (url.empty()) return std::unexpected(std::string("Adresse du webhook vide"));
  if (char_count(url) > kMaxUrlChars) {
    return std::unexpected(fmt::format("Adresse trop longue ({} caractères max)", kMaxUrlChars));
  }
  if (has_white_or_control(url)) {
    return std::unexpected(std::string("L'adresse ne doit pas contenir d'espace ni de saut de ligne"));
  }
  const std::string lower = ascii_lower(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  std::size_t scheme_end = 0;
  if (lower.starts_with("https://")) {
    scheme_end = 8;
  } else if (lower.starts_with("http://")) {
    scheme_end = 7;
  } else {
    return std::unexpected(std::string("L'adresse doit commencer par http ou https"));
  }
  const std::string_view rest = url.substr(scheme_end);
  const std::string_view server = rest.substr(0, std::min(rest.find_first_of("/?\\#"), rest.size()));
  if (server.empty()) return std::unexpected(std::string("Adresse du webhook invalide"));
  if (server.find_first_of("{}") != std::string_view::npos) {
    return std::unexpected(std::string("Les variables ne sont pas permises dans le nom du serveur"));
  }
  // "nom@serveur" shows a reader a host the request never goes to, and the name and password would
  // travel as credentials.
  if (server.find('@') != std::string_view::npos) return std::unexpected(std::string(kUserInfoRefused));
  if (auto placeholders = check_placeholders(url, "l'adresse"); !placeholders) {
    return std::unexpected(placeholders.error());
  }
  auto parsed = net::parse_address(webhook_address::render_sample_address(url));
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) {
    return std::unexpected(std::string("Adresse du webhook invalide"));
  }
  if (parsed->has_userinfo) return std::unexpected(std::string(kUserInfoRefused));
  return std::string(url);
}

std::expected<std::optional<std::string>, std::string> check_webhook_body(const std::optional<std::string>& text) {
  if (!text) return std::optional<std::string>();
  const std::string_view body = trim_white_space(*text);
  if (body.empty()) return std::optional<std::string>();
  if (char_count(body) > kMaxBodyChars) {
    return std::unexpected(fmt::format("Corps trop long ({} caractères max)", kMaxBodyChars));
  }
  if (auto placeholders = check_placeholders(body, "le corps"); !placeholders) {
    return std::unexpected(placeholders.error());
  }
  const std::string sample = catalog::render_placeholders(
      body, [](std::string_view name) { return json_escape_text(webhook_address::sample_placeholder_value(name)); });
  if (!json::parse_strict(sample)) {
    return std::unexpected(
        std::string("Le corps doit être du JSON valide (mettez {pseudo} et {cadeau} entre guillemets)"));
  }
  return std::optional<std::string>(std::string(body));
}

namespace {

// Why the checks refuse an action; `named` holds the action's checked name when the refusal is
// about what the action does (its messages then begin with that name).
struct ActionRefusal {
  std::string reason;
  std::optional<std::string> named;
};

std::expected<CustomAction, ActionRefusal> check_action_parts(const CustomAction& action) {
  CustomAction out;
  out.id = std::string(trim_white_space(action.id));
  if (!out.id.empty() && !is_valid_action_id(out.id)) {
    return std::unexpected(ActionRefusal{"Identifiant d'action invalide (minuscules, chiffres, - et _)", {}});
  }
  auto name = check_name(action.name, "de l'action");
  if (!name) return std::unexpected(ActionRefusal{name.error(), {}});
  out.name = std::move(*name);
  std::expected<ActionKind, std::string> kind = std::visit(
      [&](const auto& k) -> std::expected<ActionKind, std::string> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, KeyAction>) {
          if (k.hold_ms > kMaxHoldMs)
            return std::unexpected(fmt::format("Durée d'appui trop longue ({} ms max)", kMaxHoldMs));
          auto binding = parse_key_binding(k.binding);
          if (!binding) return std::unexpected(binding.error());
          return KeyAction{binding->label, k.hold_ms};
        } else if constexpr (std::is_same_v<K, RconAction>) {
          if (k.delay_ms > kMaxDelayMs)
            return std::unexpected(fmt::format("Pause trop longue ({} ms max)", kMaxDelayMs));
          if (k.commands.empty()) return std::unexpected(std::string("Ajoutez au moins une commande"));
          if (k.commands.size() > kMaxCommands) {
            return std::unexpected(fmt::format("Trop de commandes ({} max)", kMaxCommands));
          }
          RconAction checked{{}, k.delay_ms};
          for (std::size_t i = 0; i < k.commands.size(); ++i) {
            auto command = bridges::check_command_template(k.commands[i], bridges::custom_game_rules());
            if (!command) return std::unexpected(fmt::format("Commande {} : {}", i + 1, command.error()));
            checked.commands.push_back(std::move(*command));
          }
          return checked;
        } else {
          auto url = check_webhook_url(k.url);
          if (!url) return std::unexpected(url.error());
          WebhookAction checked{k.method, std::move(*url), std::nullopt};
          if (k.method == WebhookMethod::post) {
            auto body = check_webhook_body(k.body);
            if (!body) return std::unexpected(body.error());
            checked.body = std::move(*body);
          }
          return checked;
        }
      },
      action.kind);
  if (!kind) return std::unexpected(ActionRefusal{kind.error(), out.name});
  out.kind = std::move(*kind);
  return out;
}

std::string refusal_text(ActionRefusal refusal) {
  return refusal.named ? with_name(*refusal.named, refusal.reason) : std::move(refusal.reason);
}

enum class RefusedAction { refuses_game, switched_off };

std::expected<CustomGame, std::string> validate_game(const CustomGame& game, RefusedAction refused) {
  if (!is_valid_game_id(game.id)) return std::unexpected(std::string("Identifiant de jeu personnalisé invalide"));
  CustomGame out;
  out.id = game.id;
  out.imported = game.imported;
  auto name = check_name(game.name, "du jeu");
  if (!name) return std::unexpected(name.error());
  out.name = std::move(*name);
  auto exe = check_exe_name(game.exe);
  if (!exe) return std::unexpected(exe.error());
  out.exe = std::move(*exe);
  if (game.actions.size() > kMaxActions) return std::unexpected(fmt::format("Trop d'actions ({} max)", kMaxActions));
  for (const auto& action : game.actions) {
    if (action.switched_off) {
      out.actions.push_back(action);
      continue;
    }
    auto checked = check_action_parts(action);
    if (checked) {
      out.actions.push_back(std::move(*checked));
      continue;
    }
    if (refused == RefusedAction::refuses_game) return std::unexpected(refusal_text(std::move(checked.error())));
    CustomAction kept = action;
    kept.id = std::string(trim_white_space(action.id));
    kept.switched_off = std::move(checked.error().reason);
    out.actions.push_back(std::move(kept));
  }
  std::set<std::string, std::less<>> ids;
  for (const auto& action : out.actions) {
    if (action.id.empty()) continue;
    if (!ids.insert(action.id).second) {
      return std::unexpected(fmt::format("Deux actions ont le même identifiant : {}", action.id));
    }
  }
  for (auto& action : out.actions) {
    if (!action.id.empty()) continue;
    action.id = unique_slug(action.name, 48, "action", [&](std::string_view slug) { return ids.contains(slug); });
    ids.insert(action.id);
  }
  if (game.rcon) {
    auto rcon = check_rcon_settings(*game.rcon);
    if (!rcon) return std::unexpected(rcon.error());
    out.rcon = std::move(*rcon);
  }
  return out;
}

}  // namespace

std::expected<CustomAction, std::string> check_action(const CustomAction& action) {
  auto checked = check_action_parts(action);
  if (!checked) return std::unexpected(refusal_text(std::move(checked.error())));
  return std::move(*checked);
}

std::expected<RconSettings, std::string> check_rcon_settings(const RconSettings& settings) {
  auto host = check_server_address(settings.method, settings.host);
  if (!host) return std::unexpected(host.error());
  if (settings.port == 0) return std::unexpected(std::string("Port invalide (1 à 65535)"));
  auto secret = check_secret(settings.method, settings.password);
  if (!secret) return std::unexpected(secret.error());
  return RconSettings{settings.method, std::move(*host), settings.port, std::move(*secret)};
}

std::expected<CustomGame, std::string> validate_custom_game(const CustomGame& game) {
  return validate_game(game, RefusedAction::refuses_game);
}

std::expected<CustomGame, std::string> validate_stored_custom_game(const CustomGame& game) {
  return validate_game(game, RefusedAction::switched_off);
}

}  // namespace trovalen::custom_games
