#include "minecraft/actions.h"

#include "bridges/command_template.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::minecraft {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

MinecraftAction action(std::string id, std::string name, std::vector<std::string> commands = {"say hi"}) {
  MinecraftAction a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.commands = std::move(commands);
  return a;
}

MinecraftActions numbered(std::size_t count) {
  MinecraftActions list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(action(fmt::format("a{}", i), fmt::format("Action {}", i)));
  return list;
}

TEST(MinecraftCommandTemplate, Checks) {
  struct Case {
    std::string command;
    std::string result;  // the cleaned command, or "!" + the refusal
  };
  const std::string joueur_msg =
      "!Commande trop longue une fois les variables remplacées (1000 caractères max, en comptant 32 caractères pour "
      "{pseudo} et {cadeau}, 16 pour {joueur})";
  std::string two_byte_700;
  for (int i = 0; i < 700; ++i) two_byte_700 += "é";
  std::vector<Case> cases = {
      {"  /say hello  ", "say hello"},
      {"///", "!Commande vide"},
      {"   ", "!Commande vide"},
      {"say a\tb", "!Une commande tient sur une seule ligne"},
      {"\tsay hi\n", "say hi"},
      {"give {joueur} diamond {quantite}", "give {joueur} diamond {quantite}"},
      {"say {viewer}", "!Variable inconnue : {viewer} (variables : {pseudo} {quantite} {cadeau} {joueur})"},
      {"say {a-b}", "say {a-b}"},
      {"{pseudo} hello", "!Une variable ne peut pas remplacer le nom de la commande"},
      {"execute as @a run {cadeau}", "!Une variable ne peut pas remplacer le nom de la commande"},
      {"execute as {joueur} run say hi", "execute as {joueur} run say hi"},
      {"say run{pseudo} {cadeau}", "say run{pseudo} {cadeau}"},
      {"execute as @a RUN {cadeau}", "execute as @a RUN {cadeau}"},
      {std::string(1000, 'a'), std::string(1000, 'a')},
      {std::string(1001, 'a'), "!Commande trop longue (1000 caractères max)"},
      {"say " + std::string(978, 'a') + "{pseudo}", joueur_msg},
      {"s " + two_byte_700.substr(4), "s " + two_byte_700.substr(4)},
      {"s " + two_byte_700, joueur_msg},
  };
  for (const auto& c : cases) {
    auto checked = bridges::check_command_template(c.command, bridges::minecraft_rules());
    std::string got = checked ? *checked : "!" + checked.error();
    EXPECT_EQ(got, c.result) << c.command.substr(0, 60);
  }
}

TEST(MinecraftActions, Validation) {
  struct Case {
    MinecraftAction action;
    std::string error;
  };
  auto with = [](auto change) {
    MinecraftAction a = action("x", "Nom");
    change(a);
    return a;
  };
  std::vector<Case> cases = {
      {with([](auto& a) { a.id = "Bad"; }), "Identifiant d'action invalide (minuscules, chiffres, - et _)"},
      {with([](auto& a) { a.name = "   "; }), "Nom de l'action vide"},
      {with([](auto& a) { a.name = std::string(61, 'n'); }), "Nom trop long (60 caractères max)"},
      {with([](auto& a) { a.name = "a\x01"; }), "Nom de l'action invalide"},
      {with([](auto& a) { a.icon = "Fa-Bomb"; }), "Icône invalide"},
      {with([](auto& a) { a.description = "deux\nlignes"; }), "Description invalide (200 caractères max, une ligne)"},
      {with([](auto& a) {
         a.commands = {"", "  "};
       }),
       "Ajoutez au moins une commande"},
      {with([](auto& a) { a.commands = std::vector<std::string>(21, "say x"); }), "Trop de commandes (20 max)"},
      {with([](auto& a) {
         a.commands = {"say x", "/"};
       }),
       "Commande 2 : Commande vide"},
      {with([](auto& a) { a.delay_ms = 10001; }), "Délai trop long (10000 ms max)"},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_minecraft_action(c.action).error(), c.error);

  auto ok = validate_minecraft_action(with([](auto& a) {
    a.id = " x ";
    a.name = std::string(60, 'n');
    a.commands = {"", "  ", " /give {joueur} diamond 1"};
    a.commands.resize(3);
  }));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->id, "x");
  EXPECT_EQ(ok->commands, std::vector<std::string>{"give {joueur} diamond 1"});
  EXPECT_TRUE(validate_minecraft_action(with([](auto& a) { a.commands = std::vector<std::string>(20, "say x"); })));
}

