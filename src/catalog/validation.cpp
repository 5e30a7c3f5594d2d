#include "catalog/validation.h"

#include "base/text.h"
#include "catalog/paths.h"
#include "net/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace trovalen::catalog {

namespace {

using Problem = std::optional<std::string>;

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string compact(const Json& value) { return json::to_compact(value); }

bool is_control(unsigned char c) { return c < 32 || c == 127; }

// A control character below 32, or from 127 to 159 (C1 controls are two bytes in UTF-8).
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (is_control(c)) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool is_word(std::string_view text, std::size_t max, bool upper, std::string_view extra) {
  if (text.empty() || text.size() > max) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (upper && c >= 'A' && c <= 'Z') ||
           extra.find(c) != std::string_view::npos;
  });
}

// ---- Parameters ------------------------------------------------------------------------------

// The value of an int or float parameter as a number; an integer literal keeps its exactness.
Problem check_number(const ParamDef& p, const Json& value) {
  double number = 0;
  if (value.is_int64()) {
    number = static_cast<double>(value.get_int64());
  } else if (value.is_uint64() && value.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    number = static_cast<double>(value.get_uint64());
  } else if (value.is_uint64() || value.is_double()) {
    if (p.kind == ParamKind::int_) return fmt::format("default {} is not an integer", compact(value));
    number = value.is_double() ? value.get_double() : static_cast<double>(value.get_uint64());
  } else {
    return fmt::format("default {} is not a number", compact(value));
  }
  if ((p.min && number < *p.min) || (p.max && number > *p.max)) {
    return fmt::format("default {} out of range", compact(value));
  }
  return std::nullopt;
}

// ---- Settings --------------------------------------------------------------------------------

