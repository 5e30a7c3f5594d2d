#include "custom_games/key_binding.h"

#include "base/text.h"
#include "bridges/key_input.h"
#include "custom_games/internal/text_rules.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <vector>

namespace trovalen::custom_games {

namespace {

struct KeyRow {
  std::string_view label;
  std::array<std::string_view, 5> forms;
  std::string_view key;
};

// In this order: it fixes the order of modifiers in the label and the keys.
constexpr std::array<KeyRow, 6> kModifiers{{
    {"Ctrl", {"ctrl", "control", "ctl", "controlleft", "ctrlgauche"}, "KEY_lctrl"},
    {"CtrlDroit", {"ctrldroit", "controlright", "rctrl"}, "KEY_rctrl"},
    {"Shift", {"shift", "maj", "shiftleft"}, "KEY_lshift"},
    {"ShiftDroit", {"shiftdroit", "majdroit", "shiftright", "rshift"}, "KEY_rshift"},
    {"Alt", {"alt", "altleft"}, "KEY_lalt"},
    {"AltDroit", {"altdroit", "altright", "altgr", "ralt"}, "KEY_ralt"},
}};

constexpr std::array<KeyRow, 34> kNamedKeys{{
    {"Espace", {"espace", "space"}, "KEY_space"},
    {"Entrée", {"entrée", "entree", "enter", "return"}, "KEY_enter"},
    {"Tab", {"tab"}, "KEY_tab"},
    {"Échap", {"échap", "echap", "esc", "escape"}, "KEY_esc"},
    {"Retour", {"retour", "backspace"}, "KEY_backspace"},
    {"Inser", {"inser", "insert", "ins"}, "KEY_insert"},
    {"Suppr", {"suppr", "delete", "del"}, "KEY_delete"},
    {"Début", {"début", "debut", "home"}, "KEY_home"},
    {"Fin", {"fin", "end"}, "KEY_end"},
    {"PageHaut", {"pagehaut", "pageup", "pgup"}, "KEY_pageup"},
    {"PageBas", {"pagebas", "pagedown", "pgdn"}, "KEY_pagedown"},
    {"Haut", {"haut", "up", "arrowup"}, "KEY_up"},
    {"Bas", {"bas", "down", "arrowdown"}, "KEY_down"},
    {"Gauche", {"gauche", "left", "arrowleft"}, "KEY_left"},
    {"Droite", {"droite", "right", "arrowright"}, "KEY_right"},
    {"NumPlus", {"numplus", "numpadadd", "kp_plus"}, "KEY_KP_plus"},
    {"NumMoins", {"nummoins", "numpadsubtract", "kp_minus"}, "KEY_KP_minus"},
    {"NumFois", {"numfois", "numpadmultiply", "kp_multiply"}, "KEY_KP_multiply"},
    {"NumDiv", {"numdiv", "numpaddivide", "kp_divide"}, "KEY_KP_divide"},
    {"NumPoint", {"numpoint", "numpaddecimal", "kp_period"}, "KEY_KP_period"},
    {"NumEntrée", {"numentrée", "numentree", "numpadenter", "kp_enter"}, "KEY_KP_enter"},
    {"Minus", {"minus"}, "KEY_minus"},
    {"Equal", {"equal"}, "KEY_equal"},
    {"BracketLeft", {"bracketleft"}, "KEY_lbracket"},
    {"BracketRight", {"bracketright"}, "KEY_rbracket"},
    {"Semicolon", {"semicolon"}, "KEY_semicolon"},
    {"Quote", {"quote"}, "KEY_quote"},
    {"Backquote", {"backquote"}, "KEY_backquote"},
    {"Backslash", {"backslash"}, "KEY_backslash"},
    {"Comma", {"comma"}, "KEY_comma"},
    {"Period", {"period"}, "KEY_period"},
    {"Slash", {"slash"}, "KEY_slash"},
    {"IntlBackslash", {"intlbackslash"}, "KEY_intlbackslash"},
    {"CapsLock", {"capslock", "verrmaj"}, "KEY_capslock"},
}};

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value of "f" followed by an optional "+" and decimal digits, when it is in [1, max].
std::optional<unsigned> function_number(std::string_view name, unsigned max) {
  if (name.size() < 2 || name.front() != 'f') return std::nullopt;
  std::string_view digits = name.substr(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (!all_digits(digits)) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 1000) return std::nullopt;
  }
  if (value < 1 || value > max) return std::nullopt;
  return value;
}

// Whether every token of a key-press notation names a key the key sender can press.
bool known_key_names(std::string_view keys) { return bridges::parse_key_name(keys).has_value(); }

const KeyRow* find_row(std::span<const KeyRow> rows, std::string_view form) {
  for (const KeyRow& row : rows) {
    for (std::string_view f : row.forms) {
      if (!f.empty() && f == form) return &row;
    }
  }
  return nullptr;
}

struct Key {
  std::string label;
  std::string name;
};

std::optional<Key> pressed_key(std::string_view form) {
  if (const KeyRow* row = find_row(kModifiers, form)) return Key{std::string(row->label), std::string(row->key)};
  if (const KeyRow* row = find_row(kNamedKeys, form)) return Key{std::string(row->label), std::string(row->key)};
  if (auto n = function_number(form, 24)) return Key{fmt::format("F{}", *n), fmt::format("KEY_f{}", *n)};
  for (std::string_view prefix : {std::string_view("numpad"), std::string_view("num"), std::string_view("kp")}) {
    if (form.size() == prefix.size() + 1 && form.starts_with(prefix) && all_digits(form.substr(prefix.size()))) {
      const char digit = form.back();
      return Key{fmt::format("Num{}", digit), fmt::format("KEY_KP_{}", digit)};
    }
  }
  std::string_view bare = form;
  if (bare.size() == 4 && bare.starts_with("key") && bare[3] >= 'a' && bare[3] <= 'z') bare.remove_prefix(3);
  if (bare.size() == 6 && bare.starts_with("digit") && bare[5] >= '0' && bare[5] <= '9') bare.remove_prefix(5);
  if (bare.size() == 1 && bare[0] >= 'a' && bare[0] <= 'z') {
    return Key{std::string(1, static_cast<char>(bare[0] - 'a' + 'A')), fmt::format("KEY_{}", bare[0])};
  }
  if (bare.size() == 1 && bare[0] >= '0' && bare[0] <= '9')
    return Key{std::string(1, bare[0]), fmt::format("KEY_{}", bare[0])};
  return std::nullopt;
}

// Lower case for the forms of the tables: ASCII letters and the accented capitals they use.
std::string form_lower(std::string_view text) { return to_lower_unicode(text); }

}  // namespace

