#include "mod_settings/setting_values.h"

#include "base/json.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace trovalen::mod_settings {

namespace {

using catalog::SettingKind;

std::optional<double> number_of(const Json& value) {
  if (const auto* d = value.if_double()) return *d;
  if (const auto* i = value.if_int64()) return static_cast<double>(*i);
  if (const auto* u = value.if_uint64()) return static_cast<double>(*u);
  return std::nullopt;
}

bool is_whole(double d) { return std::isfinite(d) && std::trunc(d) == d; }

// A bound as a plain decimal: every digit of a whole number (the largest double has 309), the
// shortest fixed notation of any other.
std::string bound_text(double d) {
  if (is_whole(d)) return fmt::format("{:.0f}", d);
  std::array<char, 400> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d, std::chars_format::fixed);
  return std::string(buffer.data(), result.ptr);
}

std::string number_text(double d) {
  if (is_whole(d) && std::fabs(d) < 1e15) return fmt::format("{:.0f}", d == 0 ? 0.0 : d);
  return json::to_compact(Json(d));
}

std::int64_t saturated_int64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The bit a flags choice allows: its value written as a decimal number from 0 to 30 (digits, an
// optional leading "+", leading zeros allowed).
std::optional<int> flag_bit(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
  if (value.size() > 2) return std::nullopt;
  int bit = 0;
  std::from_chars(value.data(), value.data() + value.size(), bit);
  return bit <= 30 ? std::optional(bit) : std::nullopt;
}

std::string refusal(const catalog::SettingDef& setting, std::string_view what) {
  return fmt::format("« {} » : {}", setting.label, what);
}

std::expected<std::string, std::string> check_number(const catalog::SettingDef& setting, const Json& value,
                                                     bool whole) {
  auto number = number_of(value);
  if (!number || !std::isfinite(*number)) return std::unexpected(refusal(setting, "nombre attendu"));
  if (whole && !is_whole(*number)) return std::unexpected(refusal(setting, "nombre entier attendu"));
  double low = setting.min.value_or(std::numeric_limits<double>::lowest());
  double high = setting.max.value_or(std::numeric_limits<double>::max());
  if (*number < low || *number > high) {
    return std::unexpected(fmt::format("« {} » : entre {} et {}", setting.label, bound_text(low), bound_text(high)));
  }
  return number_text(*number);
}

std::expected<std::string, std::string> check_flags(const catalog::SettingDef& setting, const Json& value) {
  auto number = number_of(value);
  if (!number || !is_whole(*number) || *number < 0) return std::unexpected(refusal(setting, "cases attendues"));
  std::int64_t bits = saturated_int64(*number);
  std::int64_t allowed = 0;
  for (const auto& choice : setting.choices) {
    if (auto bit = flag_bit(choice.value)) allowed |= std::int64_t{1} << *bit;
  }
  if ((bits & ~allowed) != 0) return std::unexpected(refusal(setting, "case inconnue"));
  return std::to_string(bits);
}

}  // namespace

const std::string& wire_name(const catalog::SettingDef& setting) {
  return setting.field ? *setting.field : setting.key;
}

const std::optional<std::string>& effective_read_path(const catalog::SettingsDef& def,
                                                      const catalog::SettingDef& setting) {
  return setting.read_path ? setting.read_path : def.read_path;
}

bool is_readable(const catalog::SettingsDef& def, const catalog::SettingDef& setting) {
  return setting.read.has_value() && effective_read_path(def, setting).has_value();
}

std::optional<std::string> write_route(const catalog::SettingsDef& def, const catalog::SettingDef& setting) {
  if (setting.write) return setting.write;
  switch (def.format) {
    case catalog::SettingsFormat::query:
    case catalog::SettingsFormat::json: return def.write_path;
    case catalog::SettingsFormat::path:
    case catalog::SettingsFormat::rcon: return def.write_template;
  }
  return std::nullopt;
}

bool has_settings(const catalog::GameCatalog& entry) {
  if (!entry.settings) return false;
  const bool rcon_format = entry.settings->format == catalog::SettingsFormat::rcon;
  return (entry.transport == catalog::GameTransport::webhook && !rcon_format) ||
         (entry.transport == catalog::GameTransport::rcon && rcon_format);
}

std::expected<std::string, std::string> check_setting_value(const catalog::SettingDef& setting, const Json& value) {
  switch (setting.kind) {
    case SettingKind::bool_:
      if (const auto* b = value.if_bool()) return std::string(*b ? "1" : "0");
      return std::unexpected(refusal(setting, "oui ou non attendu"));
    case SettingKind::int_: return check_number(setting, value, true);
    case SettingKind::float_: return check_number(setting, value, false);
    case SettingKind::choice: {
      const auto* text = value.if_string();
      if (!text) return std::unexpected(refusal(setting, "choix attendu"));
      for (const auto& choice : setting.choices) {
        if (choice.value == std::string_view(*text)) return choice.value;
      }
      return std::unexpected(refusal(setting, "choix inconnu"));
    }
    case SettingKind::text: {
      const auto* text = value.if_string();
      if (!text) return std::unexpected(refusal(setting, "texte attendu"));
      if (code_points(*text) > 200)
        return std::unexpected(fmt::format("« {} » : {} caractères au plus", setting.label, 200));
      return std::string(*text);
    }
    case SettingKind::button: return std::string("1");
    case SettingKind::flags: return check_flags(setting, value);
  }
  return std::unexpected(refusal(setting, "valeur refusée"));
}

std::expected<std::string, std::string> check_template_value(const catalog::SettingDef& setting,
                                                             std::string_view text) {
  auto allowed = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  };
  bool ok = !text.empty() && text.size() <= 40;
  for (unsigned char c : text) ok = ok && allowed(c);
  if (!ok) return std::unexpected(refusal(setting, "valeur refusée"));
  return std::string(text);
}

Json setting_json_value(const catalog::SettingDef& setting, const Json& value, std::string_view text) {
  switch (setting.kind) {
    case SettingKind::bool_: return text == "1";
    case SettingKind::int_:
    case SettingKind::flags: return saturated_int64(number_of(value).value_or(0));
    case SettingKind::float_: return number_of(value).value_or(0);
    case SettingKind::choice:
    case SettingKind::text: return Json(std::string(text));
    case SettingKind::button: return true;
  }
  return nullptr;
}

}  // namespace trovalen::mod_settings
