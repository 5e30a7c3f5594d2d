#include "presets/records.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::presets {
// Named, not anonymous: the test files of this module compile together in batches.
namespace records_test {

std::string compact(const Json& value) { return json::to_compact(value); }

// A store text with one scene and one rule, where `rule_extra` is spliced into the rule object
// and `trigger` replaces the trigger.
std::string store_with_rule(std::string_view rule_extra, std::string_view trigger = R"({"kind":"follow"})") {
  return std::string(
             R"({"presets":[{"id":"s1","name":"Scène","game":"g","rules":[{"id":"r1","name":"R","enabled":true,"trigger":)") +
         std::string(trigger) +
         R"(,"actions":[],"options":{"cooldown_ms":0,"per_user_cooldown_ms":0,"count_mode":"repeat"})" +
         std::string(rule_extra) + "}]}]}";
}

Rule only_rule(const PresetsFile& file) {
  EXPECT_EQ(file.presets.size(), 1u);
  EXPECT_EQ(file.presets.at(0).rules.size(), 1u);
  return file.presets.at(0).rules.at(0);
}

TEST(PresetsFileText, EmptyObjectReadsAsAnEmptyStoreAndWritesEveryRootKey) {
  auto file = read_presets_file("{}");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, PresetsFile{});
  EXPECT_EQ(write_presets_file(*file), "{\n  \"version\": 1,\n  \"active\": null,\n  \"presets\": []\n}");
  // `active` null and absent read alike.
  EXPECT_EQ(read_presets_file(R"({"active":null})").value(), PresetsFile{});
}

TEST(PresetsFileText, WritesKeysInDeclaredOrderWithOmissionsAndDropsUnknownKeys) {
  // Keys in a scrambled order, unknown keys at every level, params with descending keys.
  const std::string text = R"({"zz":1,"presets":[{"overlay":null,"rules":[{"options":{"count_mode":"scale","x":1,
    "per_user_cooldown_ms":5,"cooldown_ms":7,"follow_once_per_zeza":false},"actions":[{"params":{"b":{"z":1,"a":[{"y":1,"x":2}]},"a":-1,"c":0.5},
    "action_id":"spawn","game":"g","extra":true}],"trigger":{"gift_name":"Rose","kind":"gift_exact","n":1},
    "enabled":false,"name":"R","id":"","unknown":[],"sound":{"file":"s-0123456789abcdef.mp3","end_ms":null,"q":1}}],
    "game":"g","name":"Scène","id":"s1","created_at_ms":-5,"more":{}}],"active":"s1","version":7})";
  auto file = read_presets_file(text);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->version, 7u);
  EXPECT_EQ(file->presets.at(0).created_at_ms, -5) << "a negative date reads unchanged";

  EXPECT_EQ(
      compact(json::to_json(*file)),
      R"({"version":7,"active":"s1","presets":[{"id":"s1","name":"Scène","game":"g","rules":[{"id":"","name":"R",)"
      R"("enabled":false,"trigger":{"kind":"gift_exact","gift_id":null,"gift_name":"Rose"},"actions":[{"game":"g",)"
      R"("action_id":"spawn","params":{"a":-1,"b":{"a":[{"x":2,"y":1}],"z":1},"c":0.5}}],"options":{"cooldown_ms":7,)"
      R"("per_user_cooldown_ms":5,"count_mode":"scale"},"sound":{"file":"s-0123456789abcdef.mp3","start_ms":0,)"
      R"("end_ms":null,"volume":80}}],"created_at_ms":-5}]})");

  // The pretty form is the same document, and reads back to the same records.
  auto again = read_presets_file(write_presets_file(*file));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *file);
}

