#include "presets/checks.h"

#include "presets/internal/test_games_test.h"
#include "presets/scene_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace trovalen::presets {
// Named, not anonymous: the test files of this module compile together in batches.
namespace checks_test {

using test_games::FakeRegisteredGames;
using test_games::parse;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string command_pattern(std::string_view escaped_word) {
  return R"((?i)^\s*!)" + std::string(escaped_word) + R"((\s|$))";
}

TEST(CheckSceneName, TrimsUnicodeWhiteSpaceAndCountsCharactersNotBytes) {
  EXPECT_EQ(check_scene_name("  Ma scène\t").value(), "Ma scène");
  EXPECT_EQ(check_scene_name("\u00a0a  b\u3000").value(), "a  b") << "inner white space stays";
  EXPECT_EQ(check_scene_name(repeat("é", 60)).value(), repeat("é", 60)) << "60 characters, 120 bytes";
  // Control and invisible characters go, as from every stored name; what is left is counted.
  EXPECT_EQ(check_scene_name(std::string_view("\0Ma\x1b[0m sc\xc3\xa8ne\x7f\u200b", 18)).value(), "Ma[0m scène");
  EXPECT_EQ(check_scene_name(repeat("é", 60) + "\x01\x02").value(), repeat("é", 60));
  // The line and paragraph separators are line breaks: they go as the line feed does.
  EXPECT_EQ(check_scene_name("Ma\u2028sc\u00e8ne\u2029").value(), "Masc\u00e8ne");
  EXPECT_EQ(check_scene_name(repeat("é", 30) + "\u2028\u2029" + repeat("é", 30)).value(), repeat("é", 60));
  for (std::string bad :
       {std::string(), std::string(" \t\u00a0\u2028"), repeat("é", 61), std::string("\0\x01\x7f", 3)}) {
    auto checked = check_scene_name(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error(), "Nom de scène invalide");
  }
}

TEST(ChatCommandWord, RecognisesOnlyThePatternsTheRulesEngineMakes) {
  using Kind = CommandWord::Kind;
  struct Case {
    std::string pattern;
    Kind kind;
    std::string word;
  };
  const std::vector<Case> cases = {
      {R"(\S)", Kind::any_comment, ""},
      {command_pattern("saut"), Kind::word, "saut"},
      {command_pattern(R"(super\-saut_2)"), Kind::word, "super-saut_2"},
      {command_pattern("привет٣"), Kind::word, "привет٣"},
      {command_pattern(repeat("a", 30)), Kind::word, repeat("a", 30)},
      {command_pattern(repeat("a", 31)), Kind::other, ""},
      {command_pattern(""), Kind::other, ""},
      {command_pattern("deux mots"), Kind::other, ""},
      {command_pattern("super-saut"), Kind::other, "" /* the hyphen must be escaped */},
      {command_pattern(R"(s\aut)"), Kind::other, "" /* an escape the engine does not write */},
      {R"((?i)^!saut(\s|$))", Kind::other, ""},
      {R"((?i)^\s*!saut\b)", Kind::other, ""},
      {"saut", Kind::other, ""},
      {R"(\s)", Kind::other, ""},
  };
  for (const Case& c : cases) {
    CommandWord word = chat_command_word(c.pattern);
    EXPECT_EQ(word.kind, c.kind) << c.pattern;
    EXPECT_EQ(word.word, c.word) << c.pattern;
  }
}

Rule rule_with(Trigger trigger, std::vector<ActionRef> actions = {}) {
  return Rule{.id = "r", .name = "R", .trigger = std::move(trigger), .actions = std::move(actions)};
}

ActionRef launch(std::string_view id) {
  return ActionRef{"overlay", "launch", boost::json::object{{"overlay_id", id}}};
}

// An array `levels` deep.
Json nested(std::size_t levels) {
  Json value = boost::json::array();
  for (std::size_t i = 1; i < levels; ++i) value = boost::json::array{value};
  return value;
}

TEST(CheckRuleTrigger, TriggersActionsAndTheirGames) {
  const ActionIds accepted = {"spawn", "heal"};
  const ActionIds tolerated = {"old"};
  const KnownActionIds known{accepted, tolerated};
  const std::string unsupported = "Déclencheur non pris en charge";
  struct Case {
    Rule rule;
    const KnownActionIds* known;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {rule_with(GiftExact{}), &known, unsupported},
      {rule_with(GiftExact{.gift_name = ""}), &known, ""},
      {rule_with(GiftExact{.gift_id = 1}), &known, ""},
      {rule_with(GiftAny{}, {{"g", "spawn", nullptr}}), &known, unsupported},
      {rule_with(GiftThreshold{.min_diamonds = 1}), &known, unsupported},
      {rule_with(LikeThreshold{.every_n = 0}), &known, unsupported},
      {rule_with(LikeThreshold{.every_n = 1}), &known, ""},
      {rule_with(Follow{}), &known, ""},
      {rule_with(Share{}), &known, ""},
      {rule_with(Subscribe{}), &known, ""},
      {rule_with(CommentCommand{R"(\S)"}), &known, ""},
      {rule_with(CommentCommand{command_pattern("saut")}), &known, ""},
      {rule_with(CommentCommand{"(?i)saut"}), &known, unsupported},
      // Actions: the scene's game and a known id, or a valid overlay action of any scene.
      {rule_with(Follow{}, {{"g", "spawn", nullptr}, {"g", "old", nullptr}}), &known, ""},
      {rule_with(Follow{}, {{"g", "gone", nullptr}}), &known, "Action inconnue pour ce jeu : gone"},
      {rule_with(Follow{}, {{"other", "spawn", nullptr}}), &known, "Action inconnue pour ce jeu : spawn"},
      {rule_with(Follow{}, {{"other", "spawn", nullptr}}), nullptr, "Action inconnue pour ce jeu : spawn"},
      {rule_with(Follow{}, {{"g", "anything", nullptr}}), nullptr, ""},
      {rule_with(Follow{}, {launch("ecran-1")}), &known, ""},
      {rule_with(Follow{}, {launch("Ecran")}), &known, "Choisissez l'overlay à lancer."},
      {rule_with(Follow{}, {{"g", "spawn", nullptr}, {"g", "x", nullptr}, {"overlay", "bogus", nullptr}}), &known,
       "Action inconnue pour ce jeu : x"},
      // Parameters nested as deep as a scene file carries them, of any action.
      {rule_with(Follow{}, {{"g", "spawn", nested(kMaxParamsDepth)}}), &known, ""},
      {rule_with(Follow{}, {{"g", "spawn", nested(kMaxParamsDepth + 1)}}), &known,
       "Paramètres de l'action spawn trop imbriqués (58 niveaux au maximum)"},
      {rule_with(Follow{}, {{"other", "x", nested(kMaxParamsDepth + 1)}}), nullptr,
       "Paramètres de l'action x trop imbriqués (58 niveaux au maximum)"},
  };
  for (const Case& c : cases) {
    auto checked = check_rule_trigger("g", c.rule, c.known);
    std::string what = json::to_compact(json::to_json(c.rule));
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << what << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << what;
      EXPECT_EQ(checked.error(), c.error) << what;
    }
  }
}

