// The idle program's wake-ups: the whole back end started as the program starts it (stores,
// savers, refreshers, players, the overlay server), offline, then left alone; the context switches
// each of its threads made meanwhile, read from /proc, are its wake-ups. A timer that fires while
// nothing happens shows here as a thread that wakes every period. Two data folders: an empty one,
// and a streamer's (25 overlays, one of each kind, 100 scenes, 20 screens, 1,000 sounds, 10,000
// viewers in the viewer stores); with TROVALEN_BENCH_KEEP_FOLDERS set the folder is kept, to start
// the real program on it.
#include "app/state_builder.h"
#include "async/runtime.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/ui_events.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "commands/command_table.h"
#include "giftboards/boards.h"
#include "giftboards/feed.h"
#include "giftboards/giftboards_setup.h"
#include "live_records/rule_match.h"
#include "live_records/zeza_event.h"
#include "overlay_store/kinds.h"
#include "platform/secret_store.h"
#include "points/board.h"
#include "points/store.h"
#include "presets/records.h"
#include "presets/scene_store.h"
#include "stats/stats_store.h"
#include "stats/viewer_profiles.h"

#include <benchmark/benchmark.h>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

enum class Folder { kEmpty, kStreamer };

ZezaUser viewer(int i) {
  ZezaUser user;
  user.id = fmt::format("{}", 7'000'000'000'000'000'000ull + static_cast<std::uint64_t>(i));
  user.nick = fmt::format("viewer_{}", i);
  user.avatar = fmt::format("https://p16-sign-va.tiktokcdn.com/avatar/{}.jpeg", i);
  user.handle = fmt::format("fan_{}", i);
  return user;
}

// The five viewer stores of `folder` holding `viewers` viewers who each liked and sent a gift,
// saved whole, as an exit leaves them.
void write_viewer_stores(const fs::path& folder, const std::shared_ptr<SystemClock>& clock, int viewers) {
  auto points = points::open_points_store(folder / "points", clock, clock).store;
  auto taps = points::open_points_store(folder / "taps", clock, clock).store;
  auto stats = stats::StatsStore::load(folder, clock, clock).store;
  auto profiles = stats::ViewerProfiles::load(folder / "viewer-profiles.json", clock).profiles;
  auto gifts = giftboards::load_gift_boards(folder, clock, clock).state;
  points::begin_zeza(*points, "streamer");
  points::begin_zeza(*taps, "streamer");
  stats->begin_zeza_board("streamer");
  profiles->begin_zeza("streamer");
  const auto now_s = static_cast<std::int64_t>(clock->now_ms() / 1000);
  for (int i = 0; i < viewers; ++i) {
    ZezaEvent like;
    like.ts = now_s;
    like.user = viewer(i);
    like.kind = ZezaEventKind::Like{1, 0};
    points::award_points(*taps, points::Viewer{like.user->id, like.user->nick, like.user->avatar}, 1);
    stats->record_zeza_stats(like);
    profiles->record_presence(like);
    ZezaEvent gift;
    gift.ts = now_s;
    gift.user = viewer(i);
    ZezaEventKind::Gift rose;
    rose.gift_id = 5655;
    rose.gift_name = "Rose";
    rose.count = 1;
    rose.diamonds = static_cast<std::uint32_t>(1 + i % 30);
    gift.kind = rose;
    points::record_handle(*points, *gift.user->handle, gift.user->id);
    points::award_points(*points, points::Viewer{gift.user->id, gift.user->nick, gift.user->avatar}, rose.diamonds);
    stats->record_zeza_stats(gift);
    profiles->record_presence(gift);
    giftboards::count_zeza_gift(*gifts, gift);
  }
  (void)points::points_store_save(*points, true);
  (void)points::points_store_save(*taps, true);
  (void)stats->save_zeza_stats();
  (void)profiles->save_viewer_profiles(true);
  giftboards::flush_tallies(*gifts, true);
}

