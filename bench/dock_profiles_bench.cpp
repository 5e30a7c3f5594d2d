// The dock profiles at their limit: a save into a file of 30 profiles (normalisation, the pretty
// text and the atomic write of "dock-profiles.json"), and the same save reaching 128 open dock
// streams, each of which writes its page's new "profile" event.
#include "bench_folder.h"
#include "dock_profiles/store.h"
#include "overlay/streams.h"
#include "overlay_dock/dock_routes.h"
#include "platform/random.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include <memory>
#include <vector>

namespace dock_profiles_bench {
namespace {

using namespace trovalen;
using namespace trovalen::dock_profiles;
namespace asio = boost::asio;

std::expected<void, platform::RandomError> system_random(std::span<std::byte> out) {
  return platform::fill_random_bytes(out);
}

// A store of 30 profiles, the first applied, in `folder`.
std::shared_ptr<DockProfileStore> full_store(const bench::DataFolder& folder) {
  auto store = load_dock_profiles(folder.path).store;
  for (int i = 0; i < 30; ++i) {
    DockProfile profile;
    profile.name = fmt::format("Profil n°{} du dock", i);
    profile.design = i % 2 ? "focus" : "studio";
    if (!save_profile(*store, profile, system_random)) std::abort();
  }
  if (!apply_profile(*store, store->snapshot().profiles[0].id)) std::abort();
  return store;
}

// A save of one profile among 30: what "Enregistrer le profil" costs.
void BM_DockProfileSaveAmong30(benchmark::State& state) {
  bench::DataFolder folder;
  auto store = full_store(folder);
  DockProfile profile = store->snapshot().profiles[7];
  int n = 0;
  for (auto _ : state) {
    profile.name = fmt::format("Renommé {}", ++n);
    auto saved = save_profile(*store, profile, system_random);
    benchmark::DoNotOptimize(saved);
  }
}
BENCHMARK(BM_DockProfileSaveAmong30)->Unit(benchmark::kMillisecond);

// The save, then each of 128 open streams (each pinned to no profile, half of them the floating
// dock's) writing its new "profile" event.
void BM_DockProfileReaches128Streams(benchmark::State& state) {
  bench::DataFolder folder;
  auto store = full_store(folder);
  asio::io_context io;
  async::CancellationToken token;
  async::ChangeSignal resend;
  std::vector<std::shared_ptr<overlay::EventQueue>> queues;
  for (int i = 0; i < 128; ++i) {
    auto queue = std::make_shared<overlay::EventQueue>(8);
    queues.push_back(queue);
    asio::co_spawn(io,
                   overlay_dock::dock_profile_task(store, {std::nullopt, i % 2 == 1}, store->subscribe_revisions(),
                                                   resend.subscribe(), queue, token),
                   asio::detached);
  }
  io.poll();
  DockProfile profile = store->snapshot().profiles[0];
  int n = 0;
  for (auto _ : state) {
    profile.look.accent = fmt::format("#{:06x}", ++n & 0xffffff);
    if (!save_profile(*store, profile, system_random)) std::abort();
    std::vector<bool> reached(queues.size(), false);
    std::size_t count = 0;
    while (count < queues.size()) {
      io.poll();
      io.restart();
      for (std::size_t i = 0; i < queues.size(); ++i) {
        if (reached[i] || !queues[i]->try_next()) continue;
        reached[i] = true;
        ++count;
      }
    }
  }
  token.cancel();
  io.poll();
}
BENCHMARK(BM_DockProfileReaches128Streams)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dock_profiles_bench