TEST(CheckOverlayAction, IdsSecondsAndMessages) {
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Case {
    std::string action_id;
    std::string params;
    std::string result;  // the id, or the message
    bool ok;
  };
  const std::vector<Case> cases = {
      {"launch", R"({"overlay_id":")" + uuid + R"("})", uuid, true},
      {"launch", R"({"overlay_id":"Abc"})", "Choisissez l'overlay à lancer.", false},
      {"launch", R"({"overlay_id":")" + repeat("a", 41) + R"("})", "Choisissez l'overlay à lancer.", false},
      {"launch", R"({"overlay_id":")" + repeat("a", 40) + R"("})", repeat("a", 40), true},
      {"launch", R"({"overlay_id":""})", "Choisissez l'overlay à lancer.", false},
      {"launch", R"({"overlay_id":5})", "Choisissez l'overlay à lancer.", false},
      {"launch", "null", "Choisissez l'overlay à lancer.", false},
      {"timer_add", R"({"overlay_id":"t","seconds":0.01})", "t", true},
      {"timer_add", R"({"overlay_id":"t","seconds":1000000000})", "t", true},
      {"timer_add", R"({"overlay_id":"t","seconds":0.009})", "Le temps doit être d'au moins 0,01 s.", false},
      {"timer_add", R"({"overlay_id":"t","seconds":1000000001})", "Le temps doit être d'au moins 0,01 s.", false},
      {"timer_add", R"({"overlay_id":"t","seconds":"5"})", "Le temps doit être d'au moins 0,01 s.", false},
      {"timer_add", R"({"overlay_id":"t"})", "Le temps doit être d'au moins 0,01 s.", false},
      {"timer_add", R"({"seconds":5})", "Choisissez le timer.", false},
      {"timer_reset", R"({"overlay_id":"t"})", "t", true},
      {"timer_reset", R"({"overlay_id":"t t"})", "Choisissez le timer.", false},
      {"spin", R"({"overlay_id":"t"})", "Action d'overlay inconnue : spin", false},
  };
  for (const Case& c : cases) {
    ActionRef action{"overlay", c.action_id, parse(c.params)};
    auto checked = check_overlay_action(action);
    ASSERT_EQ(checked.has_value(), c.ok) << c.action_id << " " << c.params;
    EXPECT_EQ(c.ok ? std::string(*checked) : checked.error(), c.result) << c.action_id << " " << c.params;
  }
}

