#include "dock_float/prefs.h"

#include "base/jsonfile.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace trovalen::dock_float {
namespace {

namespace bj = boost::json;

constexpr std::array<std::string_view, 11> kKeys = {
    "x", "y", "width", "height", "opacity", "zoom", "locked", "always_on_top", "hide_from_capture", "shortcut", "open"};

// Where `key` first appears quoted in `text`, as a parse error's place (the document's start
// when it cannot be found).
json::ParseError value_error(std::string_view text, std::string_view key, std::string message) {
  json::ParseError error{std::move(message), 1, 1};
  const std::size_t at = text.find(fmt::format("\"{}\"", key));
  if (at == std::string_view::npos) return error;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++error.line;
      error.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++error.column;
    }
  }
  return error;
}

// A JSON integer (no fraction, no exponent) within [low, high].
std::optional<std::int64_t> integer_in(const bj::value& v, std::int64_t low, std::int64_t high) {
  std::optional<std::int64_t> n = json::whole_int64(&v);
  if (!n || *n < low || *n > high) return std::nullopt;
  return n;
}

// Reads one key's value into `prefs`; false when the value does not fit the key.
bool read_value(FloatPrefs& prefs, std::size_t index, const bj::value& v) {
  constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
  auto position = [&](std::optional<std::int32_t>& field) {
    if (v.is_null()) return field.reset(), true;
    auto n = integer_in(v, kI32Min, kI32Max);
    if (!n) return false;
    field = static_cast<std::int32_t>(*n);
    return true;
  };
  auto size = [&](std::optional<std::uint32_t>& field) {
    if (v.is_null()) return field.reset(), true;
    auto n = integer_in(v, 0, kU32Max);
    if (!n) return false;
    field = static_cast<std::uint32_t>(*n);
    return true;
  };
  auto flag = [&](bool& field) {
    if (!v.is_bool()) return false;
    field = v.as_bool();
    return true;
  };
  switch (index) {
    case 0: return position(prefs.x);
    case 1: return position(prefs.y);
    case 2: return size(prefs.width);
    case 3: return size(prefs.height);
    case 4: {
      auto n = integer_in(v, 0, 255);
      if (!n) return false;
      prefs.opacity = static_cast<std::uint8_t>(*n);
      return true;
    }
    case 5: {
      auto n = integer_in(v, 0, 65535);
      if (!n) return false;
      prefs.zoom = static_cast<std::uint16_t>(*n);
      return true;
    }
    case 6: return flag(prefs.locked);
    case 7: return flag(prefs.always_on_top);
    case 8: return flag(prefs.hide_from_capture);
    case 9:
      if (!v.is_string()) return false;
      prefs.shortcut = std::string(v.as_string());
      return true;
    case 10: return flag(prefs.open);
    default: return false;
  }
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The key's written form, or nothing when the part names no key.
std::optional<std::string> key_name(std::string part) {
  if ((part.size() == 4 && part.starts_with("KEY")) || (part.size() == 6 && part.starts_with("DIGIT"))) {
    part = part.substr(part.size() - 1);
  }
  if (part.size() == 1 && is_ascii_alnum(part[0])) return part;
  if (part.size() >= 2 && part.size() <= 3 && part[0] == 'F' && part[1] != '0' &&
      std::all_of(part.begin() + 1, part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int n = std::stoi(part.substr(1));
    if (n >= 1 && n <= 24) return fmt::format("F{}", n);
    return std::nullopt;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kNamed = {{
      {"UP", "ArrowUp"},
      {"ARROWUP", "ArrowUp"},
      {"DOWN", "ArrowDown"},
      {"ARROWDOWN", "ArrowDown"},
      {"LEFT", "ArrowLeft"},
      {"ARROWLEFT", "ArrowLeft"},
      {"RIGHT", "ArrowRight"},
      {"ARROWRIGHT", "ArrowRight"},
      {"PAGEUP", "PageUp"},
      {"PAGEDOWN", "PageDown"},
      {"HOME", "Home"},
      {"END", "End"},
      {"INSERT", "Insert"},
      {"DELETE", "Delete"},
      {"ENTER", "Enter"},
      {"TAB", "Tab"},
      {"SPACE", "Space"},
      {"", ""},
  }};
  for (const auto& [word, written] : kNamed) {
    if (!word.empty() && part == word) return std::string(written);
  }
  if (part.size() == 7 && part.starts_with("NUMPAD") && part[6] >= '0' && part[6] <= '9') {
    return fmt::format("Numpad{}", part[6]);
  }
  return std::nullopt;
}

// Whether the global-shortcut service takes the text: modifiers joined by "+" before one key,
// as the grammar writes them.
bool service_accepts(std::string_view service_text) {
  return !service_text.empty() && !service_text.ends_with('+') && service_text.find("++") == std::string_view::npos;
}

}  // namespace

std::expected<FloatPrefs, json::ParseError> load_float_prefs(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error());
  FloatPrefs prefs;
  if (const auto* array = parsed->if_array()) {
    if (array->size() > kKeys.size()) {
      return std::unexpected(json::ParseError{"liste de plus de onze valeurs", 1, 1});
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (!read_value(prefs, i, (*array)[i])) {
        return std::unexpected(json::ParseError{fmt::format("valeur invalide pour {}", kKeys[i]), 1, 1});
      }
    }
    return prefs;
  }
  const auto* object = parsed->if_object();
  if (!object) return std::unexpected(json::ParseError{"objet attendu", 1, 1});
  for (const auto& [key, value] : *object) {
    const auto* found = std::find(kKeys.begin(), kKeys.end(), std::string_view(key));
    if (found == kKeys.end()) continue;
    if (!read_value(prefs, static_cast<std::size_t>(found - kKeys.begin()), value)) {
      return std::unexpected(value_error(text, key, fmt::format("valeur invalide pour {}", std::string_view(key))));
    }
  }
  return prefs;
}

FloatPrefs normalize_float_prefs(FloatPrefs prefs) {
  prefs.opacity = std::min<std::uint8_t>(prefs.opacity, 100);
  prefs.zoom = std::clamp<std::uint16_t>(prefs.zoom, 80, 150);
  if (prefs.width) prefs.width = std::clamp<std::uint32_t>(*prefs.width, 220, 3000);
  if (prefs.height) prefs.height = std::clamp<std::uint32_t>(*prefs.height, 160, 3000);
  auto inside = [](std::int32_t v) { return v >= -29999 && v <= 99999; };
  if (!prefs.x || !prefs.y || !inside(*prefs.x) || !inside(*prefs.y)) {
    prefs.x.reset();
    prefs.y.reset();
  }
  auto shortcut = parse_dock_shortcut(prefs.shortcut);
  prefs.shortcut = shortcut ? std::move(*shortcut) : std::string(kDefaultShortcut);
  return prefs;
}

std::expected<std::string, std::string> parse_dock_shortcut(std::string_view text) {
  const std::string_view trimmed = trim(text);
  auto refused = [&] {
    return std::unexpected(fmt::format("Raccourci « {} » non reconnu : utilise par exemple Ctrl+Shift+D.", trimmed));
  };
  bool ctrl = false, alt = false, shift = false, win = false;
  std::optional<std::string> key;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string_view raw =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (key) return refused();
    const std::string_view part = trim(raw);
    if (part.empty()) return refused();
    const std::string upper = upper_ascii(part);
    if (upper == "CTRL" || upper == "CONTROL") {
      ctrl = true;
    } else if (upper == "ALT" || upper == "OPTION") {
      alt = true;
    } else if (upper == "SHIFT" || upper == "MAJ") {
      shift = true;
    } else if (upper == "WIN" || upper == "SUPER" || upper == "META" || upper == "CMD" || upper == "COMMAND") {
      win = true;
    } else {
      key = key_name(upper);
      if (!key) return refused();
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key) return refused();
  if (!ctrl && !alt && !win) {
    return std::unexpected(std::string("Le raccourci doit utiliser Ctrl, Alt ou Win (par exemple Ctrl+Shift+D)."));
  }
  std::string canonical;
  for (auto [on, name] :
       {std::pair{ctrl, "Ctrl"}, std::pair{alt, "Alt"}, std::pair{shift, "Shift"}, std::pair{win, "Win"}}) {
    if (on) canonical += fmt::format("{}+", name);
  }
  canonical += *key;
  if (!service_accepts(shortcut_service_text(canonical))) return refused();
  return canonical;
}

std::string shortcut_service_text(std::string_view canonical) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = canonical.find('+', start);
    std::string_view part =
        canonical.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    out += part == "Win" ? std::string_view("Super") : part;
    if (plus == std::string_view::npos) break;
    out += '+';
    start = plus + 1;
  }
  return out;
}