TEST(PresetsFileText, OptionalPartsAreWrittenOnlyWhenPresent) {
  PresetsFile file;
  Preset preset{.id = "s", .name = "n", .game = "g"};
  Rule rule{.id = "r", .name = "R", .trigger = Subscribe{}};
  rule.options.follow_once_per_zeza = true;
  preset.rules.push_back(rule);
  preset.overlay = SceneOverlay{boost::json::object{{"key", "k1"}, {"title", "T"}}};
  file.presets.push_back(preset);
  Json written = json::to_json(file);
  const auto& scene = written.at("presets").at(0);
  EXPECT_EQ(compact(scene.at("overlay")), R"({"key":"k1","title":"T"})") << "board settings are carried whole";
  EXPECT_EQ(compact(scene.at("rules").at(0).at("options")),
            R"({"cooldown_ms":0,"per_user_cooldown_ms":0,"count_mode":"repeat","follow_once_per_zeza":true})");
  EXPECT_FALSE(scene.at("rules").at(0).as_object().contains("sound"));

  ImportedPreset imported{.preset = preset};
  EXPECT_FALSE(json::to_json(imported).as_object().contains("notes"));
  imported.notes = {"note"};
  Json with_notes = json::to_json(imported);
  EXPECT_EQ(with_notes.as_object().rbegin()->key(), "notes") << "notes come after the scene's own keys";
}

TEST(PresetsFileText, RecordFailuresOutsideARuleFailTheWholeDocument) {
  struct Case {
    std::string text;
    std::string expected_in_error;
  };
  const std::vector<Case> cases = {
      // Required keys.
      {R"({"presets":[{"name":"n","game":"g","rules":[]}]})", "id"},
      {R"({"presets":[{"id":"s","name":"n","game":"g"}]})", "rules"},
      // Integers only from JSON integers.
      {R"({"version":1.0})", "version"},
      {R"({"presets":[{"id":"s","name":"n","game":"g","rules":[],"created_at_ms":null}]})", "created_at_ms"},
      // A key of a record given twice in a text document.
      {R"({"presets":[],"presets":[]})", "presets : clé en double"},
      {R"({"presets":[{"id":"s","id":"t","name":"n","game":"g","rules":[]}]})", "presets[0].id : clé en double"},
      // Board settings must be an object when present.
      {R"({"presets":[{"id":"s","name":"n","game":"g","rules":[],"overlay":3}]})", "overlay"},
      // A rule that is no object at all is no rule to keep.
      {R"({"presets":[{"id":"s","name":"n","game":"g","rules":[5]}]})", "presets[0].rules[0]"},
      // Syntax.
      {"{", "line 1"},
      {R"({"presets":[]} x)", "line 1"},
  };
  for (const Case& c : cases) {
    auto file = read_presets_file(c.text);
    ASSERT_FALSE(file) << c.text;
    EXPECT_NE(file.error().find(c.expected_in_error), std::string::npos) << c.text << " -> " << file.error();
  }
}

