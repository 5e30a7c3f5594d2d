#include "bridges/command_template.h"

#include "base/text.h"
#include "catalog/paths.h"
#include "catalog/render.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::bridges {

std::expected<std::string, std::string> check_command_template(std::string_view command,
                                                               const CommandLineRules& rules) {
  std::string_view text = trim_white_space(command);
  if (rules.refuse_leading_slash) {
    while (text.starts_with('/')) text.remove_prefix(1);
    text = trim_white_space(text);
  }
  if (text.empty()) return std::unexpected(std::string("Commande vide"));
  if (has_control_char(text)) return std::unexpected(std::string("Une commande tient sur une seule ligne"));
  if (char_count(text) > 1000) return std::unexpected(fmt::format("Commande trop longue ({} caractères max)", 1000));
  const auto& offered = rules.placeholders;
  for (const std::string& name : catalog::placeholder_names(text)) {
    if (std::find(offered.begin(), offered.end(), name) != offered.end()) continue;
    if (name == "joueur" && !rules.misuse_message.empty()) return std::unexpected(rules.misuse_message);
    std::string list;
    for (const auto& p : offered) list += (list.empty() ? "" : " ") + fmt::format("{{{}}}", p);
    return std::unexpected(fmt::format("Variable inconnue : {{{}}} (variables : {})", name, list));
  }
  auto words = catalog::split_words(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    bool names_command = i == 0 || words[i - 1] == "run";
    if (names_command && !catalog::placeholder_names(words[i]).empty()) {
      return std::unexpected(std::string("Une variable ne peut pas remplacer le nom de la commande"));
    }
  }
  // Measured with the longest values the names can take once sanitised.
  CommandValues longest{std::string(32, 'x'), std::string(32, 'x'), std::string(16, 'x'), 1000000000};
  auto resolve = [&](std::string_view name) {
    return command_placeholder_value(longest, name).value_or(fmt::format("{{{}}}", name));
  };
  std::string filled = catalog::render_placeholders(text, resolve);
  if (char_count(filled) > 1000 || filled.size() > 1400) {
    bool joueur = std::find(offered.begin(), offered.end(), "joueur") != offered.end();
    return std::unexpected(fmt::format(
        "Commande trop longue une fois les variables remplacées ({} caractères max, en comptant {} caractères pour "
        "{{pseudo}} et {{cadeau}}{})",
        1000, 32, joueur ? fmt::format(", {} pour {{joueur}}", 16) : std::string()));
  }
  return std::string(text);
}

}  // namespace trovalen::bridges
