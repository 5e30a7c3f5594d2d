#include "mod_settings/replies.h"

#include "base/json.h"
#include "base/text.h"
#include "mod_settings/setting_values.h"

#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace trovalen::mod_settings {

namespace {

constexpr std::string_view kSent = "Réglage envoyé.";

std::string to_upper_unicode(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool in_2xx(std::uint16_t status) { return status >= 200 && status <= 299; }

std::optional<std::string> text_member(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

std::optional<std::string> error_text(const boost::json::object& object) {
  if (auto error = text_member(object, "error")) return error;
  return text_member(object, "erreur");
}

std::optional<Json> parse_any(std::string_view body) {
  boost::system::error_code ec;
  Json value = boost::json::parse(body, ec);
  if (ec) return std::nullopt;
  return value;
}

WriteVerdict judge_object(std::uint16_t status, const boost::json::object& object) {
  auto refusal = error_text(object);
  const auto* ok = object.if_contains("ok");
  if (ok && ok->is_bool() && !ok->get_bool()) {
    return std::unexpected(explain_mod_refusal(refusal ? *refusal : std::string("refusé")));
  }
  if (!in_2xx(status)) {
    if (refusal) return std::unexpected(explain_mod_refusal(*refusal));
    return std::unexpected(fmt::format("Le mod a répondu {}.", status));
  }
  for (std::string_view key : {"msg", "message", "action"}) {
    if (auto text = text_member(object, key)) {
      if (trim_white_space(*text).empty()) return std::string(kSent);
      return shorten_reply_text(*text);
    }
  }
  return std::string(kSent);
}

WriteVerdict judge_text(std::uint16_t status, std::string_view body) {
  if (!in_2xx(status)) return std::unexpected(fmt::format("Le mod a répondu {}.", status));
  std::string_view trimmed = trim_white_space(body);
  std::string_view first_word = trimmed.substr(0, trimmed.find_first_of(": "));
  std::string word = to_upper_unicode(first_word);
  if (word == "ERROR" || word == "ERREUR" || word == "ATTENTE") return std::unexpected(explain_mod_refusal(trimmed));
  if (trimmed.empty()) return std::string(kSent);
  if (trimmed.starts_with("OK")) {
    std::string_view rest = trimmed.substr(2);
    while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
    rest = trim_white_space(rest);
    if (rest.empty()) return std::string(kSent);
    return shorten_reply_text(rest);
  }
  return shorten_reply_text(trimmed);
}

// The value of a setting as its kind reads it.
std::optional<Json> converted(const catalog::SettingDef& setting, const Json& found) {
  using catalog::SettingKind;
  if (found.is_null()) return std::nullopt;
  if (found.is_number()) {
    if (setting.kind == SettingKind::bool_) return Json(found.to_number<double>() != 0);
    if (setting.kind == SettingKind::choice) return Json(json::to_compact(found));
    return found;
  }
  if (const auto* text = found.if_string(); text && text->empty() && setting.kind == SettingKind::choice) {
    if (setting.choices.empty()) return std::nullopt;
    for (const auto& choice : setting.choices) {
      if (choice.value.empty()) return Json("");
    }
    return Json(setting.choices.front().value);
  }
  return found;
}

}  // namespace

std::string shorten_reply_text(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  std::size_t count = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if ((static_cast<unsigned char>(trimmed[i]) & 0xC0) == 0x80) continue;
    if (count == 200) return std::string(trimmed.substr(0, i)) + "…";
    ++count;
  }
  return std::string(trimmed);
}

std::string explain_mod_refusal(std::string_view refusal) {
  if (refusal.find("not loaded") != std::string_view::npos) return "Charge une partie pour régler.";
  std::string lower = to_lower_unicode(refusal);
  if (lower.find("action inconnue") != std::string::npos || lower.find("route inconnue") != std::string::npos) {
    return "Ce jeu doit être mis à jour pour les réglages : réinstalle-le (« Installer le jeu ») ou relance-le.";
  }
  return fmt::format("Le mod a refusé : {}", shorten_reply_text(refusal));
}

std::optional<std::string> read_refusal(const Json& answer) {
  const auto* object = answer.if_object();
  if (!object) return std::nullopt;
  const auto* ok = object->if_contains("ok");
  if (!ok || !ok->is_bool() || ok->get_bool()) return std::nullopt;
  return error_text(*object).value_or("refusé");
}

WriteVerdict interpret_write_answer(std::uint16_t status, std::string_view body) {
  auto parsed = parse_any(body);
  if (parsed && parsed->is_object()) return judge_object(status, parsed->get_object());
  return judge_text(status, body);
}

WriteVerdict interpret_rcon_reply(std::string_view reply) {
  std::string plain;
  for (std::size_t i = 0; i < reply.size();) {
    if (reply.substr(i).starts_with("§")) {
      i += std::string_view("§").size();
      // The formatting code: one character, however many bytes it takes.
      if (i < reply.size()) {
        ++i;
        while (i < reply.size() && (static_cast<unsigned char>(reply[i]) & 0xC0) == 0x80) ++i;
      }
      continue;
    }
    plain.push_back(reply[i++]);
  }
  std::string joined;
  std::string_view rest = plain;
  while (true) {
    std::size_t end = rest.find('\n');
    std::string_view line = trim_white_space(rest.substr(0, end));
    if (!line.empty()) {
      if (!joined.empty()) joined += " · ";
      joined += line;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (to_lower_unicode(joined).starts_with("unknown")) {
    return std::unexpected(std::string("Commande inconnue du serveur : le plugin du mod est-il installé ?"));
  }
  if (trim_white_space(reply).starts_with("§c")) {
    return std::unexpected(fmt::format("Le serveur a refusé : {}", shorten_reply_text(joined)));
  }
  if (joined.empty()) return std::string(kSent);
  return shorten_reply_text(joined);
}

std::vector<std::pair<std::string, Json>> extract_read_values(const catalog::SettingsDef& def, std::string_view path,
                                                              const Json& answer) {
  std::vector<std::pair<std::string, Json>> values;
  for (const auto& setting : def.items) {
    if (!is_readable(def, setting) || *effective_read_path(def, setting) != path) continue;
    const Json* current = &answer;
    std::string_view read = *setting.read;
    while (current) {
      std::size_t dot = read.find('.');
      const auto* object = current->if_object();
      current = object ? object->if_contains(read.substr(0, dot)) : nullptr;
      if (dot == std::string_view::npos) break;
      read.remove_prefix(dot + 1);
    }
    if (!current) continue;
    if (auto value = converted(setting, *current)) values.emplace_back(setting.key, std::move(*value));
  }
  return values;
}

}  // namespace trovalen::mod_settings