// One value of one rule that this version does not know (a trigger kind or a count mode of a
// newer version) or that is damaged made the whole presets.json unreadable: it was set aside and
// the last change was lost. Now only that rule is kept aside: switched off, holding its id and
// name, and written back as it was stored (switched off), while the rest of the file reads.
TEST(PresetsFileText, UnreadRuleFaultOneBadValueInOneRuleSetTheWholeFileAside) {
  struct Case {
    std::string text;
    std::string expected_in_reason;
  };
  const std::string repeat_options = R"("options":{"cooldown_ms":0,"per_user_cooldown_ms":0,"count_mode":)";
  const std::vector<Case> cases = {
      // Required keys.
      {store_with_rule("").replace(store_with_rule("").find(R"("enabled":true,)"), 15, ""), "enabled"},
      {R"({"presets":[{"id":"s1","name":"Scène","game":"g","rules":[{"id":"r1","name":"R","enabled":true,"trigger":{"kind":"follow"},"actions":[]}]}]})",
       "options"},
      {store_with_rule("", R"({"min_diamonds":1})"), "kind"},
      {store_with_rule(R"(,"actions":[{"game":"g","action_id":"a"}])"), "clé en double"},
      // Integers only from JSON integers, within range.
      {store_with_rule("", R"({"kind":"gift_threshold","min_diamonds":100.0})"), "min_diamonds"},
      {store_with_rule("", R"({"kind":"gift_threshold","min_diamonds":-1})"), "min_diamonds"},
      {store_with_rule("", R"({"kind":"like_threshold","every_n":4294967296})"), "every_n"},
      {store_with_rule("", R"({"kind":"like_threshold"})"), "every_n"},
      // Exact tag texts: no other letter case, no screen trigger names, no kind of a newer version.
      {store_with_rule("", R"({"kind":"FOLLOW"})"),
       "il faut « gift_exact », « gift_any », « gift_threshold », « like_threshold », « follow », « share », « "
       "subscribe » ou « comment_command », pas « FOLLOW »"},
      {store_with_rule("", R"({"kind":"partage"})"), "pas « partage »"},
      {store_with_rule("", R"({"kind":"gift_combo","combo":3})"), "trigger.kind : il faut « gift_exact »"},
      {std::string(R"({"presets":[{"id":"s1","name":"Scène","game":"g","rules":[{"id":"r1","name":"R","enabled":true,)"
                   R"("trigger":{"kind":"follow"},"actions":[],)") +
           repeat_options + R"("Repeat"}}]}]})",
       "il faut « repeat », « scale » ou « once », pas « Repeat »"},
      {std::string(R"({"presets":[{"id":"s1","name":"Scène","game":"g","rules":[{"id":"r1","name":"R","enabled":true,)"
                   R"("trigger":{"kind":"follow"},"actions":[],)") +
           repeat_options + R"("per_viewer"}}]}]})",
       "options.count_mode : il faut « repeat », « scale » ou « once », pas « per_viewer »"},
      // A key of a record given twice in a text document.
      {store_with_rule("", R"({"kind":"follow","kind":"share"})"), "kind : clé en double"},
      {store_with_rule(R"(,"name":"again")"), "name : clé en double"},
  };
  for (const Case& c : cases) {
    auto file = read_presets_file(c.text);
    ASSERT_TRUE(file) << c.text << " -> " << file.error();
    const Rule rule = only_rule(*file);
    ASSERT_TRUE(rule.unread) << c.text;
    EXPECT_NE(unread_reason(*rule.unread).find(c.expected_in_reason), std::string::npos)
        << c.text << " -> " << unread_reason(*rule.unread);
    EXPECT_EQ(rule.id, "r1");
    EXPECT_FALSE(rule.enabled) << "a rule that does not read never fires";
    EXPECT_TRUE(rule.actions.empty()) << "nor runs actions";
    // The pages get it as stored, switched off.
    const auto stored = json::parse_strict(c.text);
    boost::json::object expected = stored.value().at("presets").at(0).at("rules").at(0).as_object();
    expected["enabled"] = false;
    EXPECT_EQ(json::to_json(rule), Json(expected)) << c.text;
    // The file gets it back exactly as it was read, and the next load reads it the same way,
    // switched off and kept aside for the same reason; only a key given twice, which the file
    // cannot hold twice again, goes back switched off and then reads whole.
    const bool repeated = c.expected_in_reason.find("clé en double") != std::string::npos;
    auto again = read_presets_file(write_presets_file(*file));
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(only_rule(*again).enabled);
    const Json written = json::parse_strict(write_presets_file(*file)).value();
    if (repeated) {
      // A repeated "actions" here also lacks its params: that rule stays aside for it.
      const bool only_fault = c.expected_in_reason != "clé en double";
      EXPECT_EQ(rule.unread->repeated_key, only_fault) << c.text;
      EXPECT_EQ(only_rule(*again).unread.has_value(), !only_fault) << c.text;
    } else {
      EXPECT_FALSE(rule.unread->repeated_key) << c.text;
      EXPECT_EQ(json::to_json(only_rule(*again)), json::to_json(rule)) << c.text;
      EXPECT_EQ(written.at("presets").at(0).at("rules").at(0), stored.value().at("presets").at(0).at("rules").at(0))
          << c.text;
      ASSERT_TRUE(only_rule(*again).unread) << c.text;
      EXPECT_EQ(unread_reason(*only_rule(*again).unread), unread_reason(*rule.unread)) << c.text;
    }
  }

  // The other rules of the file read as usual around it.
  const std::string two_rules =
      R"({"presets":[{"id":"s1","name":"Scène","game":"g","rules":[{"id":"new","name":"Combo","enabled":true,)"
      R"("trigger":{"kind":"gift_combo"},"actions":[{"game":"g","action_id":"a","params":{}}],"options":{}},)"
      R"({"id":"r2","name":"Suivi","enabled":true,"trigger":{"kind":"follow"},"actions":[],)"
      R"("options":{"cooldown_ms":0,"per_user_cooldown_ms":0,"count_mode":"once"}}]}]})";
  auto file = read_presets_file(two_rules);
  ASSERT_TRUE(file) << file.error();
  const auto& rules = file->presets.at(0).rules;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].name, "Combo");
  EXPECT_TRUE(rules[0].unread);
  EXPECT_FALSE(rules[1].unread);
  EXPECT_TRUE(rules[1].enabled);
  EXPECT_EQ(rules[1].options.count_mode, CountMode::once);
}

