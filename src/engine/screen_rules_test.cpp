#include "engine/screen_rules.h"

#include "engine/internal/test_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace trovalen::engine {
namespace {

using internal::chat_event;
using internal::like_event;
using internal::plain_gift;

Item screen_item(std::string id, ScreenTrigger::Variant trigger, ItemKind kind = ItemKind::image, bool repeat = false) {
  Item item;
  item.name = "Média " + id;
  item.id = std::move(id);
  item.kind = kind;
  item.repeat = repeat;
  item.trigger.value = std::move(trigger);
  return item;
}

// (rule id, trigger, count mode, action id) of each rule.
struct RuleShape {
  std::string id;
  presets::Trigger trigger;
  presets::CountMode mode;
  std::string action_id;
  friend bool operator==(const RuleShape&, const RuleShape&) = default;
};

std::vector<RuleShape> shapes_of(const std::vector<presets::Rule>& rules) {
  std::vector<RuleShape> shapes;
  for (const presets::Rule& rule : rules) {
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.options.cooldown_ms, 0u);
    EXPECT_EQ(rule.options.per_user_cooldown_ms, 0u);
    EXPECT_FALSE(rule.options.follow_once_per_zeza);
    EXPECT_EQ(rule.sound, std::nullopt);
    EXPECT_EQ(rule.actions.size(), 1u);
    if (rule.actions.size() != 1) continue;
    EXPECT_EQ(rule.actions[0].game, "ecran");
    EXPECT_TRUE(rule.actions[0].params.is_null());
    shapes.push_back({rule.id, rule.trigger, rule.options.count_mode, rule.actions[0].action_id});
  }
  return shapes;
}

TEST(ScreenRulesTest, EachEnabledItemGivesTheRulesOfItsTrigger) {
  Item disabled = screen_item("off", ScreenTrigger::Follow{});
  disabled.enabled = false;
  const std::vector<Screen> screens = {
      {"a1b2c3d4",
       {screen_item("gifts", ScreenTrigger::Gifts{{5655, 7, 8}}), screen_item("none", ScreenTrigger::Gifts{}),
        screen_item("manual", ScreenTrigger::Manual{}), screen_item("arrival", ScreenTrigger::Arrival{"lea"}),
        screen_item("empty-word", ScreenTrigger::Command{""}), disabled,
        screen_item("dear", ScreenTrigger::MinGift{100}, ItemKind::video, true),
        screen_item("sticker", ScreenTrigger::Follow{}, ItemKind::sticker, false)}},
      {"ffff0000",
       {screen_item("share", ScreenTrigger::Share{}, ItemKind::audio),
        screen_item("sub", ScreenTrigger::Subscribe{}, ItemKind::tiktok),
        screen_item("likes", ScreenTrigger::Likes{500}), screen_item("cmd", ScreenTrigger::Command{"a+b"})}},
  };
  using presets::CountMode;
  const std::vector<RuleShape> expected = {
      {"a1b2c3d4/gifts/0", presets::GiftExact{5655, std::nullopt}, CountMode::once, "a1b2c3d4/gifts"},
      {"a1b2c3d4/gifts/1", presets::GiftExact{7, std::nullopt}, CountMode::once, "a1b2c3d4/gifts"},
      {"a1b2c3d4/gifts/2", presets::GiftExact{8, std::nullopt}, CountMode::once, "a1b2c3d4/gifts"},
      {"a1b2c3d4/dear/0", presets::GiftThreshold{100}, CountMode::repeat, "a1b2c3d4/dear"},
      // A sticker repeats even when its display does not ask for it.
      {"a1b2c3d4/sticker/0", presets::Follow{}, CountMode::repeat, "a1b2c3d4/sticker"},
      {"ffff0000/share/0", presets::Share{}, CountMode::once, "ffff0000/share"},
      {"ffff0000/sub/0", presets::Subscribe{}, CountMode::once, "ffff0000/sub"},
      {"ffff0000/likes/0", presets::LikeThreshold{500}, CountMode::once, "ffff0000/likes"},
      {"ffff0000/cmd/0", presets::CommentCommand{"(?i)^\\s*!a\\+b(\\s|$)"}, CountMode::once, "ffff0000/cmd"},
  };
  const std::vector<presets::Rule> rules = screen_trigger_rules(screens);
  EXPECT_EQ(shapes_of(rules), expected);
  ASSERT_FALSE(rules.empty());
  EXPECT_EQ(rules[0].name, "Média gifts");
}

TEST(ScreenRulesTest, CommandWordsMatchAsLiteralText) {
  const std::string every_meta = "\\.+*?()|[]{}^$#&-~";
  EXPECT_EQ(screen_command_pattern("a+b"), "(?i)^\\s*!a\\+b(\\s|$)");
  EXPECT_EQ(screen_command_pattern("café"), "(?i)^\\s*!café(\\s|$)");

  Locked<std::vector<Screen>> screens(std::vector<Screen>{
      {"s1",
       {screen_item("plus", ScreenTrigger::Command{"a+b"}), screen_item("meta", ScreenTrigger::Command{every_meta})}}});
  Locked<RulesEngine> engine(RulesEngine(std::make_shared<ManualClock>(1'000'000)));
  rebuild_screen_rules(screens, engine);

  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"!a+b", {"s1/plus"}},           {"   !A+B merci", {"s1/plus"}}, {"!a+bc", {}}, {"!aab", {}}, {"x !a+b", {}},
      {"!" + every_meta, {"s1/meta"}}, {"!" + every_meta + "x", {}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    std::vector<std::string> targets;
    engine.with([&](RulesEngine& loaded) {
      for (const RuleMatch& match : loaded.evaluate_rules(chat_event(text), 0))
        targets.push_back(match.action.action_id);
    });
    EXPECT_EQ(targets, expected);
  }
}

TEST(ScreenRulesTest, RebuildLoadsTheEngineAndKeepsTheMemoryOfUnchangedItems) {
  auto clock = std::make_shared<ManualClock>(1'000'000);
  Item likes = screen_item("likes", ScreenTrigger::Likes{100});
  Item rose = screen_item("rose", ScreenTrigger::Gifts{{5655}});
  rose.enabled = false;
  Locked<std::vector<Screen>> screens(std::vector<Screen>{{"s1", {likes, rose}}});
  Locked<RulesEngine> engine{RulesEngine(clock)};
  rebuild_screen_rules(screens, engine);

  const auto fired = [&engine](const ZezaEvent& event) {
    std::vector<std::string> targets;
    engine.with([&](RulesEngine& loaded) {
      for (const RuleMatch& match : loaded.evaluate_rules(event, 0)) targets.push_back(match.action.action_id);
    });
    return targets;
  };
  EXPECT_EQ(fired(like_event(1, 150)), std::vector<std::string>{});  // the like count's starting point
  EXPECT_EQ(fired(plain_gift(5655, "Rose", 1)), std::vector<std::string>{});

  // The disabled item is enabled and the screens saved: its rule works from the next event on,
  // and the likes item keeps its progress.
  screens.with([](std::vector<Screen>& list) { list[0].items[1].enabled = true; });
  rebuild_screen_rules(screens, engine);
  EXPECT_EQ(fired(plain_gift(5655, "Rose", 1)), std::vector<std::string>{"s1/rose"});
  EXPECT_EQ(fired(like_event(1, 210)), std::vector<std::string>{"s1/likes"});
}

}  // namespace
}  // namespace trovalen::engine
