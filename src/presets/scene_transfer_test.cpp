#include "commands/chosen_file_for_test.h"
#include "presets/internal/scene_commands_fixture_test.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::presets::scene_commands_test::transfer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLibrarySound = "s-0123456789abcdef.mp3";

struct SceneTransfer : SceneCommands {
  fs::path out = dir / "Beta.scene.json";

  SceneTransfer() {
    commands::testing::choose_in_save_dialog(*ctx, out);
    store->set_sound_check([](std::string_view file) { return file == kLibrarySound; });
    store->set_overlay_check([](std::string_view id) { return id == "here-overlay"; });
    // Beta gets rules that import cleanly here, and board settings.
    EXPECT_TRUE(store->change([](PresetsFile& f) -> std::expected<void, std::string> {
      f.presets.at(1) = read_presets_file(R"({"presets": [
        {"id": "scene-b", "name": "Beta", "game": "minecraft", "created_at_ms": 6,
         "rules": [
           {"id": "b1", "name": "Suivi", "enabled": true, "trigger": {"kind": "follow"},
            "actions": [{"game": "minecraft", "action_id": "tnt", "params": {"z": 1, "a": [true]}}],
            "options": {"cooldown_ms": 5, "per_user_cooldown_ms": 7, "count_mode": "once"},
            "sound": {"file": "s-0123456789abcdef.mp3", "start_ms": 0, "end_ms": 900, "volume": 40}},
           {"id": "b2", "name": "Partage", "enabled": false, "trigger": {"kind": "share"},
            "actions": [{"game": "overlay", "action_id": "launch", "params": {"overlay_id": "here-overlay"}}],
            "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}],
         "overlay": {"key": "beta0001", "items": {"b1": {"x": 1}}}}]})")
                            .value()
                            .presets.at(0);
      return {};
    }));
    journal.steps.clear();
  }

  std::vector<Rule> rules_without_ids(std::vector<Rule> rules) {
    for (Rule& rule : rules) rule.id.clear();
    return rules;
  }
  Json import_args(const fs::path& file) { return Json{{"path", file.string()}}; }
};

// An exported scene comes back on the same installation as a new scene, renamed when its name
// is taken, with new ids, not active, its rules as they were.
TEST_F(SceneTransfer, AnExportedSceneImportsBackAsANewScene) {
  EXPECT_TRUE(ok("export_preset", {{"id", "scene-b"}, {"path", out.string()}, {"creation", ""}}).is_null());
  EXPECT_TRUE(journal.all_steps().empty()) << "an export changes nothing and announces nothing";
  const std::string text = testing::read_file(out);
  EXPECT_TRUE(text.starts_with("{\n  \"format\": \"trovalen-scene\",\n  \"version\": 1,\n  \"scene\": {\n")) << text;
  EXPECT_NE(text.back(), '\n');
  EXPECT_FALSE(fs::exists(dir / "Beta.scene.json.tmp"));
  const Preset source = store->presets_snapshot().presets.at(1);
  const Json document = parse(text);
  EXPECT_EQ(document.at("scene").at("rules"), json::to_json(source.rules));
  EXPECT_EQ(document.at("scene").at("overlay"), json::to_json(*source.overlay));

  for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
    SCOPED_TRACE(prefix.empty() ? "plain" : "with a byte-order mark");
    testing::write_file(dir / "in.json", prefix + text);
    journal.steps.clear();
    const Json reply = ok("import_preset", import_args(dir / "in.json"));
    const PresetsFile after = store->presets_snapshot();
    const Preset& imported = after.presets.back();
    EXPECT_EQ(reply, json::to_json(imported));
    EXPECT_EQ(imported.name, "Beta (importée)");
    EXPECT_TRUE(std::regex_match(imported.id, kUuid));
    EXPECT_EQ(rules_without_ids(imported.rules), rules_without_ids(source.rules));
    EXPECT_FALSE(imported.overlay) << "scene files alone carry no board settings over";
    EXPECT_EQ(after.active, "scene-a");
    EXPECT_EQ(on_disk(), after);
    EXPECT_EQ(journal.all_steps(), (std::vector<std::string>{"reload", "event:presets_changed"}));
  }
  EXPECT_EQ(store->presets_snapshot().presets.size(), 4u);
}