std::string float_prefs_text(const FloatPrefs& prefs) {
  auto opt = [](const auto& v) { return v ? bj::value(*v) : bj::value(nullptr); };
  bj::object o;
  o["x"] = opt(prefs.x);
  o["y"] = opt(prefs.y);
  o["width"] = opt(prefs.width);
  o["height"] = opt(prefs.height);
  o["opacity"] = prefs.opacity;
  o["zoom"] = prefs.zoom;
  o["locked"] = prefs.locked;
  o["always_on_top"] = prefs.always_on_top;
  o["hide_from_capture"] = prefs.hide_from_capture;
  o["shortcut"] = prefs.shortcut;
  o["open"] = prefs.open;
  return json::to_pretty(o);
}

std::expected<void, std::error_code> write_float_prefs(const std::filesystem::path& path, const FloatPrefs& prefs) {
  return jsonfile::save_json_file(path, float_prefs_text(prefs));
}

LoadedFloatPrefs load_float_prefs_file(const std::filesystem::path& path) {
  auto loaded =
      jsonfile::load_store_value<FloatPrefs>(path, {.label = {"Dock par-dessus le jeu", path.filename().string()}},
                                             [](std::string_view text) -> std::expected<FloatPrefs, std::string> {
                                               auto prefs = load_float_prefs(text);
                                               if (!prefs) return std::unexpected(prefs.error().to_string());
                                               return std::move(*prefs);
                                             });
  LoadedFloatPrefs result{normalize_float_prefs(loaded.value.value_or(FloatPrefs{})), std::move(loaded.notice)};
  // The file was set aside and its backup read: written back, or the next start finds no file.
  if (loaded.from_backup) (void)write_float_prefs(path, *loaded.value);
  return result;
}

}  // namespace trovalen::dock_float
