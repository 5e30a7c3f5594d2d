// Sharing at its limits: a cached picture handed to 32 overlay pages at once (shared bytes, no
// copy; the figure is one round of 32 hits with the threads' meeting), a shared creation of 300 elements served from
// the cache to a page, the document and picture queue of a shared page of 1 MB, and the packing of a creation's 30
// pictures of 2 MiB into a publication's document.
#include "bench_folder.h"
#include "bench_mode.h"
#include "creations/editing.h"
#include "creations/images.h"
#include "creations/load.h"
#include "sharing/library.h"
#include "sharing/share_copy.h"
#include "sharing/shared_pages.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace sharing_bench {
namespace {

using namespace trovalen;

// 32 pages ask the cache for one library picture at the same moment: 32 threads, started once,
// each take the picture once per iteration (the shared bytes, no copy).
void BM_ImageCacheHitAcross32Pages(benchmark::State& state) {
  constexpr int kPages = 32;
  sharing::ImageCache cache;
  cache.store("bib/b-0123456789ab.png", {std::make_shared<const std::string>(std::size_t{4} << 20, 'x'), "image/png"});
  std::barrier sync(kPages + 1);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> seen{0};
  std::vector<std::thread> pages;
  for (int i = 0; i < kPages; ++i) {
    pages.emplace_back([&] {
      for (;;) {
        sync.arrive_and_wait();  // the iteration starts
        if (stop) return;
        auto hit = cache.find("bib/b-0123456789ab.png");
        seen += hit ? hit->bytes->size() : 0;
        sync.arrive_and_wait();  // every page has its picture
      }
    });
  }
  for (auto _ : state) {
    sync.arrive_and_wait();
    sync.arrive_and_wait();
  }
  stop = true;
  sync.arrive_and_wait();
  for (auto& page : pages) page.join();
  if (seen != static_cast<std::size_t>(state.iterations()) * kPages * (std::size_t{4} << 20)) {
    state.SkipWithError("a page missed the picture");
  }
}
BENCHMARK(BM_ImageCacheHitAcross32Pages)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One lookup, the cost per page without the threads.
void BM_ImageCacheHit(benchmark::State& state) {
  sharing::ImageCache cache;
  cache.store("bib/b-0123456789ab.png", {std::make_shared<const std::string>(std::size_t{4} << 20, 'x'), "image/png"});
  for (auto _ : state) benchmark::DoNotOptimize(cache.find("bib/b-0123456789ab.png"));
}
BENCHMARK(BM_ImageCacheHit);

// A shared creation of the largest size: images, texts and grids, 300 elements in all.
creations::Creation large_shared_creation(std::size_t text_bytes) {
  creations::Creation creation{.key = "0a1b2c3d", .name = "Partagé", .format = creations::PageFormat::paysage};
  for (std::size_t i = 0; i < creations::kMaxElements; ++i) {
    creations::Element element{.id = fmt::format("{:08x}", 0x0e000000 + i)};
    if (i % 3 == 0) {
      element.kind = {creations::ImageKind{.file = fmt::format("f-{:016x}.png", i)}};
    } else if (i % 3 == 1) {
      element.kind = {creations::TextKind{.text = std::string(text_bytes, 't')}};
    } else {
      element.kind = {creations::GridKind{.scene = "scene-a"}};
    }
    creation.elements.push_back(std::move(element));
  }
  return creation;
}

// A page of a shared creation asks for it while the cached copy is fresh: no request, a copy.
void BM_FetchSharedCreationFresh300Elements(benchmark::State& state) {
  sharing::SharedFetchDeps deps{.shared = std::make_shared<sharing::SharedCreations>()};
  deps.shared->put("0a1b2c3d", {.creation = large_shared_creation(64), .stored = std::chrono::steady_clock::now()});
  boost::asio::io_context io;
  for (auto _ : state) {
    std::size_t elements = 0;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
          auto fetched =
              co_await sharing::fetch_shared_creation(deps, "0a1b2c3d", sharing::kSharedCreationMaxAge, false);
          elements = fetched.creation ? fetched.creation->elements.size() : 0;
        },
        boost::asio::detached);
    io.run();
    io.restart();
    if (elements != creations::kMaxElements) return state.SkipWithError("the cached creation was not served");
    benchmark::DoNotOptimize(elements);
  }
}
BENCHMARK(BM_FetchSharedCreationFresh300Elements)->Unit(benchmark::kMicrosecond);

// The document of a shared page of about 1 MB (its grids' rows included) and the pictures it
// queues, as its stream makes them for each new version.
void BM_SharedPageDocumentAndPictureQueueOf1MB(benchmark::State& state) {
  const creations::Creation creation = large_shared_creation(10'000);
  presets::PresetsFile scenes;
  presets::Preset scene;
  scene.id = "scene-a";
  for (int i = 0; i < 50; ++i) {
    presets::Rule rule;
    rule.id = fmt::format("rule-{}", i);
    rule.enabled = true;
    rule.trigger = presets::GiftExact{static_cast<std::uint64_t>(5000 + i), std::nullopt};
    scene.rules.push_back(std::move(rule));
  }
  scenes.presets.push_back(std::move(scene));
  scenes.active = "scene-a";
  std::size_t bytes = 0;
  for (auto _ : state) {
    creations::Creation prepared = sharing::prepare_shared_creation(creation, "scene-a");
    const std::string page = creations::creation_stream_page_json(prepared, &scenes, {});
    const std::vector<std::string> queued = creations::picture_references(page);
    bytes = page.size();
    benchmark::DoNotOptimize(queued.size());
  }
  state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SharedPageDocumentAndPictureQueueOf1MB)->Unit(benchmark::kMillisecond);

// The `images` object of a creation holding 30 pictures of 2 MiB (short runs: 3).
void BM_PackThirtyPicturesOfTwoMebibytes(benchmark::State& state) {
  bench::DataFolder folder;
  auto store = creations::load_creations(folder.path, [] { return std::string("0000000a"); }).store;
  std::uint32_t next = 0x10000000;
  creations::EditContext edit{.store = store, .clock = std::make_shared<SystemClock>(), .new_id = [&] {
                                return fmt::format("{:08x}", next++);
                              }};
  auto made = creations::create_creation(edit, "Page", creations::PageFormat::paysage);
  if (!made) return state.SkipWithError(made.error().c_str());
  const int count = bench::short_run() ? 3 : 30;
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x01\0", 24);
  png.resize(sharing::kMaxSharedImageBytes, 'p');
  for (int i = 0; i < count; ++i) {
    png[30] = static_cast<char>(i);
    auto name = creations::add_creation_image_bytes(*store, made->key, png, "png");
    if (!name) return state.SkipWithError(name.error().c_str());
    made->elements.push_back({.id = fmt::format("e{:07x}", i), .kind = {creations::ImageKind{.file = *name}}});
  }
  auto saved = creations::save_creation(edit, *made);
  if (!saved) return state.SkipWithError(saved.error().c_str());
  for (auto _ : state) {
    auto images = sharing::pack_share_images(*store, saved->key, saved->elements, {});
    if (!images) return state.SkipWithError(images.error().c_str());
    benchmark::DoNotOptimize(images->size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(count) *
                          static_cast<std::int64_t>(sharing::kMaxSharedImageBytes));
}
BENCHMARK(BM_PackThirtyPicturesOfTwoMebibytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sharing_bench
