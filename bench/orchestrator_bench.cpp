// The cost of handing a game action to the orchestrator, as the live hub pays it.
//
// Four games, each with a bridge that answers either at once or after a fixed time of work
// (range(0), in ms: 2 ms keeps each game's worker busy half the time, so jobs wait in the
// queues). Jobs come on a fixed schedule of 1,000 per second, round-robin over the games, from
// one thread (the live task's), while the workers and jobs run on the application's runtime as
// shipped (two threads). A job's latency is the time its submit_dispatch call takes: what the live
// hub is held up by. Reports p50, p99 and the maximum in microseconds, and checks that every job
// came back with one report. The time column is the mean. A run takes about two seconds whatever
// the minimum time asked for.
#include "async/runtime.h"
#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator.h"

#include <benchmark/benchmark.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::orchestrator {
namespace orchestrator_bench {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kGames = 4;
constexpr std::size_t kWarmUpJobs = 200;
constexpr std::size_t kMeasuredJobs = 2'000;
constexpr auto kJobSpacing = 1ms;  // 1,000 jobs per second

class WorkingBridge final : public GameBridge {
 public:
  WorkingBridge(std::string game, std::chrono::milliseconds work) : game_(std::move(game)), work_(work) {}

  boost::asio::awaitable<DispatchOutcome> dispatch(const BridgeCall& call) override {
    if (work_.count() > 0) {
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, work_);
      co_await timer.async_wait(boost::asio::use_awaitable);
    }
    co_return DispatchOutcome{call.dispatch_id, "fait", true, DispatchStatus::Applied};
  }
  std::string game_id() const override { return game_; }
  Reachability reachable() const override { return Reachability::Unknown; }
  void on_zeza_generation(std::uint64_t) override {}
  void shutdown() override {}

 private:
  std::string game_;
  std::chrono::milliseconds work_;
};

double percentile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0.0;
  const auto rank = static_cast<std::size_t>(q * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

DispatchJob gift_job(std::size_t n) {
  DispatchJob job;
  job.context.gift_id = 5655;
  job.context.nick = "viewer_" + std::to_string(n % 97);
  job.context.source = "gift";
  job.context.gift_name = "Rose";
  job.context.avatar = "https://p16-sign.tiktokcdn.com/avatar.webp";
  job.context.user_id = "7000000000000000001";
  job.context.diamonds = 1;
  boost::json::object params;
  params["mob"] = "zombie";
  params["quantite"] = 3;
  job.action = ActionRef{fmt::format("game{}", n % kGames), "spawn", std::move(params)};
  job.count = 1;
  job.dispatch_id = fmt::format("7412345678901234567{}#0", n);
  job.created_at = 1'700'000'000;
  return job;
}

void BM_SubmitDispatchLatency(benchmark::State& state) {
  const std::chrono::milliseconds work(state.range(0));
  const std::size_t total = kWarmUpJobs + kMeasuredJobs;
  std::vector<DispatchJob> jobs;
  jobs.reserve(total);
  for (std::size_t n = 0; n < total; ++n) jobs.push_back(gift_job(n));
  std::vector<double> latencies_us;
  latencies_us.reserve(kMeasuredJobs);
  std::atomic<std::size_t> reports{0};
  std::atomic<std::size_t> failed{0};
  std::string error;

  {
    async::Runtime runtime;  // as shipped: two threads for the application's tasks
    auto router = std::make_shared<GameRouter>();
    for (std::size_t g = 0; g < kGames; ++g) {
      const std::string game = fmt::format("game{}", g);
      router->register_game_transport(game, std::make_shared<WorkingBridge>(game, work), false);
    }
    Orchestrator orchestrator(runtime.executor(), router, [&](const DispatchReport& report) {
      reports.fetch_add(1, std::memory_order_relaxed);
      if (!report.ok) failed.fetch_add(1, std::memory_order_relaxed);
    });
    for (auto _ : state) {
      const SteadyClock::time_point start = SteadyClock::now() + 5ms;
      for (std::size_t n = 0; n < total; ++n) {
        std::this_thread::sleep_until(start + n * kJobSpacing);
        const SteadyClock::time_point before = SteadyClock::now();
        orchestrator.submit_dispatch(std::move(jobs[n]));
        const SteadyClock::time_point after = SteadyClock::now();
        if (n >= kWarmUpJobs) latencies_us.push_back(std::chrono::duration<double, std::micro>(after - before).count());
      }
      const SteadyClock::time_point limit = SteadyClock::now() + 30s;
      while (reports.load() < total && SteadyClock::now() < limit) std::this_thread::sleep_for(1ms);
      double sum = 0;
      for (double us : latencies_us) sum += us;
      state.SetIterationTime(latencies_us.empty() ? 0.0 : sum / static_cast<double>(latencies_us.size()) / 1e6);
    }
    if (reports.load() != total) error = fmt::format("{} reports for {} jobs", reports.load(), total);
    if (failed.load() != 0) error = fmt::format("{} jobs were not applied", failed.load());
    runtime.stop_and_join();
  }

  std::sort(latencies_us.begin(), latencies_us.end());
  state.counters["jobs"] = static_cast<double>(latencies_us.size());
  state.counters["p50_us"] = percentile(latencies_us, 0.50);
  state.counters["p99_us"] = percentile(latencies_us, 0.99);
  state.counters["max_us"] = latencies_us.empty() ? 0.0 : latencies_us.back();
  if (!error.empty()) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_SubmitDispatchLatency)
    ->ArgName("bridge_ms")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orchestrator_bench
}  // namespace trovalen::orchestrator
