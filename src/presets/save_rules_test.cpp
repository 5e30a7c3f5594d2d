#include "fakes/log_capture.h"
#include "presets/internal/scene_commands_fixture_test.h"
#include "presets/load.h"
#include "presets/scene_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace trovalen::presets::scene_commands_test {
namespace {

constexpr std::string_view kSound = "s-0123456789abcdef.mp3";

// One rule in its JSON form: its trigger, its actions and, when given, its sound.
std::string rule_json(std::string_view id, std::string_view trigger, std::string_view actions,
                      std::string_view sound = "", std::string_view name = "Règle") {
  return fmt::format(R"({{"id": "{}", "name": "{}", "enabled": false, "trigger": {}, "actions": [{}],)"
                     R"( "options": {{"cooldown_ms": 10, "per_user_cooldown_ms": 0, "count_mode": "once"}}{}}})",
                     id, name, trigger, actions, sound.empty() ? "" : fmt::format(R"(, "sound": {})", sound));
}

Json save_args(std::string_view scene, const std::vector<std::string>& rules) {
  return parse(fmt::format(R"({{"id": "{}", "rules": [{}]}})", scene, fmt::join(rules, ", ")));
}

constexpr std::string_view kFollow = R"({"kind": "follow"})";
constexpr std::string_view kShare = R"({"kind": "share"})";
constexpr std::string_view kTnt = R"({"game": "minecraft", "action_id": "tnt", "params": {"n": 2}})";

struct SavePresetRules : SceneCommands {
  SavePresetRules() {
    store->set_sound_check([](std::string_view file) { return file == kSound; });
    store->set_overlay_check([](std::string_view id) { return id == "here-overlay"; });
  }
};

TEST_F(SavePresetRules, TheListReplacesTheScenesRulesAndNothingElse) {
  const std::string sound = fmt::format(R"({{"file": "{}", "start_ms": 5}})", kSound);
  const Json reply =
      call("save_preset_rules", save_args("scene-a", {rule_json("", kFollow, kTnt, sound, "Suivi"),
                                                      rule_json("same", kShare, kTnt, sound, "Partage"),
                                                      rule_json("same", R"({"kind": "gift_exact", "gift_name": ""})",
                                                                R"({"game": "overlay", "action_id": "launch",
                                                              "params": {"overlay_id": "here-overlay"}})")}))
          .value();
  EXPECT_TRUE(reply.is_null());
  const PresetsFile after = store->presets_snapshot();
  const Preset& scene = after.presets.at(0);
  ASSERT_EQ(scene.rules.size(), 3u);
  EXPECT_TRUE(std::regex_match(scene.rules[0].id, kUuid)) << "an empty id gets a new one";
  EXPECT_EQ(scene.rules[1].id, "same");
  // Rules sharing an id shared their cooldowns and chat windows in the rules engine.
  EXPECT_TRUE(std::regex_match(scene.rules[2].id, kUuid)) << "a taken id gets a new one: " << scene.rules[2].id;
  ASSERT_TRUE(scene.rules[0].sound) << "a follow rule keeps a sound that passes both checks";
  EXPECT_EQ(scene.rules[0].sound->start_ms, 5u);
  EXPECT_FALSE(scene.rules[1].sound) << "a share rule plays no sound";
  EXPECT_FALSE(scene.rules[0].enabled);
  EXPECT_EQ(scene.rules[0].actions.at(0).params, parse(R"({"n": 2})"));

  Preset unchanged = sample_scenes().presets.at(0);
  unchanged.rules = scene.rules;
  EXPECT_EQ(scene, unchanged) << "board settings, the card of a rule that left included, stay";
  EXPECT_EQ(after.active, "scene-a");
  EXPECT_EQ(on_disk(), after);
  EXPECT_EQ(journal.all_steps(), (std::vector<std::string>{"reload", "event:presets_changed"}));

  ok("save_preset_rules", save_args("scene-a", {}));
  EXPECT_TRUE(store->presets_snapshot().presets.at(0).rules.empty());
}

// The first rule that fails a check ends the command with its message; the rules before it are
// not stored either.
TEST_F(SavePresetRules, TheFirstFailingRuleRefusesTheWholeList) {
  const std::string good = rule_json("ok", kFollow, kTnt);
  struct Case {
    std::string scene;
    std::string rule;
    std::string error;
  };
  const Case cases[] = {
      {"scene-a", rule_json("x", R"({"kind": "gift_any"})", ""), "Déclencheur non pris en charge."},
      {"scene-a", rule_json("x", kFollow, R"({"game": "minecraft", "action_id": "dragon", "params": {}})"),
       "Action inconnue pour ce jeu : dragon."},
      {"scene-a", rule_json("x", kFollow, R"({"game": "fortnite", "action_id": "tnt", "params": {}})"),
       "Action inconnue pour ce jeu : tnt."},
      {"scene-b", rule_json("x", kFollow, R"({"game": "minecraft", "action_id": "retired", "params": {}})"),
       "Action inconnue pour ce jeu : retired."},
      {"scene-a", rule_json("x", kFollow, R"({"game": "overlay", "action_id": "launch", "params": {}})"),
       "Choisissez l'overlay à lancer."},
      {"scene-b",
       rule_json("x", kFollow,
                 R"({"game": "overlay", "action_id": "launch", "params": {"overlay_id": "gone-overlay"}})", "",
                 "Lancement"),
       "« Lancement » : l'overlay à lancer n'existe plus ou ne se lance pas."},
      {"scene-a", rule_json("x", kFollow, kTnt, R"({"file": "s-0123456789abcdef.mp3", "start_ms": 600000})", "Bip"),
       "Son de « Bip » : Le début du son doit être avant 10 minutes."},
      {"scene-a", rule_json("x", kFollow, kTnt, R"({"file": "son.mp3"})", "Bip"),
       "Son de « Bip » : Son introuvable dans la bibliothèque."},
      {"scene-a", rule_json("x", kFollow, kTnt, R"({"file": "s-fedcba9876543210.ogg"})", "Bip"),
       "Son de « Bip » introuvable : importez-le à nouveau."},
  };
  const std::string bytes = testing::read_file(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    auto reply = call("save_preset_rules", save_args(c.scene, {good, c.rule, good}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), c.error);
    EXPECT_EQ(store->presets_snapshot(), sample_scenes());
    EXPECT_EQ(testing::read_file(path), bytes);
    EXPECT_TRUE(journal.all_steps().empty());
  }
}

// What the scene's stored rules already use stays usable: an action id the catalogue dropped and
// an overlay that no longer exists here, both for the scene's own game only.
TEST_F(SavePresetRules, ASceneKeepsWhatItsStoredRulesAlreadyUse) {
  const std::string retired = R"({"game": "minecraft", "action_id": "retired", "params": {}})";
  const std::string gone =
      R"({"game": "overlay", "action_id": "timer_reset", "params": {"overlay_id": "gone-overlay"}})";
  ok("save_preset_rules", save_args("scene-a", {rule_json("a", kFollow, retired), rule_json("b", kShare, gone)}));
  EXPECT_EQ(store->presets_snapshot().presets.at(0).rules.size(), 2u);
}

// The editor could save parameters nested as deep as the command layer reads them; presets.json
// adds its own levels around them and the next start could not read the file: every scene was
// set aside. The save now holds them to the one limit that the import and the load check.
TEST_F(SavePresetRules, ParamsNestedToTheLimitSurviveARestartAndOnePastIsRefused) {
  static_assert(kMaxSceneFileDepth == 6 + kMaxParamsDepth, "a saved scene fits a scene file");
  const auto nested = [](std::size_t levels) {
    return fmt::format(R"({{"game": "minecraft", "action_id": "tnt", "params": {}}})",
                       std::string(levels, '[') + std::string(levels, ']'));
  };
  const auto switched_on = [&](std::size_t levels) {
    std::string rule = rule_json("", kFollow, nested(levels));
    return rule.replace(rule.find(R"("enabled": false)"), 16, R"("enabled": true)");
  };
  auto refused = call("save_preset_rules", save_args("scene-b", {switched_on(kMaxParamsDepth + 1)}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Paramètres de l'action tnt trop imbriqués (58 niveaux au maximum).");
  ok("save_preset_rules", save_args("scene-b", {switched_on(kMaxParamsDepth)}));

  PresetsLoadInput restart;
  restart.path = path;
  restart.catalogs = {CatalogGame{"minecraft", {{.id = "tnt"}, {.id = "retired"}}}};
  const LoadedPresets loaded = load_presets(std::move(restart));
  EXPECT_TRUE(loaded.warnings.empty());
  EXPECT_EQ(loaded.store->presets_snapshot(), store->presets_snapshot());
  EXPECT_TRUE(loaded.store->presets_snapshot().presets.at(1).rules.at(0).enabled);
}

// A rule the start-up kept switched off because the checks refuse it (another game's action, a
// hand-written chat pattern) is handed back by the editor with the rest of its scene: as it is,
// the scene still saves; switched on, or changed, it goes through the checks.
TEST_F(SavePresetRules, ARuleKeptSwitchedOffSavesBackAsItIsAndOnlySo) {
  const std::string kept = rule_json("kept", R"x({"kind": "comment_command", "pattern": "^!(a|b)"})x",
                                     R"({"game": "fortnite", "action_id": "tnt", "params": {}})", "", "Ancienne");
  std::vector<Rule> stored = read_rules(parse("[" + kept + "]")).value();
  ASSERT_TRUE(store->change([&](PresetsFile& f) -> std::expected<void, std::string> {
    f.presets.at(1).rules = stored;
    return {};
  }));
  ok("save_preset_rules", save_args("scene-b", {kept, rule_json("", kFollow, kTnt)}));
  EXPECT_EQ(store->presets_snapshot().presets.at(1).rules.at(0), stored.at(0));
  EXPECT_EQ(store->presets_snapshot().presets.at(1).rules.size(), 2u);

  std::string switched_on = kept;
  switched_on.replace(switched_on.find(R"("enabled": false)"), 16, R"("enabled": true)");
  std::string renamed = kept;
  renamed.replace(renamed.find("Ancienne"), 8, "Nouvelle");
  for (const std::string& changed : {switched_on, renamed}) {
    auto reply = call("save_preset_rules", save_args("scene-b", {changed}));
    ASSERT_FALSE(reply) << changed;
    EXPECT_EQ(reply.error(), "Déclencheur non pris en charge.");
  }
}

// A rule the start-up could not read (a trigger kind of a newer version) is kept switched off in
// its stored form. The editor hands it back as the scene list gave it: the rest of the scene
// saves around it and the file keeps it; switched on or changed it is refused with its reason,
// and given a trigger this version knows it becomes a rule like any other.
TEST_F(SavePresetRules, UnreadRuleFaultASaveAroundARuleThatDidNotReadKeepsIt) {
  const std::string newer =
      R"({"id": "newer", "name": "Combo", "enabled": true, "trigger": {"kind": "gift_combo", "combo": 3},)"
      R"( "actions": [{"game": "minecraft", "action_id": "tnt", "params": {}}],)"
      R"( "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}})";
  std::vector<Rule> stored = read_rules(parse("[" + newer + "]")).value();
  ASSERT_TRUE(stored.at(0).unread);
  ASSERT_TRUE(store->change([&](PresetsFile& f) -> std::expected<void, std::string> {
    f.presets.at(1).rules = stored;
    return {};
  }));
  // As the pages receive it: its stored object, switched off.
  const std::string handed = json::to_compact(json::to_json(stored.at(0)));
  EXPECT_EQ(parse(handed).at("trigger"), parse(R"({"kind": "gift_combo", "combo": 3})"));
  EXPECT_EQ(parse(handed).at("enabled"), Json(false));

  ok("save_preset_rules", save_args("scene-b", {handed, rule_json("", kFollow, kTnt)}));
  ASSERT_EQ(store->presets_snapshot().presets.at(1).rules.size(), 2u);
  EXPECT_EQ(store->presets_snapshot().presets.at(1).rules.at(0), stored.at(0));
  const Json on_file = parse(testing::read_file(path)).at("presets").at(1).at("rules").at(0);
  EXPECT_EQ(on_file, parse(newer)) << "presets.json keeps it exactly as it was stored";

  const std::string reason = "trigger.kind : il faut « gift_exact »";
  std::string switched_on = handed;
  switched_on.replace(switched_on.find(R"("enabled":false)"), 15, R"("enabled":true)");
  std::string changed = handed;
  changed.replace(changed.find(R"("combo":3)"), 9, R"("combo":4)");
  for (const std::string& rule : {switched_on, changed}) {
    auto reply = call("save_preset_rules", save_args("scene-b", {rule}));
    ASSERT_FALSE(reply) << rule;
    EXPECT_TRUE(reply.error().starts_with("« Combo » ne se lit pas dans cette version (" + std::string(reason)))
        << reply.error();
    EXPECT_TRUE(reply.error().ends_with("il reste désactivé tel qu'il est enregistré ; supprimez-le ou refaites-le."))
        << reply.error();
  }
  // A rule object that stands for no stored one is no rule, as before.
  std::string stray = changed;
  stray.replace(stray.find(R"("id":"newer")"), 12, R"("id":"other")");
  auto refused = call("save_preset_rules", save_args("scene-b", {rule_json("", kFollow, kTnt), stray}));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Demande de la page refusée : il faut « gift_exact »")) << refused.error();
  EXPECT_EQ(store->presets_snapshot().presets.at(1).rules.at(0), stored.at(0)) << "nothing changed";

  // Given a trigger this version knows, it is checked and stored as any rule.
  std::string mended = switched_on;
  mended.replace(mended.find(R"({"kind":"gift_combo","combo":3})"), 31, R"({"kind":"follow"})");
  ok("save_preset_rules", save_args("scene-b", {mended}));
  const Rule now = store->presets_snapshot().presets.at(1).rules.at(0);
  EXPECT_FALSE(now.unread);
  EXPECT_TRUE(now.enabled);
  EXPECT_TRUE(std::holds_alternative<Follow>(now.trigger));
}

// presets.json as a streamer's newer version left it: a rule of this version beside rules it keeps
// aside (one without `enabled`, one without `options`, one of a newer trigger kind), each with
// members it does not know, and a switched-on rule whose action the catalogue no longer has.
constexpr std::string_view kKeptAsideFile = R"({"version": 1, "active": "scene-k", "presets": [
  {"id": "scene-k", "name": "Gardées", "game": "minecraft", "created_at_ms": 7, "rules": [
    {"id": "voisin", "name": "Voisin", "enabled": true, "trigger": {"kind": "follow"},
     "actions": [{"game": "minecraft", "action_id": "tnt", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}},
    {"id": "sans-switch", "name": "Sans interrupteur", "couleur": "#ff8800", "trigger": {"kind": "share"},
     "actions": [{"game": "minecraft", "action_id": "tnt", "params": {"n": 1}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"},
     "poids": 2.5, "grand": 18446744073709551615, "reglages": {"b": [1, {"c": null}], "a": "z"}},
    {"id": "sans-options", "name": "Sans options", "enabled": true, "trigger": {"kind": "follow"},
     "actions": [], "couleur": "bleu", "grand": 12345678901234567890},
    {"id": "plus-recent", "name": "Combo", "enabled": false, "trigger": {"kind": "gift_combo", "combo": 3},
     "actions": [{"game": "minecraft", "action_id": "tnt", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat", "fenetre_ms": 500},
     "poids": {"x": [true, 12345678901234567890]}},
    {"id": "parti", "name": "Dragon", "enabled": true, "trigger": {"kind": "follow"},
     "actions": [{"game": "minecraft", "action_id": "dragon", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}]}]})";
constexpr std::string_view kKeptAsideIds[] = {"sans-switch", "sans-options", "plus-recent"};

// The value as a page's script sends it back: its numbers are doubles, so an integer beyond 2^53
// comes back rounded.
Json as_the_page_sends(const Json& value) {
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  if (const auto* array = value.if_array()) {
    boost::json::array out;
    for (const Json& item : *array) out.push_back(as_the_page_sends(item));
    return out;
  }
  if (const auto* object = value.if_object()) {
    boost::json::object out;
    for (const auto& member : *object) out[member.key()] = as_the_page_sends(member.value());
    return out;
  }
  if (value.is_uint64() && value.get_uint64() > kExact) return Json(static_cast<double>(value.get_uint64()));
  if (value.is_int64() && (value.get_int64() > 0 ? value.get_int64() : -value.get_int64()) > std::int64_t{kExact}) {
    return Json(static_cast<double>(value.get_int64()));
  }
  return value;
}

const boost::json::object& rule_in(const Json& file, std::string_view id) {
  for (const Json& rule : file.at("presets").at(0).at("rules").as_array()) {
    if (rule.at("id").as_string() == id) return rule.as_object();
  }
  throw std::out_of_range(std::string(id));
}

struct KeptAsideRules : SavePresetRules {
  // The start-up over the fixture file: its store serves the commands.
  LoadedPresets start() {
    PresetsLoadInput in;
    in.path = path;
    in.catalogs = {CatalogGame{"minecraft", {{.id = "tnt"}, {.id = "zombie"}}}};
    in.retry_delay = std::chrono::milliseconds(0);
    LoadedPresets loaded = load_presets(std::move(in));
    store = loaded.store;
    use(deps());
    return loaded;
  }
  // The scene's rules as the pages received them.
  boost::json::array page_rules() {
    return as_the_page_sends(ok("get_presets")).at("presets").at(0).at("rules").as_array();
  }
  void save(boost::json::array rules) {
    boost::json::object args{{"id", "scene-k"}, {"rules", std::move(rules)}};
    ok("save_preset_rules", parse(json::to_compact(args)));
  }
};

// A rule kept aside at load went back to the editor with `enabled` false added and no mark: one
// that only lacked `enabled` then read as an ordinary rule and lost the members this version does
// not know, and one whose numbers the page could not hold exactly no longer matched the stored
// rule, so the whole scene could not be saved. Whatever the pages send for it unchanged, each
// comes back exactly as it was read, and the next start warns about them again.
TEST_F(KeptAsideRules, KeptAsideRuleFaultEveryEditFromThePagesKeepsItAsRead) {
  using Edit = std::function<void(boost::json::array&)>;
  const Json linked = parse(R"({"id": "", "name": "Liée · Zombie", "enabled": false, "trigger": {"kind": "follow"},
    "actions": [{"game": "minecraft", "action_id": "zombie", "params": {}}],
    "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}})");
  const struct {
    std::string_view edit;
    Edit apply;
    std::size_t rules_after;
  } cases[] = {
      {"renaming a neighbour", [](auto& rules) { rules.at(0).as_object()["name"] = "Voisin renommé"; }, 5},
      {"reordering", [](auto& rules) { std::reverse(rules.begin(), rules.end()); }, 5},
      {"linking an action from an overlay", [&](auto& rules) { rules.push_back(linked); }, 6},
      {"an unrelated edit",
       [](auto& rules) {
         rules.at(0).as_object()["trigger"] = boost::json::object{{"kind", "share"}};
       },
       5},
  };
  const Json fixture = parse(kKeptAsideFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    testing::write_file(path, kKeptAsideFile);
    ASSERT_EQ(start().warnings.size(), 2u);
    boost::json::array rules = page_rules();
    c.apply(rules);
    save(std::move(rules));

    const Json on_file = parse(testing::read_file(path));
    ASSERT_EQ(on_file.at("presets").at(0).at("rules").as_array().size(), c.rules_after);
    for (std::string_view id : kKeptAsideIds) {
      EXPECT_EQ(json::to_compact(rule_in(on_file, id)), json::to_compact(rule_in(fixture, id))) << id;
    }
    EXPECT_EQ(rule_in(on_file, "parti").at("enabled"), Json(true)) << "the streamer's switch stays";

    const LoadedPresets next = start();
    ASSERT_EQ(next.warnings.size(), 2u);
    EXPECT_NE(next.warnings[0].find("« Sans interrupteur » (enabled : clé manquante)"), std::string::npos)
        << next.warnings[0];
    EXPECT_NE(next.warnings[0].find("« Sans options »"), std::string::npos);
    EXPECT_NE(next.warnings[0].find("« Combo »"), std::string::npos);
    EXPECT_NE(next.warnings[1].find("« Dragon »"), std::string::npos) << next.warnings[1];
  }
}

// The pages know a rule kept aside by its mark, which carries the reason and reaches neither the
// file nor the rules this version reads; the rule itself is still switched off for them.
TEST_F(KeptAsideRules, ThePagesGetEachKeptAsideRuleMarkedWithItsReason) {
  testing::write_file(path, kKeptAsideFile);
  (void)start();
  const boost::json::array rules = ok("get_presets").at("presets").at(0).at("rules").as_array();
  std::map<std::string, std::string> marks;
  for (const Json& rule : rules) {
    EXPECT_EQ(rule.at("enabled"), Json(rule.at("id") == "voisin")) << rule;
    if (const Json* mark = rule.as_object().if_contains(kKeptAsideKey)) {
      marks[std::string(rule.at("id").as_string())] = std::string(mark->as_string());
    }
  }
  EXPECT_EQ(
      marks,
      (std::map<std::string, std::string>{
          {"plus-recent",
           "trigger.kind : il faut « gift_exact », « gift_any », « gift_threshold », « like_threshold », « follow »,"
           " « share », « subscribe » ou « comment_command », pas "
           "« gift_combo »"},
          {"sans-options", "options : clé manquante"},
          {"sans-switch", "enabled : clé manquante"}}));
  save(page_rules());
  ASSERT_FALSE(journal.events.empty());
  EXPECT_EQ(
      journal.events.back().at("presets").at(0).at("rules").at(1).as_object().if_contains(kKeptAsideKey) != nullptr,
      true)
      << "presets_changed marks them too";
  EXPECT_EQ(testing::read_file(path).find(kKeptAsideKey), std::string::npos);

  // Edited by the page (which then drops the mark), a rule that only lacked its switch reads as
  // any rule: the streamer's edit wins.
  boost::json::array edited = page_rules();
  edited.at(1).as_object().erase(kKeptAsideKey);
  edited.at(1).as_object()["enabled"] = true;
  save(std::move(edited));
  const Rule mended = store->presets_snapshot().presets.at(0).rules.at(1);
  EXPECT_FALSE(mended.unread);
  EXPECT_TRUE(mended.enabled);
  EXPECT_EQ(rule_in(parse(testing::read_file(path)), "sans-switch").if_contains("couleur"), nullptr);
}

// The load switches off a switched-on rule whose action the game's catalogue no longer lists, and
// the first save wrote it to presets.json switched off: the next start (with the action back, or
// another catalogue) had lost the streamer's switch. The file keeps it on, while this run's live
// and pages see it off.
TEST_F(KeptAsideRules, DepartedActionFaultTheFirstSaveKeepsTheStreamersSwitch) {
  testing::write_file(path, kKeptAsideFile);
  (void)start();
  boost::json::array rules = page_rules();
  rules.at(0).as_object()["name"] = "Voisin renommé";
  save(std::move(rules));
  EXPECT_EQ(rule_in(parse(testing::read_file(path)), "parti").at("enabled"), Json(true));
  EXPECT_FALSE(store->presets_snapshot().presets.at(0).rules.at(4).enabled) << "it never fires in this run";
  EXPECT_EQ(rule_in(ok("get_presets"), "parti").at("enabled"), Json(false));

  // With the action back in the catalogue, the next start runs it as the streamer left it.
  PresetsLoadInput in;
  in.path = path;
  in.catalogs = {CatalogGame{"minecraft", {{.id = "tnt"}, {.id = "zombie"}, {.id = "dragon"}}}};
  const LoadedPresets back = load_presets(std::move(in));
  EXPECT_TRUE(back.store->presets_snapshot().presets.at(0).rules.at(4).enabled);
}

// The page shows a rule the load switched off as off and sends it back so: an edit of its trigger
// (or anything but its switch) wrote it to presets.json switched off, and the next start had lost
// the streamer's switch. The pages get the rule marked; the file keeps the switch on unless the
// streamer touched it (the page then drops the mark).
TEST_F(KeptAsideRules, DepartedActionFaultAnEditOfAnythingButItsSwitchKeepsTheStreamersSwitch) {
  using Edit = std::function<void(boost::json::object&)>;
  const struct {
    std::string_view edit;
    Edit apply;
    bool on_file;  // the switch presets.json keeps
    bool now;      // the switch of this run
  } cases[] = {
      {"its trigger changed",
       [](auto& rule) {
         rule["trigger"] = boost::json::object{{"kind", "share"}};
       },
       true, false},
      {"its action changed",
       [](auto& rule) { rule["actions"] = parse(R"([{"game": "minecraft", "action_id": "tnt", "params": {}}])"); },
       true, false},
      {"its name changed", [](auto& rule) { rule["name"] = "Dragon renommé"; }, true, false},
      {"its options changed", [](auto& rule) { rule["options"].as_object()["cooldown_ms"] = 500; }, true, false},
      {"switched on then off by the streamer, its trigger changed",
       [](auto& rule) {
         rule.erase(kOffAtLoadKey);
         rule["trigger"] = boost::json::object{{"kind", "share"}};
       },
       false, false},
      {"switched on by the streamer",
       [](auto& rule) {
         rule.erase(kOffAtLoadKey);
         rule["enabled"] = true;
       },
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    testing::write_file(path, kKeptAsideFile);
    (void)start();
    boost::json::array rules = page_rules();
    for (const Json& rule : rules) {
      EXPECT_EQ(rule.as_object().contains(kOffAtLoadKey), rule.at("id") == "parti") << rule;
    }
    boost::json::object& parti = rules.at(4).as_object();
    ASSERT_EQ(parti.at("id"), Json("parti"));
    EXPECT_EQ(parti.contains(kOffAtLoadKey) ? parti.at(kOffAtLoadKey) : Json(), Json(true));
    c.apply(parti);
    save(std::move(rules));

    EXPECT_EQ(rule_in(parse(testing::read_file(path)), "parti").at("enabled"), Json(c.on_file));
    EXPECT_EQ(store->presets_snapshot().presets.at(0).rules.at(4).enabled, c.now);
    for (std::string_view id : kKeptAsideIds) {
      EXPECT_EQ(json::to_compact(rule_in(parse(testing::read_file(path)), id)),
                json::to_compact(rule_in(parse(kKeptAsideFile), id)))
          << id;
    }
    // The page's next save, of another rule, keeps it as the first left it.
    boost::json::array again = page_rules();
    again.at(0).as_object()["name"] = "Voisin renommé";
    save(std::move(again));
    EXPECT_EQ(rule_in(parse(testing::read_file(path)), "parti").at("enabled"), Json(c.on_file));
  }
}

// Rule names were stored and handed to every page with control characters (U+0000 included) when
// every other stored name is cleaned; they are cleaned the same way now.
TEST_F(SavePresetRules, RuleNameFaultControlCharactersAreCleanedLikeEveryStoredName) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view given;
    std::string_view stored;
  } cases[] = {
      {"\0Rose\x01"sv, "Rose"},
      {"  Feu\x1b[31m\x7f d'artifice\t\n"sv, "Feu[31m d'artifice"},
      {"Z\xe2\x80\x8b"
       "\xe2\x80\x8ero\xc2\x85se"sv,
       "Zrose"},
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb Dev"sv, "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb Dev"},
      {"Feu\u2028d'artifice\u2029"sv, "Feud'artifice"},  // line and paragraph separators
      {"\u2029\u2028Rose"sv, "Rose"},
      {""sv, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::to_compact(Json(c.given)));
    Json rule = parse(rule_json("r", kFollow, kTnt));
    rule.as_object()["name"] = c.given;
    ok("save_preset_rules", boost::json::object{{"id", "scene-b"}, {"rules", boost::json::array{rule}}});
    EXPECT_EQ(store->presets_snapshot().presets.at(1).rules.at(0).name, c.stored);
    EXPECT_EQ(on_disk().presets.at(1).rules.at(0).name, c.stored);
    EXPECT_EQ(ok("get_presets").at("presets").at(1).at("rules").at(0).at("name"), Json(c.stored));
  }
}

TEST_F(SavePresetRules, AGameNoSourceKnowsCannotHaveItsRulesSaved) {
  ASSERT_TRUE(store->change([](PresetsFile& f) -> std::expected<void, std::string> {
    f.presets.at(1).game = "custom-parti";
    return {};
  }));
  auto reply = call("save_preset_rules", save_args("scene-b", {}));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Jeu introuvable.");
  registered->games["custom-parti"] = {"go"};
  EXPECT_TRUE(call(
      "save_preset_rules",
      save_args("scene-b", {rule_json("", kFollow, R"({"game": "custom-parti", "action_id": "go", "params": {}})")})));
}

TEST_F(SavePresetRules, WithoutALiveTaskTheRulesAreStoredAndTheWarningLogged) {
  testing::LogCapture logs;
  reload_answer = std::unexpected(std::string(kLiveNotStartedText));
  EXPECT_TRUE(ok("save_preset_rules", save_args("scene-b", {rule_json("", kFollow, kTnt)})).is_null());
  EXPECT_EQ(logs.find(spdlog::level::warn, "preset saved, rules not reloaded: Le live n'est pas démarré").size(), 1u);
  EXPECT_EQ(on_disk().presets.at(1).rules.size(), 1u);
}

TEST_F(SavePresetRules, ArgumentsThatDoNotReadAsRulesAreRefusedBeforeAnything) {
  auto reply = call("save_preset_rules", parse(R"({"id": "scene-a", "rules": [{"id": "x"}]})"));
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().starts_with("Demande de la page refusée : ")) << reply.error();
  EXPECT_EQ(store->revision().version(), 0u);
}

}  // namespace
}  // namespace trovalen::presets::scene_commands_test