std::expected<KeyBinding, std::string> parse_key_binding(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::unexpected(std::string("Choisissez une touche"));
  const auto invalid = [&] { return std::unexpected(bridges::invalid_key_message(trimmed)); };
  if (ascii_lower(trimmed).find("key_") != std::string::npos) {
    std::vector<std::string> pieces;
    for (std::string_view word : split_white_space(trimmed)) {
      std::string piece(word);
      if (piece.size() > 4 && ascii_istarts_with(piece, "key_")) piece = "KEY_" + piece.substr(4);
      pieces.push_back(std::move(piece));
    }
    std::string joined;
    for (const auto& piece : pieces) {
      if (!joined.empty()) joined += ' ';
      joined += piece;
    }
    if (!known_key_names(joined)) return invalid();
    return KeyBinding{joined, joined};
  }

  std::vector<std::string_view> pieces;
  for (std::size_t pos = 0;;) {
    const std::size_t plus = trimmed.find('+', pos);
    if (plus == std::string_view::npos) {
      pieces.push_back(trimmed.substr(pos));
      break;
    }
    pieces.push_back(trimmed.substr(pos, plus - pos));
    pos = plus + 1;
  }
  std::array<bool, kModifiers.size()> used{};
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const KeyRow* row = find_row(kModifiers, form_lower(pieces[i]));
    if (row == nullptr) return invalid();
    const auto index = static_cast<std::size_t>(row - kModifiers.data());
    if (used[index]) return invalid();
    used[index] = true;
  }
  auto key = pressed_key(form_lower(pieces.back()));
  if (!key) return invalid();
  KeyBinding binding;
  for (std::size_t i = 0; i < kModifiers.size(); ++i) {
    if (!used[i]) continue;
    if (kModifiers[i].key == key->name) return invalid();
    binding.label += std::string(kModifiers[i].label) + "+";
    binding.keys += std::string(kModifiers[i].key) + " ";
  }
  binding.label += key->label;
  binding.keys += key->name;
  if (!known_key_names(binding.keys)) return invalid();
  return binding;
}

}  // namespace trovalen::custom_games
