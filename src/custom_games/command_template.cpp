#include "custom_games/command_template.h"

#include "base/text.h"
#include "catalog/render.h"
#include "custom_games/internal/text_rules.h"

#include <fmt/format.h>

#include <array>

namespace trovalen::custom_games {

namespace {

constexpr std::size_t kCommandMaxChars = 1000;
constexpr std::size_t kFilledMaxBytes = 1400;
constexpr std::size_t kLongestName = 32;
constexpr std::array<std::string_view, 3> kCommandPlaceholders{"pseudo", "quantite", "cadeau"};

// The placeholder names of a text, in order of appearance.
std::vector<std::string_view> placeholder_names(std::string_view text) {
  std::vector<std::string_view> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() && is_placeholder_char(text[end])) ++end;
    if (end > open + 1 && end < text.size() && text[end] == '}') names.push_back(text.substr(open + 1, end - open - 1));
  }
  return names;
}

}  // namespace

std::expected<std::string, std::string> check_custom_command_template(std::string_view text) {
  const std::string_view command = trim_white_space(text);
  if (command.empty()) return std::unexpected(std::string("Commande vide"));
  if (has_control_char(command)) return std::unexpected(std::string("Une commande tient sur une seule ligne"));
  if (char_count(command) > kCommandMaxChars) {
    return std::unexpected(fmt::format("Commande trop longue ({} caractères max)", kCommandMaxChars));
  }
  for (std::string_view name : placeholder_names(command)) {
    if (std::find(kCommandPlaceholders.begin(), kCommandPlaceholders.end(), name) != kCommandPlaceholders.end()) {
      continue;
    }
    if (name == "joueur") {
      return std::unexpected(
          std::string("{joueur} n'existe pas pour un jeu personnalisé (variables : {pseudo} {quantite} {cadeau})"));
    }
    return std::unexpected(
        fmt::format("Variable inconnue : {{{}}} (variables : {{pseudo}} {{quantite}} {{cadeau}})", name));
  }
  const auto split = split_white_space(command);
  for (std::size_t i = 0; i < split.size(); ++i) {
    const bool names_command = i == 0 || split[i - 1] == "run";
    if (names_command && !placeholder_names(split[i]).empty()) {
      return std::unexpected(std::string("Une variable ne peut pas remplacer le nom de la commande"));
    }
  }
  const std::string filled = catalog::render_placeholders(command, [](std::string_view name) {
    if (name == "quantite") return std::string("1000000000");
    if (name == "pseudo" || name == "cadeau") return std::string(kLongestName, 'x');
    return fmt::format("{{{}}}", name);
  });
  if (char_count(filled) > kCommandMaxChars || filled.size() > kFilledMaxBytes) {
    return std::unexpected(fmt::format(
        "Commande trop longue une fois les variables remplacées ({} caractères max, en comptant {} caractères pour "
        "{{pseudo}} et {{cadeau}})",
        kCommandMaxChars, kLongestName));
  }
  return std::string(command);
}

}  // namespace trovalen::custom_games
