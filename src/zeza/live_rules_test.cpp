// The live task's rules as the application builds them: the active scene of the store, the gift
// catalogue's aliases, the memory of a live forgotten when the hub starts a new one.
#include "zeza/live_rules.h"

#include "fakes/temp_dir.h"
#include "gifts/catalogue.h"
#include "presets/records.h"
#include "presets/scene_store.h"
#include "zeza/rules_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trovalen::zeza {
namespace {

using K = ZezaEventKind;

constexpr std::string_view kScene = R"json({"version": 1, "active": "s1", "presets": [
  {"id": "s1", "name": "Scène", "game": "jeu", "created_at_ms": 1, "rules": [
    {"id": "r1", "name": "Rose", "enabled": true, "trigger": {"kind": "gift_exact", "gift_id": 5655, "gift_name": null},
     "actions": [{"game": "jeu", "action_id": "rose", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"},
     "sound": {"file": "s-0123456789abcdef.mp3", "start_ms": 0, "end_ms": null, "volume": 80}},
    {"id": "r2", "name": "Suivi", "enabled": true, "trigger": {"kind": "follow"},
     "actions": [{"game": "jeu", "action_id": "suivi", "params": {}}],
     "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat", "follow_once_per_zeza": true}}]}]})json";

std::shared_ptr<presets::SceneStore> scene_store(const std::filesystem::path& folder = {}) {
  auto file = presets::read_presets_file(kScene);
  EXPECT_TRUE(file) << file.error();
  return std::make_shared<presets::SceneStore>(presets::SceneStoreParts{folder / "presets.json"},
                                               file.value_or(presets::PresetsFile{}));
}

ZezaEvent event(ZezaEventKind kind) {
  ZezaEvent e;
  e.user = ZezaUser{"42", "Léa"};
  e.kind = std::move(kind);
  return e;
}

std::vector<std::string> actions(const RulesVerdict& verdict) {
  std::vector<std::string> out;
  for (const RuleMatch& match : verdict.matches) out.push_back(match.action.action_id);
  return out;
}

TEST(LiveRules, AGiftUnderAnotherIdOfTheSameGiftMatchesThroughTheCatalogue) {
  auto catalogue = std::make_shared<gifts::GiftCatalogue>();
  gifts::GiftEntries entries;
  entries[5655] = gifts::GiftEntry{.name = "Rose", .id = 5655, .diamonds = 1};
  entries[9001] = gifts::GiftEntry{.name = " rose", .id = 9001, .diamonds = 1};
  entries[9002] = gifts::GiftEntry{.name = "Rose", .id = 9002, .diamonds = 5};
  catalogue->aliases.update(entries);
  auto rules = scene_rules_engine(scene_store(), std::make_shared<SystemClock>(), catalogue);
  rules->reload_rules();
  RulesZezaState state;
  reset_rules_zeza_state(state, "streamer");

  const auto gift = [](std::uint64_t id) { return K::Gift{.gift_id = id, .gift_name = "Rose", .diamonds = 1}; };
  const RulesVerdict same = rules->evaluate_rules(state, event(gift(9001)), 1);
  EXPECT_EQ(actions(same), (std::vector<std::string>{"rose"}));
  ASSERT_EQ(same.sounds.size(), 1u);
  EXPECT_EQ(same.sounds[0].sound.file, "s-0123456789abcdef.mp3");
  EXPECT_DOUBLE_EQ(same.sounds[0].sound.volume, 0.8) << "the scenes' 0-100 volume on the player's scale";
  EXPECT_EQ(same.sounds[0].first_action, 0u);
  EXPECT_EQ(same.sounds[0].end_action, 1u);
  EXPECT_TRUE(actions(rules->evaluate_rules(state, event(gift(9002)), 2)).empty()) << "another price: another gift";

  auto without_catalogue = scene_rules_engine(scene_store(), std::make_shared<SystemClock>());
  without_catalogue->reload_rules();
  EXPECT_TRUE(actions(without_catalogue->evaluate_rules(state, event(gift(9001)), 3)).empty());
}

TEST(LiveRules, ANewLiveOrAnotherAccountLetsAViewerFollowOnceMore) {
  auto rules = scene_rules_engine(scene_store(), std::make_shared<SystemClock>());
  rules->reload_rules();
  RulesZezaState state;
  switch_rules_account(state, "streamer");
  EXPECT_EQ(actions(rules->evaluate_rules(state, event(K::Follow{}), 0)), (std::vector<std::string>{"suivi"}));
  EXPECT_TRUE(actions(rules->evaluate_rules(state, event(K::Follow{}), 0)).empty()) << "once per live";
  switch_rules_account(state, "streamer");
  EXPECT_TRUE(actions(rules->evaluate_rules(state, event(K::Follow{}), 0)).empty()) << "same account, same live";
  reset_rules_zeza_state(state, "streamer");
  EXPECT_EQ(actions(rules->evaluate_rules(state, event(K::Follow{}), 0)), (std::vector<std::string>{"suivi"}));
  switch_rules_account(state, "other");
  EXPECT_EQ(actions(rules->evaluate_rules(state, event(K::Follow{}), 0)), (std::vector<std::string>{"suivi"}));
}

TEST(LiveRules, ReloadReadsTheActiveSceneAgain) {
  trovalen::testing::TempDir dir;
  auto store = scene_store(dir.path());
  auto rules = scene_rules_engine(store, std::make_shared<SystemClock>());
  RulesZezaState state;
  EXPECT_TRUE(actions(rules->evaluate_rules(state, event(K::Follow{}), 0)).empty()) << "no rules before a load";
  rules->reload_rules();
  EXPECT_EQ(actions(rules->evaluate_rules(state, event(K::Follow{}), 0)), (std::vector<std::string>{"suivi"}));
  ASSERT_TRUE(store->change([](presets::PresetsFile& file) -> std::expected<void, std::string> {
    file.active.reset();
    return {};
  }));
  rules->reload_rules();
  reset_rules_zeza_state(state, "streamer");
  EXPECT_TRUE(actions(rules->evaluate_rules(state, event(K::Follow{}), 0)).empty()) << "no active scene: no rule";
}

}  // namespace
}  // namespace trovalen::zeza
