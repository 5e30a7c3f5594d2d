// The page feed's fan-out: the time from one change of a page kind's signal to its new picture
// taken by every open page's reader, with 1, 16 and 128 pages showing the same picture (p50 and
// p99 in microseconds; the target is a p99 under 2 ms at 128), without sockets: the feed's own
// share of the path (the computation, one encoding, the pushes and the readers' wake-ups). The
// picture is about the size of a leaderboard snapshot. BM_EventToFrame (overlay_bench.cpp)
// measures the same change through real sockets.
#include "async/runtime.h"
#include "overlay/page_feed.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace page_feed_bench {
namespace {

using namespace trovalen;
using namespace trovalen::overlay;

// The picture of round `round`: a marker first, then rows up to about 3 KB.
std::string round_picture(int round) {
  std::string json = fmt::format(R"({{"round":{},"rows":[)", round);
  for (int row = 0; row < 30; ++row) {
    json += fmt::format(R"({}{{"rank":{},"nick":"Spectateur numéro {}","avatar":null,"count":{},"coins":{}}})",
                        row == 0 ? "" : ",", row + 1, row, 1000 - row, 5000 - row);
  }
  json += "]}";
  return json;
}

// What the readers of every page saw of the round under way, and when.
struct FanOutReaders {
  std::mutex mutex;
  std::condition_variable reached;
  std::string marker = "none yet";  // how the round's picture starts; the first pictures are not timed
  std::chrono::steady_clock::time_point start;
  std::size_t done = 0;
  std::vector<double> latencies_us;
};

boost::asio::awaitable<void> read_page(std::shared_ptr<EventQueue> queue, std::shared_ptr<FanOutReaders> readers,
                                       std::size_t pages) {
  for (;;) {
    EventQueue::Next next = co_await queue->next();
    if (next.kind == EventQueue::Next::Kind::end) co_return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(readers->mutex);
    if (!next.event->data.starts_with(readers->marker)) continue;
    readers->latencies_us.push_back(std::chrono::duration<double, std::micro>(now - readers->start).count());
    if (++readers->done == pages) readers->reached.notify_one();
  }
}

void BM_PageFeedFanOut(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  async::Runtime runtime;
  async::CancellationToken server_token;
  async::ChangeSignal changes;
  auto picture = std::make_shared<std::atomic<int>>(0);
  std::atomic<std::size_t> computations{0};
  PageFeedSpec spec;
  spec.event = "board";
  spec.signals = [changes](const FeedKey&) { return std::vector<async::ChangeSignal>{changes}; };
  spec.snapshot = [picture, &computations](const FeedKey&) -> std::optional<FeedPicture> {
    ++computations;
    return FeedPicture{round_picture(picture->load()), std::nullopt};
  };
  auto shared_spec = std::make_shared<const PageFeedSpec>(std::move(spec));
  auto feeds = std::make_shared<PageFeeds>();
  auto readers = std::make_shared<FanOutReaders>();
  const FeedRun run{runtime.executor(), runtime.blocking_pool(), server_token};
  std::vector<std::shared_ptr<EventQueue>> queues;
  for (std::size_t i = 0; i < pages; ++i) {
    auto queue = std::make_shared<EventQueue>(32);
    feeds->open(shared_spec, FeedKey{"board", PreviewMode::none}, queue, run);
    runtime.spawn(read_page(queue, readers, pages));
    queues.push_back(std::move(queue));
  }
  const std::size_t computations_before = computations.load();
  int round = 0;
  for (auto _ : state) {
    ++round;
    {
      std::lock_guard lock(readers->mutex);
      readers->marker = fmt::format(R"({{"round":{},)", round);
      readers->done = 0;
      readers->start = std::chrono::steady_clock::now();
    }
    picture->store(round);
    changes.notify();
    std::unique_lock lock(readers->mutex);
    if (!readers->reached.wait_for(lock, std::chrono::seconds(10), [&] { return readers->done == pages; })) {
      state.SkipWithError("a page did not receive the change");
      break;
    }
  }
  server_token.cancel();
  for (const auto& queue : queues) queue->close(true);
  std::vector<double> latencies_us;
  {
    std::lock_guard lock(readers->mutex);
    latencies_us = readers->latencies_us;
  }
  std::sort(latencies_us.begin(), latencies_us.end());
  if (!latencies_us.empty()) {
    state.counters["p50_us"] = latencies_us[latencies_us.size() / 2];
    state.counters["p99_us"] = latencies_us[std::min(latencies_us.size() - 1, latencies_us.size() * 99 / 100)];
  }
  state.counters["computations_per_change"] =
      static_cast<double>(computations.load() - computations_before) / static_cast<double>(std::max(round, 1));
  runtime.stop_and_join();
}
BENCHMARK(BM_PageFeedFanOut)->Arg(1)->Arg(16)->Arg(128)->UseRealTime();

}  // namespace
}  // namespace page_feed_bench
