// The shared-text table with the texts of a big live (100,000 viewers: ids, nicks, avatars and
// handles, 400,000 texts), as a store's load meets it:
// - BM_SharedTextTakeHeld: each text taken again while another store holds it (every load after
//   the first), in the order of another store's file, one by one;
// - BM_SharedTextTakeHeldInBatches: the same, a reader's batch at a time (SharedTextBatch);
// - BM_SharedTextTakeNew: each text taken for the first time (the first load), then let go.
// The time per text taken.
#include "base/shared_text.h"
#include "bench_mode.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shared_text_bench {
namespace {

using namespace trovalen;

std::vector<std::string> viewer_texts(int viewers) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(viewers) * 4);
  for (int i = 0; i < viewers; ++i) {
    texts.push_back(fmt::format("{}", 7'000'000'000'000'000'000ull + static_cast<std::uint64_t>(i)));
    texts.push_back(fmt::format("viewer_{}", i));
    texts.push_back(fmt::format("https://p16-sign-va.tiktokcdn.com/avatar/{}.jpeg", i));
    texts.push_back(fmt::format("fan_{}", i));
  }
  return texts;
}

int viewers_of(const benchmark::State& state) {
  const auto viewers = static_cast<int>(state.range(0));
  return bench::short_run() ? viewers / 100 : viewers;
}

// The texts held by a first store, and the same texts as another store's file lists them: in its
// own order, read one after the other from one block of text.
struct HeldTexts {
  std::vector<SharedText> held;
  std::string file;
  std::vector<std::string_view> texts;

  explicit HeldTexts(int viewers) {
    std::vector<std::string> first = viewer_texts(viewers);
    held = std::vector<SharedText>(first.begin(), first.end());
    std::shuffle(first.begin(), first.end(), std::mt19937(7));
    for (const std::string& text : first) file += text;
    for (std::size_t at = 0; const std::string& text : first) {
      texts.emplace_back(file.data() + at, text.size());
      at += text.size();
    }
  }
};

void BM_SharedTextTakeHeld(benchmark::State& state) {
  const HeldTexts fixture(viewers_of(state));
  std::vector<SharedText> taken;
  taken.reserve(fixture.texts.size());
  for (auto _ : state) {
    for (const std::string_view text : fixture.texts) taken.emplace_back(text);
    state.PauseTiming();
    taken.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fixture.texts.size()));
}
BENCHMARK(BM_SharedTextTakeHeld)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same texts taken 96 at a time, as a store's reader hands them over (32 entries of about
// three texts).
void BM_SharedTextTakeHeldInBatches(benchmark::State& state) {
  const HeldTexts fixture(viewers_of(state));
  const std::span<const std::string_view> texts(fixture.texts);
  std::vector<std::vector<SharedText>> taken;
  for (auto _ : state) {
    for (std::size_t at = 0; at < texts.size(); at += 96)
      taken.push_back(SharedText::take_all(texts.subspan(at, std::min<std::size_t>(96, texts.size() - at))));
    state.PauseTiming();
    taken.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_SharedTextTakeHeldInBatches)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SharedTextTakeNew(benchmark::State& state) {
  const std::vector<std::string> texts = viewer_texts(viewers_of(state));
  std::vector<SharedText> taken;
  taken.reserve(texts.size());
  for (auto _ : state) {
    for (const std::string& text : texts) taken.emplace_back(text);
    state.PauseTiming();
    taken.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_SharedTextTakeNew)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shared_text_bench
