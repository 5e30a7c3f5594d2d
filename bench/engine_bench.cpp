// Time the rules engine takes per live event: 100, 1,000 and 10,000 rules of every trigger kind
// against a mix of 10,000 events (chat lines, likes, gift streaks, follows, shares, viewers
// entering), and one very long chat line against 1,000 chat commands.
#include "base/clock.h"
#include "bench_mode.h"
#include "engine/rules_engine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine_bench {
namespace {

using namespace trovalen;
using engine::GiftIdentity;
using engine::RulesEngine;

const std::vector<std::string> kWords = {"saut",    "feu",  "tnt",  "zombie", "pluie",
                                         "creeper", "boom", "vite", "stop",   "danse"};

presets::Rule make_rule(int index, presets::Trigger trigger) {
  presets::Rule rule;
  rule.id = "rule-" + std::to_string(index);
  rule.name = "Règle " + std::to_string(index);
  rule.trigger = std::move(trigger);
  rule.actions.push_back(ActionRef{"minecraft", "action-" + std::to_string(index), boost::json::object{{"n", index}}});
  if (index % 7 == 0) rule.options.cooldown_ms = 2'000;
  if (index % 5 == 0) rule.options.per_user_cooldown_ms = 10'000;
  if (index % 3 == 0) rule.options.count_mode = presets::CountMode::once;
  if (index % 4 == 0) rule.sound = presets::RuleSound{"s-0123456789abcdef.mp3"};
  return rule;
}

// The rules a streamer adds in numbers are for distinct gifts and chat commands; follows, shares,
// subscriptions, likes and gifts by price keep a handful. So `count` rules are 30 of those (10
// gifts by price or any, 10 like steps, 10 follows, shares and subscriptions) and the rest split
// 4 to 3 between exact gifts (one in four by name) and chat commands: 100 rules are 40 exact
// gifts and 30 chat commands.
struct RuleSet {
  std::vector<presets::Rule> rules;
  std::uint32_t gifts = 0;     // exact-gift rules, for gift ids 5000 and on
  std::uint32_t commands = 0;  // chat commands "!<word><n>", n = index / 10
};

RuleSet rule_set(std::uint32_t count) {
  RuleSet set;
  const std::uint32_t scaled = count - 30;
  set.gifts = scaled * 4 / 7;
  set.commands = scaled - set.gifts;
  int index = 0;
  for (std::uint32_t i = 0; i < set.gifts; ++i) {
    if (i % 4 == 3) {
      set.rules.push_back(make_rule(index++, presets::GiftExact{std::nullopt, "Gift " + std::to_string(i)}));
    } else {
      set.rules.push_back(make_rule(index++, presets::GiftExact{5000 + static_cast<std::uint64_t>(i), std::nullopt}));
    }
  }
  for (int i = 0; i < 10; ++i) {
    if (i < 2) {
      set.rules.push_back(make_rule(index++, presets::GiftAny{}));
    } else {
      set.rules.push_back(make_rule(index++, presets::GiftThreshold{static_cast<std::uint32_t>(i * 100)}));
    }
  }
  for (int i = 0; i < 10; ++i) {
    set.rules.push_back(make_rule(index++, presets::LikeThreshold{static_cast<std::uint32_t>(100 * (i + 1))}));
  }
  for (int i = 0; i < 10; ++i) {
    presets::Trigger trigger = presets::Follow{};
    if (i % 3 == 1) trigger = presets::Share{};
    if (i % 3 == 2) trigger = presets::Subscribe{};
    set.rules.push_back(make_rule(index++, trigger));
  }
  for (std::uint32_t i = 0; i < set.commands; ++i) {
    const std::string& word = kWords[i % kWords.size()];
    std::string pattern = "(?i)^\\s*!" + word + std::to_string(i / 10) + "(\\s|$)";
    set.rules.push_back(make_rule(index++, presets::CommentCommand{pattern}));
  }
  return set;
}

ZezaEvent event_with(ZezaEventKind kind, std::uint32_t viewer) {
  ZezaEvent event;
  event.ts = 1'700'000'000;
  ZezaUser user;
  user.id = std::to_string(7'000'000'000'000'000'000ULL + viewer);
  user.nick = "viewer" + std::to_string(viewer);
  user.handle = "viewer_" + std::to_string(viewer);
  user.avatar = "https://p16-webcast.tiktokcdn.com/img/avatar.webp";
  event.user = std::move(user);
  event.kind = std::move(kind);
  return event;
}

// Chat commands and gifts are drawn from those of the rules and a few more that no rule names.
std::vector<ZezaEvent> event_mix(const RuleSet& set) {
  const std::uint32_t command_numbers = set.commands / 10 + 1;
  const std::uint32_t gift_range = set.gifts + 10;
  std::mt19937 random(42);
  std::vector<ZezaEvent> events;
  events.reserve(10'000);
  std::uint64_t like_total = 1'000;
  const std::vector<std::string> chatter = {"salut tout le monde !",       "gg",     "Trop fort ce live 🔥🔥",
                                            "Ça va ? Déjà 1000 abonnés 🎉", "lol 😂😂", "ok"};
  std::unordered_map<std::uint64_t, std::uint32_t> streak_counts;
  while (events.size() < 10'000) {
    const std::uint32_t viewer = random() % 500;
    const std::uint32_t roll = random() % 100;
    if (roll < 40) {
      std::string text;
      if (roll % 2 == 0) {
        text = "!" + kWords[random() % kWords.size()] + std::to_string(random() % command_numbers);
      } else {
        text = chatter[random() % chatter.size()];
      }
      events.push_back(event_with(ZezaEventKind::Chat{text}, viewer));
    } else if (roll < 65) {
      like_total += random() % 30;
      events.push_back(event_with(ZezaEventKind::Like{15, like_total}, viewer));
    } else if (roll < 88) {
      ZezaEventKind::Gift gift;
      const std::uint32_t which = random() % gift_range;
      gift.gift_id = 5000 + which;
      gift.gift_name = "Gift " + std::to_string(which);
      gift.diamonds = 1 + which * 20;
      gift.streakable = which % 2 == 0;
      std::uint32_t& count = streak_counts[std::uint64_t{viewer} << 32 | which];
      count = gift.streakable ? count + 1 + random() % 3 : 1;
      gift.count = count;
      gift.streak_finished = !gift.streakable || random() % 5 == 0;
      if (gift.streak_finished) count = 0;
      events.push_back(event_with(gift, viewer));
    } else if (roll < 92) {
      events.push_back(event_with(ZezaEventKind::Follow{}, viewer));
    } else if (roll < 95) {
      events.push_back(event_with(ZezaEventKind::Share{}, viewer));
    } else {
      events.push_back(event_with(ZezaEventKind::Join{}, viewer));
    }
  }
  return events;
}

// The catalogue's index: every rule gift and its price, read under a shared lock as there.
struct Index {
  std::shared_mutex mutex;
  std::unordered_map<std::uint64_t, GiftIdentity> gifts;
  std::unordered_map<std::string, std::vector<std::uint64_t>> by_identity;  // "name\nprice"
};

std::shared_ptr<Index> gift_index(std::uint32_t gifts) {
  auto index = std::make_shared<Index>();
  for (std::uint32_t i = 0; i < gifts; ++i) {
    const GiftIdentity identity{"gift " + std::to_string(i), 1 + i * 20};
    index->gifts[5000 + i] = identity;
    index->by_identity[identity.name + '\n' + std::to_string(identity.diamonds)].push_back(5000 + i);
  }
  return index;
}

RulesEngine engine_over(std::shared_ptr<Index> index, std::shared_ptr<ManualClock> clock) {
  return RulesEngine(
      std::move(clock),
      [index](std::uint64_t id) -> std::optional<GiftIdentity> {
        std::shared_lock lock(index->mutex);
        const auto found = index->gifts.find(id);
        if (found == index->gifts.end()) return std::nullopt;
        return found->second;
      },
      [index](const GiftIdentity& identity) {
        std::shared_lock lock(index->mutex);
        std::vector<std::uint64_t> ids;
        const auto found = index->by_identity.find(identity.name + '\n' + std::to_string(identity.diamonds));
        if (found != index->by_identity.end()) ids = found->second;
        return ids;
      });
}

void BM_EvaluateRulesEventMix(benchmark::State& state) {
  const RuleSet set = rule_set(static_cast<std::uint32_t>(state.range(0)));
  auto clock = std::make_shared<ManualClock>(1'700'000'000'000);
  RulesEngine engine = engine_over(gift_index(set.gifts + 10), clock);
  engine.reload_rules(set.rules);
  std::vector<ZezaEvent> events = event_mix(set);
  // A run that only checks that the benchmark still works takes a slice of the events.
  if (bench::short_run()) events.resize(500);
  std::size_t matches = 0;
  for (auto _ : state) {
    for (const ZezaEvent& event : events) {
      clock->advance(50);
      const std::vector<RuleMatch> fired = engine.evaluate_rules(event, 0);
      matches += fired.size();
      benchmark::DoNotOptimize(fired.data());
    }
  }
  const auto evaluated = static_cast<double>(events.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
  state.counters["per_event"] =
      benchmark::Counter(evaluated, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["matches_per_event"] =
      static_cast<double>(matches) / (evaluated * static_cast<double>(state.iterations()));
}

BENCHMARK(BM_EvaluateRulesEventMix)->ArgName("rules")->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// One chat line of 150 kB (a command word, then text) against 1,000 rules: what a viewer pasting
// a huge message costs the live task.
void BM_EvaluateRulesLongChatLine(benchmark::State& state) {
  const RuleSet set = rule_set(1'000);
  auto clock = std::make_shared<ManualClock>(1'700'000'000'000);
  RulesEngine engine = engine_over(gift_index(set.gifts + 10), clock);
  engine.reload_rules(set.rules);
  std::string text = "!saut0 ";
  while (text.size() < 150'000) text += "Ça va ? 🎉 blabla ";
  const ZezaEvent event = event_with(ZezaEventKind::Chat{text}, 1);
  for (auto _ : state) {
    // Past the chat rate window, so that every evaluation may fire.
    clock->advance(2'000);
    const std::vector<RuleMatch> fired = engine.evaluate_rules(event, 0);
    benchmark::DoNotOptimize(fired.data());
  }
}

BENCHMARK(BM_EvaluateRulesLongChatLine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace engine_bench
