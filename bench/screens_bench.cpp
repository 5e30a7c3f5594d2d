// The screens at their limits: a live event matched against 20 screens of 200 items each and the
// plays it fires sent to the pages (with the 99th percentile of one event's time), one play fanned
// out to the pages of 20 screens, the memory of a play queue holding 100,000 entries, and one
// item's edit on a saved store of 20 screens of 200 items.
#include "bench_folder.h"
#include "overlay/page_feed.h"
#include "overlay/route_registry.h"
#include "screens/editing.h"
#include "screens/live_step.h"
#include "screens/screen_routes.h"
#include "screens/store.h"
#include "screens/triggers.h"
#include "startup/live_consumers.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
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
  add_screens_step(live, live_screen_triggers(store));
  auto receiver = store->feed().subscribe();
  std::vector<ZezaEvent> events;
  for (std::uint64_t i = 0; i < 200; ++i) events.push_back(gift_event(5000 + (i % 7)));
  std::size_t n = 0;
  // Each event's own time, for the 99th percentile: a live sends about 200 events a second, and
  // every one must leave the sink quickly, not only on average.
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& entry : *live.list()) entry.consumer->on_live_event(events[n % events.size()]);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    ++n;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
  if (!micros.empty()) {
    const std::size_t at = std::min(micros.size() - 1, micros.size() * 99 / 100);
    std::nth_element(micros.begin(), micros.begin() + static_cast<std::ptrdiff_t>(at), micros.end());
    state.counters["p99_us"] = micros[at];
  }
}
BENCHMARK(BM_ScreensOnZezaEvent)->Unit(benchmark::kMicrosecond);

// One play fanned out to the pages of the 20 screens, one page each: every page's event source
// takes it from the feed, the 19 of the other screens pass it by and the one of its screen makes
// its "play" event. Per play; the plays go round the screens.
void BM_ScreenFeedFanOut(benchmark::State& state) {
  auto store = ScreensStore::create(full_screens(), {.path = "/nonexistent/screens.json", .media_dir = "/nonexistent"});
  const overlay::PageFeedSpec spec = screen_page_feed(store);
  const overlay::ServerServices services;
  const std::vector<Screen> screens = store->list();
  std::vector<std::unique_ptr<overlay::FeedEvents>> sources;
  for (const Screen& screen : screens) sources.push_back(spec.events(overlay::FeedKey{screen.id}, services));
  std::size_t delivered = 0;
  boost::asio::io_context io;
  for (auto& source : sources) {
    auto page = [](overlay::FeedEvents& events, std::size_t& count) -> boost::asio::awaitable<void> {
      while (std::optional<overlay::StreamEvent> event = co_await events.next()) {
        benchmark::DoNotOptimize(event->data.data());
        ++count;
      }
    };
    boost::asio::co_spawn(io, page(*source, delivered), boost::asio::detached);
  }
  (void)io.poll();
  const Item& item = screens.front().items.front();
  std::size_t n = 0;
  for (auto _ : state) {
    (void)store->publish(
        make_screen_play(screens[n % screens.size()].id, item, std::string("Lea"), false, std::nullopt, 1));
    // The pages wait on the feed alone, which is no work of the context: it is started again.
    io.restart();
    (void)io.poll();
    ++n;
  }
  if (delivered != n) state.SkipWithError("a play did not reach its page");
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_ScreenFeedFanOut)->Unit(benchmark::kMicrosecond);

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

// One item edited (its name) on a store of 20 screens of 200 items kept in a data folder: the
// change committed (screens.json and its backup written); with argument 1 as the command does it,
// the interface told (the list as JSON text) and the list answered as JSON text too.
void BM_ScreensEditItem(benchmark::State& state) {
  bench::DataFolder folder;
  const std::filesystem::path path = folder.path / kScreensFileName;
  if (!save_screens(path, full_screens())) state.SkipWithError("screens.json not written");
  auto store = ScreensStore::create(load_screens(folder.path).screens, {.path = path, .media_dir = folder.path / "m"});
  const bool as_command = state.range(0) == 1;
  std::size_t told = 0;
  if (as_command) {
    store->set_listener(
        [&told](const std::vector<Screen>& screens) { told += boost::json::serialize(screens_json(screens)).size(); });
  }
  const std::vector<Screen> screens = store->list();
  std::size_t n = 0;
  std::size_t answered = 0;
  for (auto _ : state) {
    const Screen& screen = screens[n % screens.size()];
    Item item = screen.items[(n * 7) % screen.items.size()];
    item.name = fmt::format("Média modifié {}", n);
    ScreensResult result = update_screen_item(*store, screen.id, item);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      break;
    }
    if (as_command) answered += boost::json::serialize(screens_json(*result)).size();
    ++n;
  }
  benchmark::DoNotOptimize(told + answered);
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_ScreensEditItem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace screens_bench