TEST(PresetsFileText, RepeatedKeysInsideFreeValuesTakeTheirLastValue) {
  // Inside params, inside a sound, in the board settings and under keys a record does not know,
  // a repeated key is no error.
  std::string text =
      store_with_rule(R"(,"x":1,"x":2,"sound":{"file":"a","file":"s-0123456789abcdef.ogg","volume":10,"volume":20})",
                      R"({"kind":"share","junk":1,"junk":2})");
  text.replace(text.find(R"("actions":[])"), 12,
               R"("actions":[{"game":"g","action_id":"a","params":{"n":1,"n":2,"o":{"k":1,"k":3}}}])");
  text.replace(0, 1, R"({"presets2":0,"presets2":1,)");
  auto file = read_presets_file(text);
  ASSERT_TRUE(file) << file.error();
  Rule rule = only_rule(*file);
  EXPECT_EQ(compact(rule.actions.at(0).params), R"({"n":2,"o":{"k":3}})");
  ASSERT_TRUE(rule.sound);
  EXPECT_EQ(rule.sound->file, "s-0123456789abcdef.ogg");
  EXPECT_EQ(rule.sound->volume, 20);
}

TEST(RuleSoundReading, VolumeIsRoundedHalfAwayFromZeroAndClamped) {
  struct Case {
    std::string volume;  // JSON text; empty: key absent
    int expected;
  };
  const std::vector<Case> cases = {{"", 80},  {"49.5", 50}, {"2.4", 2},     {"2.5", 3}, {"150", 100},
                                   {"-3", 0}, {"-0.5", 0},  {"100.0", 100}, {"0", 0},   {"1e300", 100}};
  for (const Case& c : cases) {
    std::string text = R"({"file":"f")" + (c.volume.empty() ? std::string() : R"(,"volume":)" + c.volume) + "}";
    auto sound = read_rule_sound(json::parse_strict(text).value());
    ASSERT_TRUE(sound) << text << ": " << sound.error();
    EXPECT_EQ(sound->volume, c.expected) << text;
  }
  // A value beyond the double range reads as infinite and fails with the sound's own message.
  auto infinite = read_rule_sound(json::parse_strict(R"({"file":"f","volume":1e400})").value());
  ASSERT_FALSE(infinite);
  EXPECT_NE(infinite.error().find("volume invalide"), std::string::npos) << infinite.error();
}

TEST(RuleSoundReading, RuleSoundIsLenientWhileAStandaloneSoundIsStrict) {
  const std::vector<std::string> bad_sounds = {R"("s-0123456789abcdef.mp3")",
                                               "12",
                                               R"({"volume":50})",
                                               R"({"file":"f","volume":null})",
                                               R"({"file":"f","start_ms":-1})",
                                               R"({"file":"f","start_ms":1.5})",
                                               R"({"file":"f","start_ms":null})",
                                               R"({"file":"f","volume":"fort"})",
                                               R"({"file":"f","volume":1e400})",
                                               "[]"};
  for (const std::string& sound : bad_sounds) {
    auto file = read_presets_file(store_with_rule(R"(,"sound":)" + sound));
    ASSERT_TRUE(file) << sound << ": " << file.error();
    Rule rule = only_rule(*file);
    EXPECT_FALSE(rule.sound) << sound;
    EXPECT_FALSE(json::to_json(rule).as_object().contains("sound")) << sound;
    EXPECT_FALSE(read_rule_sound(json::parse_strict(sound).value())) << "standalone: " << sound;
  }
  auto null_sound = read_presets_file(store_with_rule(R"(,"sound":null)"));
  ASSERT_TRUE(null_sound);
  EXPECT_FALSE(only_rule(*null_sound).sound);

  auto sound = read_rule_sound(json::parse_strict(R"({"file":"f","end_ms":900,"start_ms":3})").value());
  ASSERT_TRUE(sound);
  EXPECT_EQ(*sound, (RuleSound{.file = "f", .start_ms = 3, .end_ms = 900, .volume = 80}));
}