TEST(MinecraftActions, DefaultsAreTwentyValidActions) {
  auto defaults = default_minecraft_actions();
  ASSERT_EQ(defaults.size(), 20u);
  EXPECT_EQ(defaults.front().id, "tnt");
  EXPECT_EQ(defaults.back().id, "teleport-aleatoire");
  for (const auto& a : defaults) {
    auto valid = validate_minecraft_action(a);
    ASSERT_TRUE(valid) << a.id << ": " << valid.error();
    EXPECT_EQ(*valid, a);
  }
  EXPECT_EQ(
      defaults[16].commands[1],
      "execute at {joueur} run summon firework_rocket ~-1 ~1 ~ {LifeTime:25,FireworksItem:{id:\"minecraft:"
      "firework_rocket\",count:1,components:{\"minecraft:fireworks\":{explosions:[{shape:\"large_ball\",colors:[I;"
      "16777215]}],flight_duration:1}}}}");
}

TEST(MinecraftActions, NewIdsAndListOperations) {
  MinecraftActions list = {action("eclair", "Éclair")};
  EXPECT_EQ(new_action_id("Éclair", list), "eclair-2");
  EXPECT_EQ(new_action_id("Pluie très forte !", list), "pluie-tres-forte");
  EXPECT_EQ(new_action_id("?!", list), "action");
  EXPECT_EQ(new_action_id("Œuvre ß", list), "uvre");

  auto added = upsert_minecraft_action(list, action("", "Éclair"));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->stored.id, "eclair-2");
  EXPECT_EQ(added->actions.size(), 2u);
  auto replaced = upsert_minecraft_action(added->actions, action("eclair", "Autre"));
  EXPECT_EQ(replaced->actions.at(0).name, "Autre");
  EXPECT_EQ(replaced->actions.size(), 2u);

  auto full = numbered(200);
  EXPECT_EQ(upsert_minecraft_action(full, action("new", "Nouvelle")).error(), "Trop d'actions (200 max)");
  EXPECT_TRUE(upsert_minecraft_action(full, action("a5", "Remplacée")));

  EXPECT_EQ(remove_minecraft_action({action("tnt", "TNT")}, "TNT").error(), "Action Minecraft introuvable");
  EXPECT_TRUE(remove_minecraft_action({action("tnt", "TNT")}, "tnt")->empty());
}

TEST(MinecraftActions, RestoringTheDefaultsNeverPassesTheLimit) {
  EXPECT_EQ(restore_default_actions({})->size(), 20u);
  MinecraftActions custom_tnt = {action("tnt", "Ma TNT")};
  auto restored = restore_default_actions(custom_tnt);
  ASSERT_EQ(restored->size(), 20u);
  EXPECT_EQ(restored->front().name, "Ma TNT");

  EXPECT_EQ(restore_default_actions(numbered(200)).error(),
            "Impossible de rétablir les actions par défaut : 20 action(s) à ajouter pour 0 place(s) libre(s) (200 "
            "actions max). Supprimez d'abord des actions.");
  auto near_full = numbered(180);
  EXPECT_EQ(restore_default_actions(near_full)->size(), 200u);
  near_full.push_back(action("x", "X"));
  EXPECT_FALSE(restore_default_actions(near_full));
}