// `count` scenes of ten gift rules, each rule with two actions.
void write_scenes(const fs::path& folder, int count) {
  presets::PresetsFile file;
  for (int s = 0; s < count; ++s) {
    presets::Preset scene{.id = fmt::format("scene-{}", s), .name = fmt::format("Scène {}", s), .game = "minecraft"};
    for (int r = 0; r < 10; ++r) {
      presets::Rule rule;
      rule.id = fmt::format("rule-{}-{}", s, r);
      rule.name = rule.id;
      rule.trigger = presets::GiftExact{static_cast<std::uint64_t>(5000 + r), std::nullopt};
      for (int a = 0; a < 2; ++a)
        rule.actions.push_back(ActionRef{"minecraft", fmt::format("action-{}", a), boost::json::object{{"count", 1}}});
      scene.rules.push_back(std::move(rule));
    }
    file.presets.push_back(std::move(scene));
  }
  file.active = "scene-0";
  if (!presets::save_presets(folder / "presets.json", file)) std::abort();
}

// A short sound file: 50 ms of silence, 16-bit mono PCM at 8 kHz.
void write_wav(const fs::path& path) {
  const std::uint32_t data_bytes = 400 * 2;
  std::string bytes;
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto u16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xff));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  bytes += "RIFF";
  u32(36 + data_bytes);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  bytes += "data";
  u32(data_bytes);
  bytes.append(data_bytes, '\0');
  // A sound that did not reach the disk would come back from the import as a bad sound, hiding
  // the full or read-only scratch folder it really is.
  if (auto written = files::write_file(path, bytes, {.durability = files::Durability::cached}); !written) {
    std::fprintf(stderr, "%s : écriture impossible (%s)\n", path.c_str(), written.error().detail.c_str());
    std::abort();
  }
}

// What the pages would have made, through their commands (the state builder's record holds the
// table): an overlay of each kind, the screens, the sounds imported.
void add_through_commands(const AppState& app, async::Runtime& runtime, UiEvents& ui, const fs::path& scratch) {
  auto ctx = std::make_shared<commands::CommandContext>();
  ctx->ui = &ui;
  ctx->executor = runtime.executor();
  ctx->blocking = runtime.blocking_pool();
  const auto call = [&](std::string_view name, boost::json::object args) {
    auto answer = runtime.run_blocking(app.commands.call(ctx, name, std::move(args)));
    if (!answer) {
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), answer.error().c_str());
      std::abort();
    }
  };
  for (std::string_view kind : overlay_store::EnumNames<overlay_store::OverlayKind>::names)
    call("overlays_create", {{"kind", kind}});
  // The store starts with one screen: 19 more make the 20 it holds at most.
  for (int s = 1; s < 20; ++s) call("screens_create", {{"name", fmt::format("Écran {}", s)}});
  fs::create_directories(scratch);
  const int sounds = bench::short_run() ? 20 : 1000;  // each import rewrites the library's names
  for (int s = 0; s < sounds; ++s) {
    const fs::path wav = scratch / fmt::format("son-{}.wav", s);
    write_wav(wav);
    call("sounds_import", {{"path", wav.string()}});
  }
}

// The program's back end idle for 30 s (1 s in a short run) after its start-up has settled; the
// counters: wake-ups a minute, in all and per thread name (threads of one name summed).
void BM_IdleBackEndWakeUps(benchmark::State& state) {
  const auto idle = bench::short_run() ? std::chrono::seconds(1) : std::chrono::seconds(30);
  const auto folder = static_cast<Folder>(state.range(0));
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
    if (folder == Folder::kStreamer) {
      fs::create_directories(*env.app_data_dir);
      write_viewer_stores(*env.app_data_dir, clock, bench::short_run() ? 100 : 10'000);
      write_scenes(*env.app_data_dir, 100);
    }
    async::CancellationToken token;
    auto started = setup_state(env, token);
    if (!started) {
      state.SkipWithError(started.error().c_str());
      return;
    }
    if (folder == Folder::kStreamer) add_through_commands(**started, runtime, ui, dir.path / "chosen");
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
BENCHMARK(BM_IdleBackEndWakeUps)
    ->ArgName("streamer_folder")
    ->Arg(static_cast<int>(Folder::kEmpty))
    ->Arg(static_cast<int>(Folder::kStreamer))
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace idle_bench
