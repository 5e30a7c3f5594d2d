// Sharing at its limits: a cached picture handed to 32 overlay pages at once (shared bytes, no
// copy), and the packing of a creation's 30 pictures of 2 MiB into a publication's document.
#include "bench_folder.h"
#include "bench_mode.h"
#include "creations/editing.h"
#include "creations/images.h"
#include "creations/load.h"
#include "sharing/library.h"
#include "sharing/share_copy.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <thread>
#include <vector>

namespace sharing_bench {
namespace {

using namespace trovalen;

// 32 pages ask the cache for one library picture at the same moment.
void BM_ImageCacheHitAcross32Pages(benchmark::State& state) {
  sharing::ImageCache cache;
  cache.store("bib/b-0123456789ab.png", {std::make_shared<const std::string>(std::size_t{4} << 20, 'x'), "image/png"});
  for (auto _ : state) {
    std::atomic<std::size_t> seen{0};
    std::vector<std::thread> pages;
    for (int i = 0; i < 32; ++i) {
      pages.emplace_back([&] {
        auto hit = cache.find("bib/b-0123456789ab.png");
        seen += hit ? hit->bytes->size() : 0;
      });
    }
    for (auto& page : pages) page.join();
    benchmark::DoNotOptimize(seen.load());
  }
}
BENCHMARK(BM_ImageCacheHitAcross32Pages)->Unit(benchmark::kMicrosecond);

// One lookup, the cost per page without the threads.
void BM_ImageCacheHit(benchmark::State& state) {
  sharing::ImageCache cache;
  cache.store("bib/b-0123456789ab.png", {std::make_shared<const std::string>(std::size_t{4} << 20, 'x'), "image/png"});
  for (auto _ : state) benchmark::DoNotOptimize(cache.find("bib/b-0123456789ab.png"));
}
BENCHMARK(BM_ImageCacheHit);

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