TEST(TriggerJson, EveryKindWritesKindFirstAndReadsBack) {
  const std::vector<std::pair<Trigger, std::string>> cases = {
      {GiftExact{}, R"({"kind":"gift_exact","gift_id":null,"gift_name":null})"},
      {GiftExact{.gift_id = 5655, .gift_name = ""}, R"({"kind":"gift_exact","gift_id":5655,"gift_name":""})"},
      {GiftAny{}, R"({"kind":"gift_any"})"},
      {GiftThreshold{.min_diamonds = 100}, R"({"kind":"gift_threshold","min_diamonds":100})"},
      {LikeThreshold{.every_n = 0}, R"({"kind":"like_threshold","every_n":0})"},
      {Follow{}, R"({"kind":"follow"})"},
      {Share{}, R"({"kind":"share"})"},
      {Subscribe{}, R"({"kind":"subscribe"})"},
      {CommentCommand{.pattern = R"(\S)"}, R"({"kind":"comment_command","pattern":"\\S"})"},
  };
  for (const auto& [trigger, text] : cases) {
    EXPECT_EQ(compact(json::to_json(trigger)), text);
    auto back = json::from_json<Trigger>(json::parse_strict(text).value());
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_EQ(*back, trigger) << text;
  }
  // `kind` may stand anywhere; keys of another variant are ignored.
  auto late =
      json::from_json<Trigger>(json::parse_strict(R"({"min_diamonds":3,"every_n":4,"kind":"like_threshold"})").value());
  ASSERT_TRUE(late);
  EXPECT_EQ(*late, Trigger(LikeThreshold{.every_n = 4}));
}

TEST(ParamsJson, ObjectsAreSortedAtEveryDepthAndOtherValuesKeptWithTheirNumberKind) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"z":1,"y":{"b":2,"a":[{"d":1,"c":2}]},"B":-3,"a":1.0})",
       R"({"B":-3,"a":1.0,"y":{"a":[{"c":2,"d":1}],"b":2},"z":1})"},
      {"null", "null"},
      {R"([3,{"b":1,"a":2}])", R"([3,{"a":2,"b":1}])"},
      {"18446744073709551615", "18446744073709551615"},
  };
  for (const auto& [in, out] : cases) {
    auto action =
        json::from_json<ActionRef>(json::parse_strict(R"({"game":"g","action_id":"a","params":)" + in + "}").value());
    ASSERT_TRUE(action) << in << ": " << action.error();
    EXPECT_EQ(compact(action->params), out) << "stored";
    // Writing sorts too, so a record built in code is written the same way.
    ActionRef built{.game = "g", .action_id = "a", .params = json::parse_strict(in).value()};
    EXPECT_EQ(compact(json::to_json(built)), R"({"game":"g","action_id":"a","params":)" + out + "}");
  }
  EXPECT_FALSE(json::from_json<ActionRef>(json::parse_strict(R"({"game":"g","action_id":"a"})").value()));
}

TEST(RuleListArgument, ReadsAsTheStoreReadsRulesWithoutTheRepeatedKeyCheck) {
  // A command argument is a generic value: its repeated keys were already resolved, so the
  // argument reads with the last value.
  auto value =
      json::parse_strict(R"([{"id":"r","name":"a","name":"b","enabled":true,"trigger":{"kind":"share"},)"
                         R"("actions":[],"options":{"cooldown_ms":1,"per_user_cooldown_ms":2,"count_mode":"once"},)"
                         R"("sound":"x"}])")
          .value();
  auto rules = read_rules(value);
  ASSERT_TRUE(rules) << rules.error();
  ASSERT_EQ(rules->size(), 1u);
  EXPECT_EQ(rules->at(0).name, "b");
  EXPECT_EQ(rules->at(0).options.count_mode, CountMode::once);
  EXPECT_FALSE(rules->at(0).sound);

  // A rule object that does not read is handed to the caller as an unread rule, which decides;
  // anything else in the list fails the argument.
  auto unread = read_rules(json::parse_strict(R"([{"id":"r"}])").value());
  ASSERT_TRUE(unread) << unread.error();
  ASSERT_TRUE(unread->at(0).unread);
  EXPECT_NE(unread_reason(*unread->at(0).unread).find("name"), std::string::npos);
  auto broken = read_rules(json::parse_strict(R"([{"id":"r"}, 5])").value());
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("[1]"), std::string::npos) << broken.error();
}

}  // namespace records_test
}  // namespace trovalen::presets
