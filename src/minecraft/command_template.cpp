#include "minecraft/command_template.h"

#include "base/text.h"
#include "minecraft/text_checks.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <vector>

namespace trovalen::minecraft {
namespace {

constexpr std::size_t kMaxChars = 1000;
constexpr std::size_t kMaxFilledBytes = 1400;
constexpr std::array<std::string_view, 4> kPlaceholders = {"pseudo", "quantite", "cadeau", "joueur"};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The placeholder that starts at `at` ("{name}"), or nothing.
std::optional<std::string_view> placeholder_at(std::string_view text, std::size_t at) {
  if (text[at] != '{') return std::nullopt;
  std::size_t end = at + 1;
  while (end < text.size() && is_name_char(text[end])) ++end;
  if (end == at + 1 || end >= text.size() || text[end] != '}') return std::nullopt;
  return text.substr(at + 1, end - at - 1);
}

std::vector<std::string_view> placeholder_names(std::string_view text) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (auto name = placeholder_at(text, i)) {
      names.push_back(*name);
      i += name->size() + 1;
    }
  }
  return names;
}

std::string_view longest_value(std::string_view name) {
  static const std::string kLongName(32, 'x');
  static const std::string kLongPlayer(16, 'x');
  if (name == "pseudo" || name == "cadeau") return kLongName;
  if (name == "joueur") return kLongPlayer;
  if (name == "quantite") return "1000000000";
  return {};
}

std::string filled_with_longest_values(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto name = placeholder_at(text, i);
    if (name && !longest_value(*name).empty()) {
      out += longest_value(*name);
      i += name->size() + 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::expected<std::string, std::string> check_command_template(std::string_view command) {
  std::string_view text = trim_white_space(command);
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  text = trim_white_space(text);
  if (text.empty()) return std::unexpected(std::string("Commande vide"));
  if (has_control_char(text)) return std::unexpected(std::string("Une commande tient sur une seule ligne"));
  if (char_count(text) > kMaxChars) {
    return std::unexpected(fmt::format("Commande trop longue ({} caractères max)", kMaxChars));
  }
  for (std::string_view name : placeholder_names(text)) {
    bool known = false;
    for (std::string_view allowed : kPlaceholders) known = known || name == allowed;
    if (!known) {
      return std::unexpected(
          fmt::format("Variable inconnue : {{{}}} (variables : {{pseudo}} {{quantite}} {{cadeau}} {{joueur}})", name));
    }
  }
  // The first word, and every word right after "run", name the command to run.
  bool names_command = true;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_space(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_space(text[end])) ++end;
    if (end == at) break;
    std::string_view word = text.substr(at, end - at);
    if (names_command && !placeholder_names(word).empty()) {
      return std::unexpected(std::string("Une variable ne peut pas remplacer le nom de la commande"));
    }
    names_command = word == "run";
    at = end;
  }
  std::string filled = filled_with_longest_values(text);
  if (char_count(filled) > kMaxChars || filled.size() > kMaxFilledBytes) {
    return std::unexpected(fmt::format(
        "Commande trop longue une fois les variables remplacées ({} caractères max, en comptant {} caractères pour "
        "{{pseudo}} et {{cadeau}}, {} pour {{joueur}})",
        kMaxChars, 32, 16));
  }
  return std::string(text);
}

}  // namespace trovalen::minecraft