// Only {key} and {value}; the French message of the first other placeholder.
Problem check_template_placeholders(std::string_view text) {
  for (const auto& name : placeholder_names(text)) {
    if (name != "key" && name != "value") {
      return fmt::format("placeholder {{{}}} inconnu (seulement {{key}} et {{value}})", name);
    }
  }
  return std::nullopt;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string sample_rendering(std::string_view text) {
  return replace_all(replace_all(std::string(text), "{key}", "k"), "{value}", "v");
}

// The body of a json-format write; `has_value` tells whether a string is exactly "{value}".
Problem check_settings_body(const Json& value, int level, bool& has_value) {
  if (level >= 5) return std::string("corps trop imbriqué");
  if (value.is_string()) {
    std::string_view s = value.get_string();
    if (s == "{value}") {
      has_value = true;
    } else if (s != "{key}" && s.find_first_of("{}") != std::string_view::npos) {
      return fmt::format("corps : texte {} refusé", quoted_text(s));
    }
  } else if (value.is_object()) {
    for (const auto& member : value.get_object()) {
      std::string_view name = member.key();
      if (name != "{key}" && !is_word(name, 40, true, "_"))
        return fmt::format("corps : clé {} refusée", quoted_text(name));
      if (auto p = check_settings_body(member.value(), level + 1, has_value)) return p;
    }
  } else if (value.is_array()) {
    for (const auto& element : value.get_array()) {
      if (auto p = check_settings_body(element, level + 1, has_value)) return p;
    }
  }
  return std::nullopt;
}

Problem check_route_of(const SettingDef& s, SettingsFormat format, std::string_view route) {
  if (format == SettingsFormat::query || format == SettingsFormat::json) {
    if (!is_valid_route(route)) return fmt::format("invalid write route {}", quoted_text(route));
    return std::nullopt;
  }
  if (auto p = check_template_placeholders(route)) return p;
  bool needs_value = s.kind != SettingKind::button;
  if (format == SettingsFormat::path) {
    if (!is_valid_route(sample_rendering(route)))
      return fmt::format("modèle de chemin invalide {}", quoted_text(route));
    if (needs_value && route.find("{value}") == std::string_view::npos) {
      return fmt::format("{} : {{value}} manquant", quoted_text(route));
    }
    return std::nullopt;
  }
  if (route.size() > 200 || is_blank(route) || has_control(route))
    return fmt::format("commande invalide {}", quoted_text(route));
  auto words = split_words(route);
  if (!words.empty() && words.front().starts_with('/')) {
    return fmt::format("{} ne doit pas commencer par '/'", quoted_text(route));
  }
  if (!words.empty() && words.front() == "delay")
    return fmt::format("{} : pas de pause dans un réglage", quoted_text(route));
  if (!words.empty() && words.front().find('{') != std::string_view::npos) {
    return fmt::format("{} : le mot de commande doit être fixe", quoted_text(route));
  }
  std::string sample = sample_rendering(route);
  for (auto word : split_words(sample)) {
    if (ascii_lower(word).find("debug") != std::string::npos) {
      return fmt::format("{} : commande de debug refusée", quoted_text(route));
    }
  }
  if (route.find_first_of("\"\\;") != std::string_view::npos || route.find("§") != std::string_view::npos) {
    return fmt::format("{} : caractère refusé", quoted_text(route));
  }
  if (needs_value && route.find("{value}") == std::string_view::npos) {
    return fmt::format("{} : {{value}} manquant", quoted_text(route));
  }
  return std::nullopt;
}

bool is_bit_number(std::string_view text) {
  if (text.empty() || text.size() > 2) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (text.size() == 2 && text[0] == '0') return false;
  return std::stoi(std::string(text)) <= 30;
}

Problem check_setting(std::string_view game, const SettingsDef& d, const SettingDef& s, std::set<std::string>& keys) {
  std::string name = fmt::format("{}/settings/{}", game, s.key);
  if (!is_word(s.key, 40, false, "_")) return fmt::format("{}: key must be [a-z0-9_]+", name);
  if (!keys.insert(s.key).second) return fmt::format("{}: duplicate key", name);
  if (is_blank(s.label)) return fmt::format("{}: empty label", name);
  if (s.field && !is_word(*s.field, 40, true, "_")) return fmt::format("{}: field must be [A-Za-z0-9_]+", name);
  if (s.read) {
    std::vector<std::string_view> parts;
    std::string_view rest = *s.read;
    bool ok = true;
    while (true) {
      auto dot = rest.find('.');
      auto part = rest.substr(0, dot);
      ok = ok && is_word(part, 40, true, "_");
      parts.push_back(part);
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
    if (!ok || parts.size() > 4) return fmt::format("{}: invalid read field {}", name, quoted_text(*s.read));
    if (!s.read_path && !d.read_path) return fmt::format("{}: read without read_path", name);
  }
  if (s.read_path && (!s.read || d.format == SettingsFormat::rcon || !is_valid_route(*s.read_path))) {
    return fmt::format("{}: invalid read_path {}", name, quoted_text(*s.read_path));
  }
  if (s.method && d.format != SettingsFormat::json) return fmt::format("{}: method is for the json format", name);
  std::optional<std::string> route = s.write;
  if (!route)
    route = (d.format == SettingsFormat::query || d.format == SettingsFormat::json) ? d.write_path : d.write_template;
  if (!route) return fmt::format("{}: no write route", name);
  if (auto p = check_route_of(s, d.format, *route)) return fmt::format("{}: {}", name, *p);
  switch (s.kind) {
    case SettingKind::int_:
    case SettingKind::float_:
      if (!s.min || !s.max) return fmt::format("{}: numeric setting needs min and max", name);
      if (!std::isfinite(*s.min) || !std::isfinite(*s.max) || !(*s.min < *s.max)) {
        return fmt::format("{}: min must be below max", name);
      }
      if (s.step && !(std::isfinite(*s.step) && *s.step > 0)) return fmt::format("{}: step must be positive", name);
      if (!s.choices.empty()) return fmt::format("{}: numeric setting with choices", name);
      break;
    case SettingKind::choice: {
      if (s.choices.empty()) return fmt::format("{}: choice setting without choices", name);
      std::set<std::string_view> values;
      for (const auto& c : s.choices) {
        if (!values.insert(c.value).second) return fmt::format("{}: duplicate choice {}", name, quoted_text(c.value));
        if ((d.format == SettingsFormat::path || d.format == SettingsFormat::rcon) &&
            !is_word(c.value, 40, true, "._-")) {
          return fmt::format("{}: choice {} must be a plain word", name, quoted_text(c.value));
        }
      }
      break;
    }
    case SettingKind::text:
      if (s.min || s.max || !s.choices.empty()) return fmt::format("{}: no bounds nor choices here", name);
      if (d.format != SettingsFormat::query && d.format != SettingsFormat::json) {
        return fmt::format("{}: text settings need the query or json format", name);
      }
      break;
    case SettingKind::flags: {
      if (s.choices.empty() || s.min || s.max) return fmt::format("{}: flags need choices and no bounds", name);
      std::set<int> bits;
      for (const auto& c : s.choices) {
        if (!is_bit_number(c.value))
          return fmt::format("{}: flag {} must be a bit number 0-30", name, quoted_text(c.value));
        int bit = std::stoi(c.value);
        if (!bits.insert(bit).second) return fmt::format("{}: duplicate flag {}", name, bit);
      }
      break;
    }
    case SettingKind::bool_:
    case SettingKind::button:
      if (s.min || s.max || !s.choices.empty()) return fmt::format("{}: no bounds nor choices here", name);
      if (s.kind == SettingKind::button && s.read) return fmt::format("{}: a button reads nothing", name);
      break;
  }
  return std::nullopt;
}

// ---- Actions ---------------------------------------------------------------------------------

// The request checks of one action; `texts` collects the templates whose placeholders count.
Problem check_request(const GameCatalog& c, const ActionDef& a, const std::string& label,
                      std::vector<std::string_view>& texts) {
  if (c.transport == GameTransport::keyinput) return std::nullopt;
  if (c.transport == GameTransport::rcon) {
    if (!a.request || a.request->commands.empty() || a.request->path || !a.request->query.empty()) {
      return fmt::format("{}: rcon action needs commands only", label);
    }
    for (const auto& line : a.request->commands) {
      if (is_blank(line) || line.find_first_of("\r\n") != std::string::npos) {
        return fmt::format("{}: invalid rcon line {}", label, quoted_text(line));
      }
      auto pause = parse_delay_line(line);
      if (!pause) return fmt::format("{}: {}", label, pause.error());
      if (*pause) continue;
      auto words = split_words(line);
      if (trim_white_space(line).starts_with('/') || (!words.empty() && words.front().starts_with('/'))) {
        return fmt::format("{}: rcon line {} must not start with '/'", label, quoted_text(line));
      }
      if (!words.empty() && words.front().find('{') != std::string_view::npos) {
        return fmt::format("{}: the command word of {} must not contain a placeholder", label, quoted_text(line));
      }
      texts.push_back(line);
    }
    return std::nullopt;
  }
  if (!a.request && c.transport == GameTransport::none) return std::nullopt;
  static const RequestTemplate kNoRequest;
  const auto& r = a.request ? *a.request : kNoRequest;
  std::string_view path = r.path ? std::string_view(*r.path) : std::string_view();
  if (path.empty() || path.front() != '/' || path.find_first_of("?# ") != std::string_view::npos) {
    return fmt::format("{}: invalid webhook path {}", label, quoted_text(path));
  }
  if (!r.commands.empty()) return fmt::format("{}: webhook action with rcon commands", label);
  for (const auto& q : r.query) {
    if (q.name.empty() || !placeholder_names(q.name).empty()) {
      return fmt::format("{}: invalid query name {}", label, quoted_text(q.name));
    }
  }
  texts.push_back(path);
  for (const auto& q : r.query) texts.push_back(q.value);
  return std::nullopt;
}

Problem check_action(const GameCatalog& c, const ActionDef& a, std::set<std::string_view>& ids) {
  std::string label = fmt::format("{}/{}", c.game, a.id);
  if (a.id.empty() || !ids.insert(a.id).second) return fmt::format("{}: empty or duplicate action id", label);
  std::set<std::string_view> names;
  for (const auto& p : a.params) {
    if (!names.insert(p.name).second) return fmt::format("{}: duplicate param {}", label, p.name);
    if (is_viewer_placeholder(c.transport, p.name)) {
      return fmt::format("{}: param {} shadows a viewer placeholder", label, p.name);
    }
    if (auto problem = check_param_def(p)) return fmt::format("{}: param {}: {}", label, p.name, *problem);
  }
  std::vector<std::string_view> texts;
  if (auto p = check_request(c, a, label, texts)) return p;
  std::set<std::string, std::less<>> used;
  for (auto text : texts) {
    for (auto& name : placeholder_names(text)) {
      if (!names.contains(name) && !is_viewer_placeholder(c.transport, name)) {
        return fmt::format("{}: placeholder {{{}}} is neither a param nor a viewer placeholder", label, name);
      }
      used.insert(std::move(name));
    }
  }
  if (!texts.empty()) {
    for (const auto& p : a.params) {
      if (!used.contains(p.name)) return fmt::format("{}: param {} is not used by the request", label, p.name);
    }
  }
  return std::nullopt;
}

Problem check_replacement(const GameCatalog& c, const ActionDef& a) {
  std::string label = fmt::format("{}/{}", c.game, a.id);
  const auto& r = *a.replaced_by;
  if (!a.hidden) return fmt::format("{}: replaced_by needs hidden: true", label);
  auto target = std::find_if(c.actions.begin(), c.actions.end(), [&](const ActionDef& x) { return x.id == r.action; });
  if (target == c.actions.end())
    return fmt::format("{}: replaced_by {} is not an action of the catalog", label, r.action);
  if (target->hidden) return fmt::format("{}: replaced_by {} is hidden", label, r.action);
  for (const auto& [key, value] : r.params) {
    auto param =
        std::find_if(target->params.begin(), target->params.end(), [&](const ParamDef& p) { return p.name == key; });
    if (param == target->params.end()) {
      return fmt::format("{}: replaced_by param {} is not a param of {}", label, key, target->id);
    }
    ParamDef with_value = *param;
    with_value.default_value = value;
    // A null value is valid for no parameter, while a null default would read as absent.
    if (value.is_null()) return fmt::format("{}: replaced_by param {}: null is not a value", label, key);
    if (auto problem = check_param_def(with_value))
      return fmt::format("{}: replaced_by param {}: {}", label, key, *problem);
  }
  return std::nullopt;
}

}  // namespace

bool is_viewer_placeholder(GameTransport transport, std::string_view name) {
  static constexpr std::string_view kRcon[] = {"playername", "username", "giftname", "count"};
  static constexpr std::string_view kOther[] = {"pseudo", "avatar", "quantite", "cadeau", "diamants", "message", "rid"};
  if (transport == GameTransport::rcon) return std::find(std::begin(kRcon), std::end(kRcon), name) != std::end(kRcon);
  return std::find(std::begin(kOther), std::end(kOther), name) != std::end(kOther);
}

bool is_loopback_host(std::string_view url) {
  auto parsed = net::parse_address(url);
  return parsed && parsed->is_loopback_base();
}

bool is_valid_route(std::string_view route) {
  if (route.size() < 2 || route.size() > 200 || route.front() != '/') return false;
  if (route.find_first_of(" #%?\\{}") != std::string_view::npos || has_control(route)) return false;
  std::size_t start = 1;
  while (start <= route.size()) {
    std::size_t end = route.find('/', start);
    if (end == std::string_view::npos) end = route.size();
    std::string part = ascii_lower(route.substr(start, end - start));
    if (part == "." || part == ".." || part == "debug") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> check_param_def(const ParamDef& p) {
  if (p.min && p.max && *p.min > *p.max) return std::string("min > max");
  switch (p.kind) {
    case ParamKind::int_:
    case ParamKind::float_:
      if (!p.choices.empty()) return std::string("numeric param with choices");
      if (p.default_value) return check_number(p, *p.default_value);
      return std::nullopt;
    case ParamKind::string:
      if (!p.choices.empty()) return std::string("string param with choices");
      if (p.default_value && !p.default_value->is_string()) {
        return fmt::format("default {} is not a string", compact(*p.default_value));
      }
      return std::nullopt;
    case ParamKind::choice:
      if (p.choices.empty()) return std::string("choice param without choices");
      if (p.default_value) {
        const auto& d = *p.default_value;
        bool found = d.is_string() && std::any_of(p.choices.begin(), p.choices.end(), [&](const Choice& c) {
                       return c.value == std::string_view(d.get_string());
                     });
        if (!found) return fmt::format("default {} is not a choice", compact(d));
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> validate_settings(std::string_view game, GameTransport transport, const SettingsDef& d) {
  if (d.format == SettingsFormat::rcon && transport != GameTransport::rcon) {
    return fmt::format("{}: rcon settings need the rcon transport", game);
  }
  if (d.format != SettingsFormat::rcon && transport != GameTransport::webhook) {
    return fmt::format("{}: settings need the webhook transport", game);
  }
  bool query_or_json = d.format == SettingsFormat::query || d.format == SettingsFormat::json;
  if (d.write_path) {
    if (!query_or_json) return fmt::format("{}: write_path is for the query and json formats", game);
    if (!is_valid_route(*d.write_path))
      return fmt::format("{}: invalid settings write_path {}", game, quoted_text(*d.write_path));
  }
  if (d.write_template && query_or_json)
    return fmt::format("{}: write_template is for the path and rcon formats", game);
  if (d.format == SettingsFormat::json) {
    if (d.body) {
      if (!d.body->is_object()) return fmt::format("{}: settings body must be an object", game);
      bool has_value = false;
      if (auto p = check_settings_body(*d.body, 0, has_value)) return fmt::format("{}: {}", game, *p);
      if (!has_value) return fmt::format("{}: settings body without \"{{value}}\"", game);
    }
  } else if (d.method || d.body) {
    return fmt::format("{}: method and body are for the json format", game);
  }
  if (d.read_path) {
    if (d.format == SettingsFormat::rcon) return fmt::format("{}: rcon settings are not read back", game);
    if (!is_valid_route(*d.read_path))
      return fmt::format("{}: invalid settings read_path {}", game, quoted_text(*d.read_path));
  }
  if (d.items.empty()) return fmt::format("{}: settings without items", game);
  std::set<std::string> keys;
  for (const auto& s : d.items) {
    if (auto p = check_setting(game, d, s, keys)) return p;
  }
  return std::nullopt;
}

std::optional<std::string> validate_catalog(const GameCatalog& c) {
  if (is_blank(c.game)) return std::string("catalog has an empty game id");
  const std::string& g = c.game;
  Endpoint none;
  const Endpoint& e = c.endpoint ? *c.endpoint : none;
  if (c.transport == GameTransport::webhook) {
    std::string_view url = e.base_url ? std::string_view(*e.base_url) : std::string_view();
    if (!is_loopback_host(url)) {
      return fmt::format("{} : adresse du webhook {} refusée (http sur localhost ou 127.0.0.1 seulement)", g,
                         quoted_text(url));
    }
  } else if (c.transport == GameTransport::rcon) {
    std::string_view host = e.host ? std::string_view(*e.host) : std::string_view();
    if (host != "localhost" && host != "127.0.0.1") {
      return fmt::format("{}: rcon host {} must be localhost or 127.0.0.1", g, quoted_text(host));
    }
    if (!e.port || *e.port == 0) return fmt::format("{}: rcon port missing", g);
    if (!e.password_file || is_blank(*e.password_file)) return fmt::format("{}: rcon password_file missing", g);
    if (!is_safe_relative_path(*e.password_file)) {
      return fmt::format("{}: rcon password_file {} must be a relative path inside the install folder", g,
                         quoted_text(*e.password_file));
    }
  }
  for (const auto& arg : c.companion_args) {
    if (arg.find_first_of(std::string_view("\0\n\r\"", 4)) != std::string::npos) {
      return fmt::format("{}: companion_args {} must be a plain argument", g, quoted_text(arg));
    }
    for (const auto& name : placeholder_names(arg)) {
      if (name != "dossier")
        return fmt::format("{}: companion_args {}: only {{dossier}} may be used", g, quoted_text(arg));
    }
  }
  if (c.game_steam_app_id && !c.own_game) {
    return fmt::format("{}: game_steam_app_id is for own games only (a Steam mod uses steam_app_id)", g);
  }
  if (c.own_game) {
    if (c.steam_app_id || c.installer_app_id || c.uninstall_registry_key) {
      return fmt::format("{}: own_game has no Steam id nor installer (its folder is chosen in the app)", g);
    }
    if (!c.install_check_path) return fmt::format("{}: own_game needs install_check_path", g);
    if (!c.launch_relative_path && (!c.companion_exe || c.companion_args.empty())) {
      return fmt::format(
          "{}: own_game without launch_relative_path needs companion_exe and companion_args (the companion starts "
          "the game)",
          g);
    }
  } else if (!c.own_data.empty()) {
    return fmt::format("{}: own_data is for own games only", g);
  }
  for (const auto& folder : c.own_data) {
    if (!parse_own_data_path(folder)) {
      return fmt::format(
          "{}: own_data {} must be %APPDATA%\\<dir>, %LOCALAPPDATA%\\<dir> or %LOCALLOW%\\<company>\\<product>, "
          "naming the game (« pemblor »)",
          g, quoted_text(folder));
    }
  }
  if (c.sandbox_session_path && (!is_safe_relative_path(*c.sandbox_session_path) ||
                                 c.sandbox_session_path->find_first_of("{}") != std::string::npos)) {
    return fmt::format("{}: sandbox_session_path {} must be a relative path inside the game folder", g,
                       quoted_text(*c.sandbox_session_path));
  }
  std::set<std::string_view> ids;
  for (const auto& a : c.actions) {
    if (auto p = check_action(c, a, ids)) return p;
  }
  for (const auto& a : c.actions) {
    if (a.replaced_by) {
      if (auto p = check_replacement(c, a)) return p;
    }
  }
  if (!c.actions.empty() &&
      std::all_of(c.actions.begin(), c.actions.end(), [](const ActionDef& a) { return a.hidden; })) {
    return fmt::format("{}: every action is hidden", g);
  }
  if (c.settings) return validate_settings(g, c.transport, *c.settings);
  return std::nullopt;
}

}  // namespace trovalen::catalog
