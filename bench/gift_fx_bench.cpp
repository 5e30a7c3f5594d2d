// The gift animations' costly steps:
// - BM_GiftFxVerifyAndStore: a downloaded archive of about 30 MiB (its 30 MiB video stored, the
//   usual case for an animation) verified in memory, then its video and record written and
//   flushed, with the process's peak memory (target: under 1 s; the peak holds the archive, the
//   video and the bytes written);
// - BM_GiftFxList: the settings page's list over 1,000 animated gifts, 200 of them installed,
//   their effects freshly known (target: under 50 ms);
// - BM_GiftFxLiveStep: one live gift through the animations' live step, with 5,000 gifts switched
//   off and 50 screens of 50 items each looked at, queued (p99 target: under 20 µs);
// - BM_GiftFxPlayTo128Streams: one play handed to 128 open animation pages, each taking it and
//   writing its message (p99 target: under 10 ms).
#include "bench_folder.h"
#include "bench_mode.h"
#include "gift_fx/archive.h"
#include "gift_fx/effect_cache.h"
#include "gift_fx/gift_list.h"
#include "gift_fx/live_step.h"
#include "gift_fx/playback.h"
#include "live_records/zeza_event.h"
#include "startup/live_consumers.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>

namespace gift_fx_bench {
namespace {

using namespace trovalen;
using namespace trovalen::gift_fx;

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// A zip archive of stored entries.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string zip;
  std::string directory;
  for (const auto& [name, data] : entries) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto offset = static_cast<std::uint32_t>(zip.size());
    put32(zip, 0x04034b50);
    for (std::uint32_t v : {20u, 0u, 0u, 0u, 0u}) put16(zip, v);
    put32(zip, crc);
    put32(zip, static_cast<std::uint32_t>(data.size()));
    put32(zip, static_cast<std::uint32_t>(data.size()));
    put16(zip, static_cast<std::uint32_t>(name.size()));
    put16(zip, 0);
    zip += name;
    zip += data;
    put32(directory, 0x02014b50);
    for (std::uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u}) put16(directory, v);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(data.size()));
    put32(directory, static_cast<std::uint32_t>(data.size()));
    put16(directory, static_cast<std::uint32_t>(name.size()));
    for (std::uint32_t v : {0u, 0u, 0u, 0u}) put16(directory, v);
    put32(directory, 0);
    put32(directory, offset);
    directory += name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<std::uint32_t>(entries.size()));
  put16(zip, static_cast<std::uint32_t>(entries.size()));
  put32(zip, static_cast<std::uint32_t>(directory.size()));
  put32(zip, directory_offset);
  put16(zip, 0);
  return zip;
}

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

const std::string kConfig =
    R"({"portrait":{"videoW":1080,"videoH":960,"rgbFrame":[0,0,540,960],"aFrame":[540,0,540,960],"f":120}})";

void BM_GiftFxVerifyAndStore(benchmark::State& state) {
  const std::size_t video_bytes = bench::short_run() ? 1024 * 1024 : 30 * 1024 * 1024;
  std::string video(video_bytes, '\0');
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= video.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(video.data() + i, &word, 8);
  }
  std::memcpy(video.data() + 4, "ftyp", 4);
  const std::string archive = stored_zip({{"config.json", kConfig}, {"output.mp4", video}});
  const std::string md5 = md5_hex(archive);
  video.clear();
  video.shrink_to_fit();
  bench::DataFolder folder;
  for (auto _ : state) {
    auto verified = verify_effect_archive(archive, md5);
    if (!verified) state.SkipWithError(verified.error().c_str());
    auto stored = store_verified_effect(folder.path / "gift-fx", 7, verified->config, verified->video, md5);
    if (!stored) state.SkipWithError(stored.error().c_str());
  }
  state.counters["archive_MiB"] = static_cast<double>(archive.size()) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = static_cast<double>(max_rss_kib()) / 1024.0;
}
BENCHMARK(BM_GiftFxVerifyAndStore)->Unit(benchmark::kMillisecond);

// Knows every effect it is asked for, with an archive.
class EverySource final : public EffectSource {
 public:
  boost::asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> fetch_effects(
      std::vector<std::uint64_t> ids) const override {
    std::vector<EffectAsset> out;
    for (auto id : ids) out.push_back({.id = id, .md5 = std::nullopt, .url = "u", .size = 1});
    co_return out;
  }
};

