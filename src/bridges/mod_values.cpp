#include "bridges/mod_values.h"

#include "base/json.h"
#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace trovalen::bridges {

std::string plain_number_text(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
    return fmt::format("{:.0f}", value);
  }
  std::string s = fmt::format("{}", value);
  std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  // Expand d.ddde±x into plain digits.
  int exponent = std::stoi(s.substr(e + 1));
  std::string mantissa = s.substr(0, e);
  bool negative = mantissa.starts_with('-');
  if (negative) mantissa.erase(0, 1);
  std::size_t dot = mantissa.find('.');
  std::string digits = mantissa;
  int int_len = static_cast<int>(dot == std::string::npos ? mantissa.size() : dot);
  if (dot != std::string::npos) digits.erase(dot, 1);
  int point = int_len + exponent;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= static_cast<int>(digits.size())) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return negative ? "-" + out : out;
}

std::string json_value_text(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null: return "";
    case boost::json::kind::bool_: return value.get_bool() ? "true" : "false";
    case boost::json::kind::int64: return std::to_string(value.get_int64());
    case boost::json::kind::uint64: return std::to_string(value.get_uint64());
    case boost::json::kind::double_: return plain_number_text(value.get_double());
    case boost::json::kind::string: return std::string(value.get_string());
    case boost::json::kind::array:
    case boost::json::kind::object: break;
  }
  return json::to_compact(value);
}

const catalog::ParamDef* find_param(const std::vector<catalog::ParamDef>& params, std::string_view name) {
  auto it = std::find_if(params.begin(), params.end(), [&](const catalog::ParamDef& p) { return p.name == name; });
  return it == params.end() ? nullptr : &*it;
}

const boost::json::value* raw_param_value(const catalog::ParamDef* def, const boost::json::value& job_params,
                                          std::string_view name) {
  if (const auto* object = job_params.if_object()) {
    if (const auto* v = object->if_contains(name); v && !v->is_null()) return v;
  }
  if (def && def->default_value) return &*def->default_value;
  return nullptr;
}

std::optional<double> parse_number_text(std::string_view text) {
  text = trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::expected<std::string, std::string> param_value_text(const std::vector<catalog::ParamDef>& params,
                                                         const boost::json::value& job_params, std::uint32_t count,
                                                         std::string_view name) {
  const catalog::ParamDef* def = find_param(params, name);
  const boost::json::value* raw = raw_param_value(def, job_params, name);
  if (name != "qty" && name != "quantity" && name != "count") return raw ? json_value_text(*raw) : std::string();
  auto invalid = [&] { return std::unexpected(fmt::format("paramètre {} invalide", name)); };
  double number = 1;
  if (raw) {
    if (raw->is_number()) {
      number = raw->to_number<double>();
    } else if (raw->is_string()) {
      auto parsed = parse_number_text(raw->get_string());
      if (!parsed) return invalid();
      number = *parsed;
    } else {
      return invalid();
    }
    if (!std::isfinite(number)) return invalid();
  }
  number *= std::max<std::uint32_t>(count, 1);
  if (def) {
    bool integer = def->kind == catalog::ParamKind::int_;
    if (integer) number = std::round(number);
    number = std::max(number, def->min ? std::max(*def->min, 0.0) : 0.0);
    number = std::min(number, def->max ? *def->max : 1e9);
    if (integer) number = std::round(number);
  } else {
    number = std::clamp(number, 0.0, 1e9);
  }
  return plain_number_text(number);
}

}  // namespace trovalen::bridges
