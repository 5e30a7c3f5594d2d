// The idle program's wake-ups: the whole back end started on an empty data folder as the program
// starts it (stores, savers, refreshers, players, the overlay server), offline, then left alone;
// the context switches each of its threads made meanwhile, read from /proc, are its wake-ups. A
// timer that fires while nothing happens shows here as a thread that wakes every period.
#include "app/state_builder.h"
#include "async/runtime.h"
#include "base/clock.h"
#include "base/ui_events.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "platform/secret_store.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace idle_bench {
namespace {

using namespace trovalen;
namespace fs = std::filesystem;

struct ThreadCounts {
  std::string name;
  std::uint64_t switches = 0;  // voluntary and involuntary context switches, since it started
};

// Every thread of this process by its id, with its name and its context switches so far.
std::map<std::string, ThreadCounts> read_threads() {
  std::map<std::string, ThreadCounts> out;
  std::error_code error;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
    ThreadCounts counts;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("Name:")) counts.name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
        counts.switches += std::stoull(line.substr(line.find(':') + 1));
      }
    }
    out.emplace(task.path().filename().string(), std::move(counts));
  }
  return out;
}

// The program's back end idle for 30 s (1 s in a short run) after its start-up has settled; the
// counters: wake-ups a minute, in all and per thread name (threads of one name summed).
void BM_IdleBackEndWakeUps(benchmark::State& state) {
  const auto idle = bench::short_run() ? std::chrono::seconds(1) : std::chrono::seconds(30);
  for (auto _ : state) {
    bench::DataFolder dir;
    NoUiEvents ui;
    async::Runtime runtime;
    SetupEnv env;
    env.app_data_dir = dir.path / "AppData" / "com.trovalen.zeza";
    env.local_data_dir = dir.path / "Local";
    env.documents_dir = dir.path / "Documents";
    env.secrets = std::make_shared<platform::FileSecretStore>(dir.path / "credentials");
    auto clock = std::make_shared<SystemClock>();
    env.clock = clock;
    env.day_clock = clock;
    env.runtime = &runtime;
    env.ui = &ui;
    env.overlay_port = 0;
    async::CancellationToken token;
    auto started = setup_state(env, token);
    if (!started) {
      state.SkipWithError(started.error().c_str());
      return;
    }
    // The start-up's own work (first saves, the backup's first look) settles first.
    std::this_thread::sleep_for(bench::short_run() ? std::chrono::milliseconds(200) : std::chrono::seconds(25));
    const auto before = read_threads();
    std::this_thread::sleep_for(idle);
    const auto after = read_threads();
    std::map<std::string, double> by_name;
    double total = 0;
    for (const auto& [id, now] : after) {
      if (now.name.empty()) continue;
      const auto was = before.find(id);
      const std::uint64_t since = was == before.end() ? now.switches : now.switches - was->second.switches;
      const double per_minute = static_cast<double>(since) * 60.0 / static_cast<double>(idle.count());
      by_name[now.name] += per_minute;
      total += per_minute;
    }
    state.counters["wakeups_per_min"] = total;
    for (const auto& [name, per_minute] : by_name) {
      if (per_minute > 0) state.counters[fmt::format("t_{}", name)] = per_minute;
    }
    token.cancel();
    runtime.stop_and_join();
  }
}
BENCHMARK(BM_IdleBackEndWakeUps)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace idle_bench