void BM_GiftFxList(benchmark::State& state) {
  bench::DataFolder folder;
  const auto fx_dir = folder.path / "gift-fx";
  std::filesystem::create_directories(fx_dir);
  auto cache = std::make_shared<EffectCache>(folder.path / "effects.json", std::make_shared<EverySource>(),
                                             boost::asio::any_io_executor{});
  std::vector<FxGift> gifts;
  std::vector<std::uint64_t> ids;
  for (std::uint64_t i = 1; i <= 1000; ++i) {
    gifts.push_back({.name = fmt::format("Cadeau {}", i % 700),
                     .id = i,
                     .image = std::nullopt,
                     .effect_id = 10'000 + i,
                     .diamonds = static_cast<std::uint32_t>(i % 97),
                     .audio = false});
    ids.push_back(10'000 + i);
    if (i % 5 == 0) {
      std::ofstream(fx_dir / fmt::format("{}.mp4", 10'000 + i)) << "video";
      std::ofstream(fx_dir / fmt::format("{}.json", 10'000 + i))
          << R"({"video_w":1080,"video_h":960,"w":540,"h":960,"rgb":[0,0,540,960],"alpha":[540,0,540,960],)"
             R"("frames":1,"has_audio":true,"video_bytes":5})";
    }
  }
  boost::asio::io_context io;
  boost::asio::co_spawn(io, cache->refresh(ids), boost::asio::detached);
  io.run();
  FxSettings settings;
  for (std::uint64_t i = 1; i <= 1000; i += 3) settings.disabled.push_back(i);
  for (auto _ : state) {
    auto list = build_gift_fx_list(gifts, *cache, fx_dir, settings, std::nullopt);
    benchmark::DoNotOptimize(list);
    state.counters["lines"] = static_cast<double>(list.gifts.size());
  }
}
BENCHMARK(BM_GiftFxList)->Unit(benchmark::kMillisecond);

// The 99th percentile of `samples`, in microseconds.
double p99_us(std::vector<std::chrono::nanoseconds>& samples) {
  if (samples.empty()) return 0;
  const std::size_t at = std::min(samples.size() - 1, samples.size() * 99 / 100);
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
  return std::chrono::duration<double, std::micro>(samples[at]).count();
}

// A player over an empty effect folder and no source: the live step and the plays as the
// application builds them.
struct PlayerParts {
  bench::DataFolder folder;
  std::shared_ptr<FxSettingsStore> settings;
  std::shared_ptr<EffectCache> cache;
  std::shared_ptr<EffectInstaller> installer;
  std::shared_ptr<GiftFxPlayer> player;

  explicit PlayerParts(std::function<bool(std::uint64_t)> screen_plays_gift = {}) {
    FxSettings initial;
    for (std::uint64_t id = 1'000'000; initial.disabled.size() < 5'000; id += 7) initial.disabled.push_back(id);
    settings =
        std::make_shared<FxSettingsStore>(folder.path / "gift-fx.json", initial, [](std::string_view) { return true; });
    cache = std::make_shared<EffectCache>(folder.path / "effects.json", std::make_shared<EverySource>(),
                                          boost::asio::any_io_executor{});
    installer = std::make_shared<EffectInstaller>(folder.path / "gift-fx", cache,
                                                  std::make_shared<UnavailableEffectDownloader>(),
                                                  boost::asio::any_io_executor{}, EffectInstaller::NotifyDownloaded{});
    player = std::make_shared<GiftFxPlayer>(
        GiftFxPlayer::Parts{.fx_dir = folder.path / "gift-fx",
                            .settings = settings,
                            .cache = cache,
                            .installer = installer,
                            .find_gift = [](std::uint64_t id) -> std::optional<FxGift> {
                              return FxGift{.name = "Lion", .id = id, .effect_id = 7, .diamonds = 29'999};
                            },
                            .screen_plays_gift = std::move(screen_plays_gift)});
  }
  ~PlayerParts() { player->queue()->close(); }
};

void BM_GiftFxLiveStep(benchmark::State& state) {
  // 50 screens of 50 items, none playing the gift: every item is looked at.
  std::vector<std::vector<std::uint64_t>> screens(50, std::vector<std::uint64_t>(50));
  std::uint64_t next = 2'000'000;
  for (auto& items : screens)
    for (auto& id : items) id = next++;
  PlayerParts parts([&screens](std::uint64_t gift) {
    for (const auto& items : screens)
      for (const std::uint64_t id : items)
        if (id == gift) return true;
    return false;
  });
  auto live = std::make_shared<LiveConsumers>();
  gift_fx::add_gift_animation_step(*live, parts.player, std::make_shared<SystemClock>());
  ZezaEvent event;
  event.user = ZezaUser{.id = "42", .nick = "Léa"};
  event.kind = ZezaEventKind::Gift{.gift_id = 5655, .gift_name = "Lion", .count = 1, .diamonds = 29'999};
  const auto consumers = live->list();
  std::vector<std::chrono::nanoseconds> samples;
  std::size_t sent = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& entry : *consumers) entry.consumer->on_live_event(event);
    samples.push_back(std::chrono::steady_clock::now() - start);
    // The queue keeps its own limit; emptied now and then so that each gift is taken, not dropped.
    if (++sent % 400 == 0) {
      state.PauseTiming();
      (void)parts.player->queue()->clear();
      state.ResumeTiming();
    }
  }
  state.counters["p99_us"] = p99_us(samples);
}
BENCHMARK(BM_GiftFxLiveStep)->Unit(benchmark::kMicrosecond);

void BM_GiftFxPlayTo128Streams(benchmark::State& state) {
  PlayerParts parts;
  std::vector<async::Broadcast<std::shared_ptr<const FxPlay>>::Receiver> pages;
  for (int i = 0; i < 128; ++i) pages.push_back(parts.player->plays().subscribe());
  const FxRequest request{.gift = {.name = "Lion", .id = 5655, .effect_id = 7, .diamonds = 29'999},
                          .user = "Léa",
                          .coins = 29'999,
                          .count = 1};
  std::vector<std::chrono::nanoseconds> samples;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    parts.player->send_play(parts.player->build_fx_play(request, false));
    for (auto& page : pages) {
      auto received = page.try_receive();
      if (received && received->item) bytes += boost::json::serialize(fx_play_json(**received->item)).size();
    }
    samples.push_back(std::chrono::steady_clock::now() - start);
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["p99_us"] = p99_us(samples);
}
BENCHMARK(BM_GiftFxPlayTo128Streams)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gift_fx_bench
