// The pages of creations under a live: what one gift costs each open page of a creation of 300
// elements (cases linked to a scene's rules, gifts, grids) when 20 pages are open, each reading the
// store's shared list and the scenes' shared copy; and the scan of a page's JSON for its pictures.
#include "bench_mode.h"
#include "creations/creation_stream.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

namespace creation_stream_bench {
namespace {

using namespace trovalen;
using namespace trovalen::creations;

constexpr int kOpenPages = 20;

Element page_element(int i) {
  Element e;
  e.id = fmt::format("{:08x}", i);
  if (i % 10 == 0) {
    GridKind grid;
    grid.scene = "scene-1";
    grid.react = true;
    e.kind = ElementKind{grid};
  } else if (i % 3 == 0) {
    e.kind = ElementKind{GiftKind{static_cast<std::uint64_t>(5000 + i % 40), false, true}};
  } else {
    CaseKind box;
    box.react = true;
    box.gift_id = i % 2 ? std::optional<std::uint64_t>(6000 + i) : std::nullopt;
    box.link = CaseLink{"scene-1", fmt::format("rule-{}", i % 30)};
    box.text = "Une case qui dit quelque chose au public";
    e.kind = ElementKind{box};
  }
  return e;
}

presets::PresetsFile scenes() {
  presets::Preset scene;
  scene.id = "scene-1";
  for (int r = 0; r < 30; ++r) {
    presets::Rule rule;
    rule.id = fmt::format("rule-{}", r);
    rule.trigger = presets::GiftExact{static_cast<std::uint64_t>(5000 + r), std::nullopt};
    scene.rules.push_back(std::move(rule));
  }
  presets::PresetsFile file;
  file.presets.push_back(std::move(scene));
  return file;
}

auto creations(int count, int elements) {
  auto list = std::make_shared<CreationList>();
  for (int c = 0; c < count; ++c) {
    Creation creation;
    creation.key = fmt::format("{:08x}", 0x10000000 + c);
    for (int i = 0; i < elements; ++i) creation.elements.push_back(page_element(i));
    list->push_back(std::move(creation));
  }
  return std::shared_ptr<const CreationList>(std::move(list));
}

// Each open page looks its creation up in the shared list and lights its elements; one item is
// one page's share of a gift (items per second inverted: the time per page).
void BM_CreationHitsPerGift(benchmark::State& state) {
  const int elements = bench::short_run() ? 30 : 300;
  const auto list = creations(kOpenPages, elements);
  const auto rules = std::make_shared<const presets::PresetsFile>(scenes());
  ZezaEvent gift;
  gift.kind = ZezaEventKind::Gift{.gift_id = 5003, .gift_name = "Rose", .count = 1, .diamonds = 1};
  std::size_t targets = 0;
  for (auto _ : state) {
    for (int page = 0; page < kOpenPages; ++page) {
      const std::string key = fmt::format("{:08x}", 0x10000000 + page);
      const Creation* creation = nullptr;
      for (const Creation& c : *list) {
        if (c.key == key) creation = &c;
      }
      auto hits = creation_hits(*creation, gift, rules.get());
      targets += hits.size();
      benchmark::DoNotOptimize(creation_hit_json(hits, gift));
    }
  }
  benchmark::DoNotOptimize(targets);
  state.SetItemsProcessed(state.iterations() * kOpenPages);
}
BENCHMARK(BM_CreationHitsPerGift)->Unit(benchmark::kMicrosecond);

// The pictures a page of 300 elements names, from its JSON (once per change of the page).
void BM_CreationPictureScan(benchmark::State& state) {
  const auto list = creations(1, bench::short_run() ? 30 : 300);
  const std::string page = creation_stream_page_json(list->front());
  for (auto _ : state) benchmark::DoNotOptimize(picture_references(page));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_CreationPictureScan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace creation_stream_bench
