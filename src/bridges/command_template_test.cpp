#include "bridges/command_template.h"

#include <gtest/gtest.h>

namespace trovalen::bridges {
namespace {

TEST(CommandTemplate, CleansAndRefusesByFamily) {
  const auto& mc = minecraft_rules();
  const auto& custom = custom_game_rules();
  struct Case {
    std::string command;
    const CommandLineRules* rules;
    std::string expected;  // the cleaned command, or "!" and the refusal
  };
  std::string too_long_filled = "say {pseudo} " + std::string(990 - 13, 'a');
  std::string two_byte(700 * 2, '\0');
  for (std::size_t i = 0; i < 700; ++i) two_byte.replace(i * 2, 2, "é");
  std::vector<Case> cases = {
      {"  /say hello  ", &mc, "say hello"},
      {"  /say hello  ", &custom, "/say hello"},
      {"///", &mc, "!Commande vide"},
      {"   ", &custom, "!Commande vide"},
      {"say a\tb", &custom, "!Une commande tient sur une seule ligne"},
      {"\tsay ab\n", &custom, "say ab"},
      {"give {joueur} diamond {quantite}", &mc, "give {joueur} diamond {quantite}"},
      {"give {joueur} diamond {quantite}", &custom,
       "!{joueur} n'existe pas pour un jeu personnalisé (variables : {pseudo} {quantite} {cadeau})"},
      {"say {viewer}", &custom, "!Variable inconnue : {viewer} (variables : {pseudo} {quantite} {cadeau})"},
      {"say {a-b}", &custom, "say {a-b}"},
      {"{pseudo} hello", &custom, "!Une variable ne peut pas remplacer le nom de la commande"},
      {"execute as @a run {cadeau}", &mc, "!Une variable ne peut pas remplacer le nom de la commande"},
      {"execute as {joueur} run say hi", &mc, "execute as {joueur} run say hi"},
      {"say run{pseudo} {cadeau}", &custom, "say run{pseudo} {cadeau}"},
      {"execute as @a RUN {cadeau}", &mc, "execute as @a RUN {cadeau}"},
      {std::string(1000, 'a'), &custom, std::string(1000, 'a')},
      {std::string(1001, 'a'), &custom, "!Commande trop longue (1000 caractères max)"},
      {too_long_filled, &custom,
       "!Commande trop longue une fois les variables remplacées (1000 caractères max, en comptant 32 caractères pour "
       "{pseudo} et {cadeau})"},
      {too_long_filled, &mc,
       "!Commande trop longue une fois les variables remplacées (1000 caractères max, en comptant 32 caractères pour "
       "{pseudo} et {cadeau}, 16 pour {joueur})"},
      {two_byte, &custom, two_byte},
      {two_byte + "é", &custom,
       "!Commande trop longue une fois les variables remplacées (1000 caractères max, en comptant 32 caractères pour "
       "{pseudo} et {cadeau})"},
  };
  for (const auto& c : cases) {
    auto result = check_command_template(c.command, *c.rules);
    if (c.expected.starts_with('!')) {
      ASSERT_FALSE(result) << c.command;
      EXPECT_EQ(result.error(), c.expected.substr(1)) << c.command;
    } else {
      ASSERT_TRUE(result) << c.command << ": " << result.error();
      EXPECT_EQ(*result, c.expected);
    }
  }
}

}  // namespace
}  // namespace trovalen::bridges