TEST(MinecraftActionsFile, Loading) {
  TempDir dir;
  const fs::path path = dir / "minecraft-actions.json";
  auto missing = load_minecraft_actions(path);
  EXPECT_EQ(missing.actions, default_minecraft_actions());
  EXPECT_TRUE(missing.warnings.empty());
  EXPECT_FALSE(fs::exists(path));

  write_file(path, "[]");
  auto empty = load_minecraft_actions(path);
  EXPECT_TRUE(empty.actions.empty());
  EXPECT_TRUE(empty.warnings.empty());

  write_file(path, R"([
    {"id": "tnt", "name": "TNT", "commands": ["", "  ", "/say boom"]},
    {"id": "tnt", "name": "Again", "commands": ["say x"]},
    {"name": "No id", "commands": ["say x"]},
    {"id": "slow", "name": "Slow", "commands": ["say x"], "delay_ms": 10001},
    3, "text", {"id": "no-commands", "name": "N"}
  ])");
  auto mixed = load_minecraft_actions(path);
  ASSERT_EQ(mixed.actions.size(), 1u);
  EXPECT_EQ(mixed.actions[0].commands, std::vector<std::string>{"say boom"});
  EXPECT_EQ(mixed.warnings, std::vector<std::string>{
                                "Actions Minecraft : 6 action(s) invalide(s) ignorée(s) dans minecraft-actions.json."});

  ASSERT_TRUE(save_minecraft_actions(path, numbered(205)));
  auto over = load_minecraft_actions(path);
  EXPECT_EQ(over.actions.size(), 200u);
  EXPECT_EQ(over.warnings, std::vector<std::string>{
                               "Actions Minecraft : 5 action(s) invalide(s) ignorée(s) dans minecraft-actions.json."});
}

TEST(MinecraftActionsFile, DamagedFilesFallBackToTheBackupOrTheDefaults) {
  for (std::string damaged : {std::string(), std::string("{}"), std::string("[oops")}) {
    TempDir dir;
    const fs::path path = dir / "minecraft-actions.json";
    write_file(path, damaged);
    auto defaults = load_minecraft_actions(path);
    EXPECT_EQ(defaults.actions, default_minecraft_actions());
    ASSERT_EQ(defaults.warnings.size(), 1u);
    EXPECT_NE(defaults.warnings[0].find("minecraft-actions.json"), std::string::npos);

    write_file(path, damaged);
    write_file(dir / "minecraft-actions.json.bak", R"([{"id": "mine", "name": "Mine", "commands": ["say mine"]}])");
    auto backup = load_minecraft_actions(path);
    ASSERT_EQ(backup.actions.size(), 1u);
    EXPECT_EQ(backup.actions[0].id, "mine");
    EXPECT_EQ(backup.warnings, std::vector<std::string>{"Le fichier minecraft-actions.json était illisible : sa "
                                                        "version précédente a été reprise (le fichier abîmé est mis "
                                                        "de côté)."});
    // The previous version is back in place for the next start.
    EXPECT_EQ(load_minecraft_actions(path).actions, backup.actions);
  }
}

TEST(MinecraftActionsFile, SavedFormat) {
  TempDir dir;
  const fs::path path = dir / "minecraft-actions.json";
  ASSERT_TRUE(save_minecraft_actions(path, {}));
  EXPECT_EQ(read_file(path), "[]");
  MinecraftAction a = action("tnt", "TNT", {"say a", "say b"});
  a.delay_ms = 300;
  ASSERT_TRUE(save_minecraft_actions(path, {a}));
  EXPECT_EQ(read_file(path),
            "[\n  {\n    \"id\": \"tnt\",\n    \"name\": \"TNT\",\n    \"icon\": \"\",\n    \"description\": \"\",\n"
            "    \"commands\": [\n      \"say a\",\n      \"say b\"\n    ],\n    \"delay_ms\": 300\n  }\n]");
  EXPECT_EQ(json::to_compact(to_json(a)),
            R"({"id":"tnt","name":"TNT","icon":"","description":"","commands":["say a","say b"],"delay_ms":300})");
}

}  // namespace
}  // namespace trovalen::minecraft
