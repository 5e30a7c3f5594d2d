#include "engine/screen_rules.h"

#include <string_view>
#include <type_traits>
#include <utility>

namespace trovalen::engine {
namespace {

bool is_pattern_meta(char c) {
  static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";
  return kMeta.find(c) != std::string_view::npos;
}

// The trigger conditions of one item, in order.
std::vector<presets::Trigger> triggers_of(const ScreenTrigger& trigger) {
  std::vector<presets::Trigger> made;
  std::visit(
      [&made](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ScreenTrigger::Gifts>) {
          for (const std::uint64_t id : value.gift_ids) made.emplace_back(presets::GiftExact{id, std::nullopt});
        } else if constexpr (std::is_same_v<T, ScreenTrigger::MinGift>) {
          made.emplace_back(presets::GiftThreshold{value.coins});
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Follow>) {
          made.emplace_back(presets::Follow{});
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Share>) {
          made.emplace_back(presets::Share{});
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Subscribe>) {
          made.emplace_back(presets::Subscribe{});
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Likes>) {
          made.emplace_back(presets::LikeThreshold{value.every});
        } else if constexpr (std::is_same_v<T, ScreenTrigger::Command>) {
          if (!value.word.empty()) made.emplace_back(presets::CommentCommand{screen_command_pattern(value.word)});
        }
        // Manual and arrival items are not set off by rules.
      },
      trigger.value);
  return made;
}

}  // namespace

std::string screen_command_pattern(std::string_view word) {
  std::string pattern = "(?i)^\\s*!";
  for (const char c : word) {
    if (is_pattern_meta(c)) pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern += "(\\s|$)";
  return pattern;
}

std::vector<presets::Rule> screen_trigger_rules(const std::vector<Screen>& screens) {
  std::vector<presets::Rule> rules;
  for (const Screen& screen : screens) {
    for (const Item& item : screen.items) {
      if (!item.enabled) continue;
      const std::string target = screen.id + "/" + item.id;
      presets::RuleOptions options;
      options.count_mode =
          item.repeat || item.kind == ItemKind::sticker ? presets::CountMode::repeat : presets::CountMode::once;
      std::size_t position = 0;
      for (presets::Trigger& trigger : triggers_of(item.trigger)) {
        presets::Rule rule;
        rule.id = target + "/" + std::to_string(position++);
        rule.name = item.name;
        rule.enabled = true;
        rule.trigger = std::move(trigger);
        rule.actions.push_back(ActionRef{std::string(kScreenGame), target, nullptr});
        rule.options = options;
        rules.push_back(std::move(rule));
      }
    }
  }
  return rules;
}

void rebuild_screen_rules(const Locked<std::vector<Screen>>& screens, Locked<RulesEngine>& engine) {
  std::vector<presets::Rule> rules =
      screens.with([](const std::vector<Screen>& list) { return screen_trigger_rules(list); });
  engine.with([&rules](RulesEngine& loaded) { loaded.reload_rules(std::move(rules)); });
}

}  // namespace trovalen::engine
