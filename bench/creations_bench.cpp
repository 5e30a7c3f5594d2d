// The creations at their limits: saving 100 creations of 300 elements each (18 MB of compact
// JSON, the `creations_changed` payload; 36 MB as creations.json's indented text: encoding, the
// atomic write and the payload), taking the list while such saves run, the lookup of a creation's
// picture by 50 callers at once, and the preparation and conversion of a background-removal mask.
#include "bench_folder.h"
#include "bench_mode.h"
#include "creations/cutout.h"
#include "creations/images.h"
#include "creations/load.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <thread>

namespace creations_bench {
namespace {

using namespace trovalen;
using namespace trovalen::creations;

// A page's elements: a case with the busiest look (a gradient, a frame, a picture, a link to a
// rule, a library look) in every third, a text and a picture in the others.
Element busy_element(int i) {
  Element e;
  e.id = fmt::format("{:08x}", i);
  e.name = fmt::format("Élément n°{}", i);
  e.x = i % 1800;
  e.y = i % 1000;
  e.w = 300;
  e.h = 300;
  e.group = i % 2 ? fmt::format("{:08x}", i / 2) : std::string();
  if (i % 3 == 1) {
    e.kind = ElementKind{TextKind{"Merci pour le cadeau, tu es au tableau des meilleurs du live !"}};
    return e;
  }
  if (i % 3 == 2) {
    e.kind = ElementKind{ImageKind{"f-0123456789abcdef.png", Fit::ajuster}};
    return e;
  }
  CaseKind box;
  box.look = CaseLook{ShapeLook{CaseShape::arrondi}};
  box.gift_id = 5655;
  box.text = "Une case qui dit quelque chose au public, avec un peu de texte";
  box.frame = CaseFrame{static_cast<std::uint8_t>(i % 74)};
  box.background = Background{GradientBackground{{"#111111", "#222222", "#333333"}, 135, {0, 50, 100}, false}};
  box.picture = "f-0123456789abcdef.png";
  box.link = CaseLink{"scene-1", fmt::format("rule-{}", i)};
  box.lib = LibLook{"or-noir", "#abcdef", 120, 80};
  e.kind = ElementKind{box};
  return e;
}

CreationList big_list(int creations, int elements) {
  CreationList list;
  for (int c = 0; c < creations; ++c) {
    Creation creation;
    creation.key = fmt::format("{:08x}", 0x10000000 + c);
    creation.name = fmt::format("Création {}", c);
    for (int i = 0; i < elements; ++i) creation.elements.push_back(busy_element(i));
    list.push_back(std::move(creation));
  }
  return list;
}

struct Sizes {
  int creations;
  int elements;
};
Sizes sizes() { return bench::short_run() ? Sizes{5, 30} : Sizes{100, 300}; }

std::shared_ptr<CreationsStore> store_over(const bench::DataFolder& folder, CreationList list) {
  auto store = load_creations(folder.path, [] { return std::string("00000001"); }).store;
  (void)store->edit([&](CreationList& current) -> std::expected<int, std::string> {
    current = std::move(list);
    return 0;
  });
  return store;
}

// One save of the whole list: the file's text, its atomic write, and the event payload's text as
// the shell receives it, laid out beside the file's write and flush as the program does.
void BM_CreationsSave(benchmark::State& state) {
  bench::DataFolder folder;
  const Sizes s = sizes();
  auto store = store_over(folder, big_list(s.creations, s.elements));
  std::size_t payload = 0;
  // As the program's start-up sets it.
  store->set_change_text([](const CreationList& list) { return write_creations_compact(list); },
                         [&](std::string text) { payload = text.size(); });
  for (auto _ : state) {
    auto saved = store->edit([](CreationList& list) -> std::expected<int, std::string> {
      list[0].updated_ms += 1;
      return 0;
    });
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(store->file()));
  state.counters["event_bytes"] = static_cast<double>(payload);
}
BENCHMARK(BM_CreationsSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// Taking the list while another thread saves it over and over: the list lock alone.
void BM_CreationsListWhileSaving(benchmark::State& state) {
  static std::shared_ptr<CreationsStore> store;
  static std::unique_ptr<bench::DataFolder> folder;
  static std::atomic<bool> stop{false};
  static std::thread saver;
  if (state.thread_index() == 0) {
    folder = std::make_unique<bench::DataFolder>();
    const Sizes s = sizes();
    store = store_over(*folder, big_list(s.creations, s.elements / 10));
    stop = false;
    saver = std::thread([] {
      while (!stop) {
        (void)store->edit([](CreationList& list) -> std::expected<int, std::string> {
          list[0].updated_ms += 1;
          return 0;
        });
      }
    });
  }
  for (auto _ : state) benchmark::DoNotOptimize(store->snapshot());
  if (state.thread_index() == 0) {
    stop = true;
    saver.join();
    store.reset();
    folder.reset();
  }
}
BENCHMARK(BM_CreationsListWhileSaving)->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(4);

// A page's picture looked up by 50 callers at once (the overlay server's handlers): a copy of one
// creation of 300 elements and the names its elements count.
void BM_ReadCreationImage(benchmark::State& state) {
  static std::shared_ptr<CreationsStore> store;
  static std::unique_ptr<bench::DataFolder> folder;
  if (state.thread_index() == 0) {
    folder = std::make_unique<bench::DataFolder>();
    const Sizes s = sizes();
    store = store_over(*folder, big_list(s.creations, s.elements));
  }
  for (auto _ : state) {
    auto image = read_creation_image(*store, "10000003", "f-0123456789abcdef.png");
    benchmark::DoNotOptimize(image);
  }
  if (state.thread_index() == 0) {
    store.reset();
    folder.reset();
  }
}
BENCHMARK(BM_ReadCreationImage)->Unit(benchmark::kMicrosecond)->Threads(50)->UseRealTime();

// The network's input from a prepared picture, and the mask from its scores.
void BM_CutoutPrepare(benchmark::State& state) {
  std::string picture(kPreparedPictureBytes, '\0');
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 31);
  for (auto _ : state) {
    std::vector<float> input(kPreparedPictureBytes);
    prepare_cutout_input(picture, input);
    benchmark::DoNotOptimize(input.data());
  }
}
BENCHMARK(BM_CutoutPrepare)->Unit(benchmark::kMillisecond);

void BM_CutoutConvert(benchmark::State& state) {
  std::vector<float> scores(kCutoutPixels);
  // Raw scores (the logistic branch, the costlier one).
  for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = static_cast<float>(i % 400) / 20.0f - 10.0f;
  for (auto _ : state) benchmark::DoNotOptimize(mask_from_scores(scores));
}
BENCHMARK(BM_CutoutConvert)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace creations_bench
