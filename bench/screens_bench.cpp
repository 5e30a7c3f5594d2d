// The screens at their limits: a live event matched against 20 screens of 200 items each and the
// plays it fires sent to the pages, and the memory of a play queue holding 100,000 entries.
#include "screens/store.h"
#include "screens/triggers.h"
#include "startup/live_consumers.h"
#include "zeza/live_steps.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace screens_bench {
namespace {

using namespace trovalen;
using namespace trovalen::screens;

// 20 screens of 200 items: most set off by one of 200 gifts, some by likes, a chat command or an
// arrival, so that every kind of rule is in the engine.
std::vector<Screen> full_screens() {
  std::vector<Screen> screens;
  for (std::uint32_t s = 0; s < kMaxScreens; ++s) {
    Screen screen{.id = fmt::format("{:08x}", s + 1), .name = fmt::format("Écran {}", s + 1)};
    for (std::uint32_t i = 0; i < kMaxItems; ++i) {
      Item item;
      item.id = fmt::format("{:08x}", (s + 1) * 1000 + i);
      item.name = fmt::format("Média {}", i);
      item.file = "f-0123456789abcdef.png";
      item.enabled = true;
      switch (i % 10) {
        case 7: item.trigger.value = ScreenTrigger::Likes{100}; break;
        case 8: item.trigger.value = ScreenTrigger::Command{fmt::format("mot{}", i)}; break;
        case 9: item.trigger.value = ScreenTrigger::Arrival{}; break;
        default: item.trigger.value = ScreenTrigger::Gifts{{5000 + i}}; break;
      }
      screen.items.push_back(std::move(item));
    }
    screens.push_back(std::move(screen));
  }
  return screens;
}

ZezaEvent gift_event(std::uint64_t id) {
  ZezaEventKind::Gift gift;
  gift.gift_id = id;
  gift.gift_name = "Rose";
  gift.count = 1;
  gift.diamonds = 1;
  gift.streak_finished = true;
  ZezaEvent event;
  event.kind = std::move(gift);
  event.user = ZezaUser{};
  event.user->id = "u1";
  event.user->nick = "Lea";
  return event;
}

// One gift event through the live's screens step: the rules of 4,000 items matched, and the plays
// of every item it fires (one per screen: 20 plays) published to the pages' feed. No executor:
// the plays go straight to the feed, the path of simultaneous screens and of tests.
void BM_ScreensOnZezaEvent(benchmark::State& state) {
  auto store = ScreensStore::create(full_screens(), {.path = "/nonexistent/screens.json", .media_dir = "/nonexistent"});
  LiveConsumers live;
  zeza::add_screens_step(live, live_screen_triggers(store));
  auto receiver = store->feed().subscribe();
  std::vector<ZezaEvent> events;
  for (std::uint64_t i = 0; i < 200; ++i) events.push_back(gift_event(5000 + (i % 7)));
  std::size_t n = 0;
  for (auto _ : state) {
    for (const auto& entry : *live.list()) entry.consumer->on_live_event(events[n % events.size()]);
    ++n;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_ScreensOnZezaEvent)->Unit(benchmark::kMicrosecond);

// The heap a screen's queue holds with 100,000 plays waiting, per entry.
void BM_ScreenQueueMemory(benchmark::State& state) {
  const Screen screens = full_screens().front();
  const Item& item = screens.items.front();
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    auto queue = std::make_shared<ScreenQueue>("écran", play_queue::QueueOptions{});
    for (std::uint32_t i = 0; i < 100'000; ++i) {
      (void)queue->push(
          QueuedMedia{make_screen_play(screens.id, item, std::string("Lea"), false, std::nullopt, 1), 1, 1});
    }
    const std::size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_entry"] = static_cast<double>(after - before) / 100'000.0;
    state.counters["entries"] = static_cast<double>(queue->counts().pending);
    benchmark::DoNotOptimize(queue);
  }
}
BENCHMARK(BM_ScreenQueueMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace screens_bench