// A scene holding a rule that the start-up keeps switched off (a trigger this version does not
// run, or a rule that did not read at all) exported fine, but its own import refused the whole
// file ("Déclencheur non pris en charge", "Fichier de scène illisible"). Such a rule now travels
// switched off, with a note; switched on in a file, it still refuses the file.
TEST_F(SceneTransfer, SwitchedOffRuleFaultTheExportOfASceneHoldingOneDidNotImportBack) {
  ASSERT_TRUE(store->change([](PresetsFile& f) -> std::expected<void, std::string> {
    const std::vector<Rule> kept = read_rules(parse(R"([
      {"id": "b3", "name": "Tout cadeau", "enabled": false, "trigger": {"kind": "gift_any"},
       "actions": [{"game": "minecraft", "action_id": "tnt", "params": {}}],
       "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}},
      {"id": "b4", "name": "Combo", "enabled": true, "trigger": {"kind": "gift_combo", "combo": 3},
       "actions": [{"game": "minecraft", "action_id": "tnt", "params": {}}],
       "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}])"))
                                       .value();
    f.presets.at(1).rules.insert(f.presets.at(1).rules.end(), kept.begin(), kept.end());
    return {};
  }));
  ok("export_preset", {{"id", "scene-b"}, {"path", out.string()}});
  const Preset source = store->presets_snapshot().presets.at(1);
  const Json reply = ok("import_preset", import_args(out));
  const Preset imported = store->presets_snapshot().presets.back();
  EXPECT_EQ(rules_without_ids(imported.rules), rules_without_ids(source.rules));
  ASSERT_EQ(imported.rules.size(), 4u);
  EXPECT_FALSE(imported.rules[2].enabled);
  EXPECT_FALSE(imported.rules[3].enabled);
  ASSERT_TRUE(imported.rules[3].unread);
  EXPECT_TRUE(std::regex_match(imported.rules[3].id, kUuid));
  EXPECT_EQ(json::to_json(imported.rules[3]).at("trigger"), parse(R"({"kind": "gift_combo", "combo": 3})"));
  EXPECT_EQ(reply.at("notes"), parse(R"([
    "« Tout cadeau » : gardé désactivé (Déclencheur non pris en charge).",
    "« Combo » : gardé désactivé, cette version ne sait pas le lire (trigger.kind : il faut « gift_exact », « gift_any », « gift_threshold », « like_threshold », « follow », « share », « subscribe » ou « comment_command », pas « gift_combo »)."])"));

  // The same rules switched on in a file are refused, and the file with them.
  const std::string exported = testing::read_file(out);
  const Json document = parse(exported);
  for (std::size_t at : {2u, 3u}) {
    Json changed = document;
    changed.at("scene").at("rules").at(at).as_object()["enabled"] = true;
    testing::write_file(dir / "on.json", json::to_pretty(changed));
    auto refused = call("import_preset", import_args(dir / "on.json"));
    ASSERT_FALSE(refused) << at;
    EXPECT_EQ(refused.error(), at == 2 ? "Déclencheur non pris en charge" : "Fichier de scène illisible");
  }
}

TEST_F(SceneTransfer, ExportRefusalsAndAnExistingTargetReplaced) {
  testing::write_file(out, "ancien contenu");
  ok("export_preset", {{"id", "scene-b"}, {"path", out.string()}});
  EXPECT_TRUE(parse(testing::read_file(out)).is_object()) << "the file that was there is replaced";

  struct Case {
    Json args;
    std::string error;
  };
  commands::testing::choose_in_save_dialog(*ctx, dir / "a.json");
  commands::testing::choose_in_save_dialog(*ctx, dir / "absent" / "a.json");
  const Case cases[] = {
      {{{"id", "nulle-part"}, {"path", (dir / "a.json").string()}}, "Scène introuvable"},
      {{{"id", "scene-b"}, {"path", (dir / "a.json").string()}, {"creation", "c-1"}}, "Création introuvable."},
      {{{"id", "scene-b"}, {"path", (dir / "absent" / "a.json").string()}},
       "Impossible d'enregistrer « a.json » : fichier ou dossier introuvable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::to_compact(c.args));
    auto reply = call("export_preset", c.args);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(dir / "a.json"));
  EXPECT_FALSE(fs::exists(dir / "absent"));
  EXPECT_FALSE(fs::exists(dir / "a.json.tmp"));
}

// The file is checked before anything is locked, and any refusal of the file or of the scene in
// it changes nothing and announces nothing.
TEST_F(SceneTransfer, ImportRefusalsChangeNothingAndAnnounceNothing) {
  ok("export_preset", {{"id", "scene-b"}, {"path", out.string()}});
  const std::string exported = testing::read_file(out);
  auto padded = [&](std::size_t size) { return exported + std::string(size - exported.size(), ' '); };
  fs::create_directories(dir / "folder");
  testing::write_file(dir / "too-big.json", padded(1'048'577));
  testing::write_file(dir / "utf16.json", std::string("\xFF\xFE{\0}\0", 6));
  testing::write_file(dir / "not-json.json", "ceci n'est pas une scène");
  std::string unknown_game = exported;
  unknown_game.replace(unknown_game.find("\"minecraft\""), 11, "\"terraria\"");
  testing::write_file(dir / "unknown-game.json", unknown_game);

  struct Case {
    fs::path file;
    std::string error;
  };
  const Case cases[] = {
      {dir / "missing.json", "Fichier introuvable : « missing.json »."},
      {dir / "folder", "« folder » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier."},
      {dir / "too-big.json", "Fichier trop volumineux (1 Mo maximum)"},
      {dir / "utf16.json", "Fichier de scène illisible"},
      {dir / "not-json.json", "Fichier de scène illisible"},
      {dir / "unknown-game.json", "Jeu inconnu : terraria"},
  };
  const PresetsFile before = store->presets_snapshot();
  const std::string bytes = testing::read_file(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    auto reply = call("import_preset", import_args(c.file));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), c.error);
    EXPECT_EQ(store->presets_snapshot(), before);
    EXPECT_EQ(testing::read_file(path), bytes);
    EXPECT_TRUE(journal.all_steps().empty());
  }

  // Exactly the limit goes on to the content checks, and imports.
  testing::write_file(dir / "limit.json", padded(1'048'576));
  EXPECT_TRUE(call("import_preset", import_args(dir / "limit.json")));
}

// What the import leaves out is noted for the user: first the scene import's notes, then those of
// the bundle step; the hosts the user confirmed reach the import.
TEST_F(SceneTransfer, ImportNotesComeFromTheSceneImportThenTheBundle) {
  struct NotingBundles final : SceneBundles {
    std::vector<std::string> seen_ids;
    std::expected<std::string, std::string> export_scene_bundle(std::string_view,
                                                                std::optional<std::string_view>) const override {
      return std::unexpected(std::string("non"));
    }
    std::vector<std::string> import_scene_bundle(const ImportedPreset& imported, std::string_view) override {
      seen_ids.push_back(imported.preset.id);
      return {"Création d'overlay « Carte » ajoutée avec la scène (onglet Création d'overlay)."};
    }
  };
  auto bundles = std::make_shared<NotingBundles>();
  SceneCommandDeps with_bundles = deps();
  with_bundles.bundles = bundles;
  use(with_bundles);
  store->set_overlay_check([](std::string_view) { return false; });
  testing::write_file(dir / "in.json",
                      R"({"format": "trovalen-scene", "version": 1, "scene": {"name": "Gamma", "game": "minecraft",
                          "rules": [{"id": "g", "name": "Lancer", "enabled": true, "trigger": {"kind": "share"},
                          "actions": [{"game": "overlay", "action_id": "launch", "params": {"overlay_id": "ailleurs"}}],
                          "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}]}})");
  const Json reply = ok("import_preset", import_args(dir / "in.json"));
  EXPECT_EQ(reply.at("notes"), parse(R"([
    "« Lancer » : action « Lancer l'overlay » retirée (overlay absent de ce PC).",
    "Création d'overlay « Carte » ajoutée avec la scène (onglet Création d'overlay)."])"));
  EXPECT_EQ(bundles->seen_ids, std::vector<std::string>{std::string(reply.at("id").as_string())});

  std::vector<std::string> hosts_seen;
  std::vector<std::string> actions_seen;
  SceneCommandDeps confirming = deps();
  confirming.import_scene = [&](std::string_view,
                                const ImportConsent& consent) -> std::expected<ImportedPreset, std::string> {
    hosts_seen = consent.hosts;
    actions_seen = consent.actions;
    return std::unexpected(std::string(R"(CONFIRMER_WEBHOOKS:["hook.example"])"));
  };
  use(confirming);
  journal.steps.clear();
  auto refused = call("import_preset", Json{{"path", (dir / "in.json").string()}, {"acceptedHosts", {"a.example"}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), R"(CONFIRMER_WEBHOOKS:["hook.example"])");
  EXPECT_EQ(hosts_seen, std::vector<std::string>{"a.example"});
  EXPECT_TRUE(actions_seen.empty());
  EXPECT_TRUE(journal.all_steps().empty());
  // The actions the user confirmed reach the import too.
  (void)call("import_preset",
             Json{{"path", (dir / "in.json").string()}, {"acceptedActions", {"« Saut » appuie sur F5 dans Jeu.exe"}}});
  EXPECT_TRUE(hosts_seen.empty());
  EXPECT_EQ(actions_seen, std::vector<std::string>{"« Saut » appuie sur F5 dans Jeu.exe"});
}

// What the feature of the scene's game carries along lands at the top of the document.
TEST_F(SceneTransfer, TheGamesFeatureAddsToTheExportedDocument) {
  auto extras = std::make_shared<ExportSceneSlot>();
  std::vector<std::string> games;
  extras->set([&](std::string_view game, boost::json::object& document) {
    games.emplace_back(game);
    document["jeu_ajoute"] = "défini ici";
  });
  SceneCommandDeps with_extras = deps();
  with_extras.export_scene = extras;
  use(with_extras);
  ok("export_preset", {{"id", "scene-b"}, {"path", out.string()}});
  const Json document = parse(testing::read_file(out));
  EXPECT_EQ(document.at("jeu_ajoute"), Json("défini ici"));
  EXPECT_EQ(games, std::vector<std::string>{"minecraft"});
  EXPECT_TRUE(ok("import_preset", import_args(out)).is_object()) << "the import reads what it knows";
}

// A saved scene of 3,500 rules was exported as 1.8 MB that its own import refused (1 MiB). The export
// now writes what the import takes: the compact form when only that fits, else a clear refusal
// before any file is written, as for a document nested deeper than the import reads.
TEST_F(SceneTransfer, ExportFaultWhatTheExportWritesTheImportReads) {
  const auto with_rules = [&](std::size_t count, std::size_t padding) {
    ASSERT_TRUE(store->change([&](PresetsFile& f) -> std::expected<void, std::string> {
      Preset& scene = f.presets.at(1);
      const Rule model = scene.rules.at(0);
      scene.rules.clear();
      for (std::size_t i = 0; i < count; ++i) {
        Rule rule = model;
        rule.id = fmt::format("r{}", i);
        rule.name = fmt::format("Règle {}", i);
        rule.sound.reset();
        rule.actions.at(0).params = boost::json::object{{"z", 1}, {"a", {true, std::string(padding, 'p')}}};
        scene.rules.push_back(std::move(rule));
      }
      scene.overlay.reset();
      return {};
    }));
  };

  with_rules(3500, 0);
  ok("export_preset", {{"id", "scene-b"}, {"path", out.string()}});
  const std::string compact = testing::read_file(out);
  EXPECT_LE(compact.size(), 1'048'576u);
  EXPECT_FALSE(compact.starts_with("{\n")) << "the pretty form would not have fitted";
  const Json imported = ok("import_preset", import_args(out));
  EXPECT_EQ(imported.at("rules").as_array().size(), 3500u);

  fs::remove(out);
  with_rules(3500, 300);
  auto too_big = call("export_preset", {{"id", "scene-b"}, {"path", out.string()}});
  ASSERT_FALSE(too_big);
  EXPECT_TRUE(too_big.error().starts_with("Scène trop volumineuse pour être exportée : ")) << too_big.error();
  EXPECT_TRUE(too_big.error().find("1 Mo au plus") != std::string::npos) << too_big.error();
  EXPECT_FALSE(fs::exists(out));

  auto deep = std::make_shared<ExportSceneSlot>();
  deep->set([](std::string_view, boost::json::object& document) {
    Json nested = boost::json::array{};
    for (int i = 0; i < 70; ++i) nested = boost::json::array{std::move(nested)};
    document["profond"] = std::move(nested);
  });
  SceneCommandDeps deep_deps = deps();
  deep_deps.export_scene = deep;
  use(deep_deps);
  with_rules(1, 0);
  auto too_deep = call("export_preset", {{"id", "scene-b"}, {"path", out.string()}});
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(),
            "Scène trop imbriquée pour être exportée : un fichier de scène a 64 niveaux au plus (simplifiez les "
            "paramètres des actions)");
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace trovalen::presets::scene_commands_test::transfer

namespace trovalen::presets::scene_commands_test {
namespace {

// A copy's name used to be the source's name plus " (copie)" whatever its length: the copy of a
// scene with a 60-character name was exported fine but refused on import.
TEST_F(SceneCommands, DuplicateNameFaultTheCopyOfALongNamedSceneImportsBack) {
  const std::string long_name(60, 'x');
  ok("rename_preset", {{"id", "scene-b"}, {"name", long_name}});
  const Json copy = ok("duplicate_preset", {{"id", "scene-b"}});
  const std::filesystem::path file = dir / "copie.json";
  commands::testing::choose_in_save_dialog(*ctx, file);
  ok("export_preset", {{"id", copy.at("id")}, {"path", file.string()}});
  const Json imported = ok("import_preset", {{"path", file.string()}});
  EXPECT_EQ(imported.at("name").as_string(), std::string(49, 'x') + " (importée)")
      << "its name was taken by the copy itself";
}

}  // namespace
}  // namespace trovalen::presets::scene_commands_test