TEST(GameActionIds, CatalogueFirstThenGamesRegisteredAtRunTime) {
  auto registered = std::make_shared<FakeRegisteredGames>();
  registered->games["custom-a"] = {"x"};
  registered->games["g"] = {"shadowed"};
  SceneStoreParts parts;
  parts.action_ids["g"] = {"spawn"};
  parts.catalog_store = registered;
  SceneStore store(std::move(parts), PresetsFile{});
  EXPECT_EQ(game_action_ids(store, "g"), ActionIds{"spawn"});
  EXPECT_EQ(game_action_ids(store, "custom-a"), ActionIds{"x"});
  EXPECT_EQ(game_action_ids(store, "nope"), std::nullopt);

  SceneStore without_registry(SceneStoreParts{}, PresetsFile{});
  EXPECT_EQ(game_action_ids(without_registry, "custom-a"), std::nullopt);
}

TEST(ResolveReplacedAction, FollowsOneStepAndKeepsOnlyDeclaredParameters) {
  const std::vector<CatalogAction> actions = {
      {.id = "old", .replaced_by = ActionReplacement{"new", parse(R"({"count":3,"speed":2,"extra":1})")}},
      {.id = "new", .params = {"speed", "count", "target"}, .replaced_by = ActionReplacement{"newest", parse("{}")}},
      {.id = "newest", .params = {"speed"}},
      {.id = "to_hidden", .replaced_by = ActionReplacement{"hidden", parse("{}")}},
      {.id = "hidden", .hidden = true},
      {.id = "to_nothing", .replaced_by = ActionReplacement{"absent", parse("{}")}},
  };
  auto replaced = resolve_replaced_action(actions, "old", parse(R"({"speed":9,"other":1})"));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->action_id, "new") << "one step only";
  EXPECT_EQ(json::to_compact(replaced->params), R"({"count":3,"speed":9})");

  auto from_non_object = resolve_replaced_action(actions, "old", parse("[1]"));
  ASSERT_TRUE(from_non_object);
  EXPECT_EQ(json::to_compact(from_non_object->params), R"({"count":3,"speed":2})");

  for (std::string_view id : {"newest", "to_hidden", "to_nothing", "unknown"}) {
    EXPECT_FALSE(resolve_replaced_action(actions, id, parse("{}"))) << id;
  }
  auto empty = resolve_replaced_action({{.id = "a", .replaced_by = ActionReplacement{"b", nullptr}}, {.id = "b"}}, "a",
                                       parse(R"({"x":1})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(json::to_compact(empty->params), "{}");
}

TEST(CheckRuleSound, NameFormAndTimeLimits) {
  const std::string file = "s-0123456789abcdef.mp3";
  struct Case {
    RuleSound sound;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{.file = file, .start_ms = 599'999}, ""},
      {{.file = "s-0123456789abcdef.ogg", .start_ms = 0, .end_ms = 600'000}, ""},
      {{.file = "s-0123456789abcdef.wav", .start_ms = 5, .end_ms = 6}, ""},
      {{.file = "s-0123456789ABCDEF.mp3"}, "Son introuvable dans la bibliothèque."},
      {{.file = "s-0123456789abcde.mp3"}, "Son introuvable dans la bibliothèque."},
      {{.file = "s-0123456789abcdef.flac"}, "Son introuvable dans la bibliothèque."},
      {{.file = "../s-0123456789abcdef.mp3"}, "Son introuvable dans la bibliothèque."},
      {{.file = file, .start_ms = 600'000}, "Le début du son doit être avant 10 minutes."},
      {{.file = file, .start_ms = 7, .end_ms = 7}, "La fin du son doit être après son début."},
      {{.file = file, .start_ms = 0, .end_ms = 600'001}, "Un son joue 10 minutes au maximum."},
  };
  for (const Case& c : cases) {
    auto checked = check_rule_sound(c.sound);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.sound.file;
    } else {
      ASSERT_FALSE(checked) << c.sound.file;
      EXPECT_EQ(checked.error(), c.error) << c.sound.file;
    }
  }
}

TEST(InstalledChecks, AnswerNoUntilInstalledThenAskThePredicate) {
  SceneStore store(SceneStoreParts{}, PresetsFile{});
  EXPECT_FALSE(overlay_exists(store, "a"));
  EXPECT_FALSE(sound_exists(store, "a"));
  store.set_overlay_check([](std::string_view id) { return id == "a"; });
  store.set_sound_check([](std::string_view file) { return file == "b"; });
  EXPECT_TRUE(overlay_exists(store, "a"));
  EXPECT_FALSE(overlay_exists(store, "b"));
  EXPECT_TRUE(sound_exists(store, "b"));
  EXPECT_FALSE(sound_exists(store, "a"));
}

}  // namespace checks_test
}  // namespace trovalen::presets
