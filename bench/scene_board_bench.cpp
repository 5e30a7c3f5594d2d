// The scene boards at their limits: the board view of a scene of 300 rules of 5 actions each (the
// editor's and the pages' view, built on every change), the start-up pruning over 500 boards
// with their picture folders, and the export and import of a scene carrying a creation of 1,000
// elements.
#include "base/clock.h"
#include "bench_folder.h"
#include "board_view/view.h"
#include "creations/editing.h"
#include "presets/scene_file.h"
#include "presets/scene_store.h"
#include "scene_board/bundles.h"
#include "scene_board/prune.h"

#include <benchmark/benchmark.h>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace scene_board_bench {
namespace {

using namespace trovalen;
using namespace trovalen::board_view;
using namespace trovalen::scene_board;

// 300 rules, each of 5 actions of a catalogue game, one card per rule with a text and a second
// gift every third rule.
presets::Preset big_scene() {
  presets::Preset scene{.id = "s1", .name = "Grande scène", .game = "minecraft"};
  boards::SceneOverlay board = boards::default_board_settings();
  board.key = "0a1b2c3d";
  for (int r = 0; r < 300; ++r) {
    presets::Rule rule;
    rule.id = fmt::format("rule-{}", r);
    rule.name = rule.id;
    if (r % 2 == 0) {
      rule.trigger = presets::GiftExact{static_cast<std::uint64_t>(5000 + r), std::nullopt};
    } else {
      rule.trigger = presets::CommentCommand{fmt::format("(?i)^\\s*!mot{}(\\s|$)", r)};
    }
    for (int a = 0; a < 5; ++a)
      rule.actions.push_back(
          ActionRef{"minecraft", fmt::format("action-{}", a), boost::json::object{{"count", a + 1}}});
    scene.rules.push_back(std::move(rule));
    boards::ItemSettings& card = board.items[fmt::format("rule-{}", r)];
    card.text = fmt::format("Case {}", r);
    if (r % 3 == 0) card.gift2 = fmt::format("rule-{}", r + 1);
  }
  scene.overlay = carried_board_settings(board);
  return scene;
}

void BM_SceneBoardView(benchmark::State& state) {
  const presets::Preset scene = big_scene();
  const GiftLookup gifts = [](std::uint64_t id) -> std::optional<GiftInfo> {
    return GiftInfo{.name = fmt::format("Cadeau {}", id), .diamonds = 5, .image = fmt::format("/o/gift/{}", id)};
  };
  catalog::ParamDef count;
  count.name = "count";
  count.label = "Nombre";
  const ActionLookup actions = [count](std::string_view, std::string_view id) -> std::optional<ActionInfo> {
    return ActionInfo{.label = std::string(id), .params = {count}, .category = "Aider"};
  };
  for (auto _ : state) {
    BoardView view = scene_board_view(scene, gifts, actions, true);
    std::string text = serialize_scene_board_view(view);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SceneBoardView)->Unit(benchmark::kMillisecond);

// 500 boards of 4 pictures each, one of them replaced (an orphan to delete), and 100 folders of
// boards gone since.
void BM_PruneSceneImages(benchmark::State& state) {
  bench::DataFolder data;
  const std::filesystem::path images = data.path / "scene-images";
  presets::PresetsFile file;
  for (int b = 0; b < 500; ++b) {
    presets::Preset scene{.id = fmt::format("s{}", b), .name = "S", .game = "g"};
    presets::SceneOverlay board;
    board.fields["key"] = fmt::format("{:08x}", b + 1);
    boost::json::object items;
    for (int c = 0; c < 4; ++c)
      items[fmt::format("r{}", c)] =
          boost::json::object{{"text", ""}, {"hidden", false}, {"image", fmt::format("f-{:016x}.png", c)}};
    board.fields["items"] = std::move(items);
    scene.overlay = std::move(board);
    file.presets.push_back(std::move(scene));
  }
  auto fill = [&] {
    for (int b = 0; b < 600; ++b) {
      const std::filesystem::path folder = images / fmt::format("{:08x}", b + 1);
      std::filesystem::create_directories(folder);
      for (int c = 0; c < 5; ++c) std::ofstream(folder / fmt::format("f-{:016x}.png", c)) << "x";
    }
  };
  for (auto _ : state) {
    state.PauseTiming();
    fill();
    state.ResumeTiming();
    prune_scene_images(images, file);
  }
}
BENCHMARK(BM_PruneSceneImages)->Unit(benchmark::kMillisecond);

// A data folder with a scene of 20 rules and its board, and the creations store of the same folder.
struct BundleInstallation {
  bench::DataFolder data;
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<creations::CreationsStore> store;
  std::atomic<std::uint32_t> next_id{0x40000000};
  creations::EditContext edit;
  std::unique_ptr<BoardBundles> bundles;

  explicit BundleInstallation(presets::PresetsFile file = {}) {
    presets::SceneStoreParts parts;
    parts.path = data.path / "presets.json";
    parts.action_ids["minecraft"];
    scenes = std::make_shared<presets::SceneStore>(std::move(parts), std::move(file));
    store = std::make_shared<creations::CreationsStore>(
        creations::StoreFolders{.file = data.path / "creations.json", .images_dir = data.path / "creation-images"},
        creations::CreationList{}, creations::LoadState{});
    edit = {.store = store, .clock = std::make_shared<ManualClock>(1000), .new_id = [this] {
              return fmt::format("{:08x}", next_id++);
            }};
    bundles = std::make_unique<BoardBundles>(scenes, std::make_shared<presets::SceneFileBundles>(scenes), edit);
  }
};

presets::PresetsFile bundle_scene() {
  presets::Preset scene{.id = "s1", .name = "Scène", .game = "minecraft"};
  for (int r = 0; r < 20; ++r) {
    presets::Rule rule;
    rule.id = fmt::format("rule-{}", r);
    rule.name = rule.id;
    rule.trigger = presets::Follow{};
    scene.rules.push_back(std::move(rule));
  }
  presets::PresetsFile file;
  file.presets = {std::move(scene)};
  return file;
}

// 1,000 elements: texts, imported pictures (emptied on export) and grids bound to the scene.
std::string creation_with_1000_elements(BundleInstallation& here) {
  auto created = creations::create_creation(here.edit, "Grande page", creations::PageFormat::paysage);
  creations::Creation page = *created;
  for (int e = 0; e < 1000; ++e) {
    creations::Element element;
    element.id = fmt::format("{:08x}", e + 1);
    element.x = e;
    if (e % 10 == 0) {
      creations::GridKind grid;
      grid.scene = "s1";
      for (int r = 0; r < 20; r += 3) grid.cases[fmt::format("rule-{}", r)].text = "Case";
      element.kind.value = std::move(grid);
    } else if (e % 3 == 0) {
      element.kind.value = creations::ImageKind{.file = fmt::format("f-{:016x}.png", e)};
    } else {
      element.kind.value = creations::TextKind{fmt::format("Texte {}", e)};
    }
    page.elements.push_back(std::move(element));
  }
  return creations::save_creation(here.edit, std::move(page))->key;
}

void BM_SceneBundleExportWithCreation(benchmark::State& state) {
  BundleInstallation here(bundle_scene());
  const std::string key = creation_with_1000_elements(here);
  for (auto _ : state) {
    auto exported = here.bundles->export_scene_bundle_with_notes("s1", std::string_view(key));
    benchmark::DoNotOptimize(exported);
  }
}
BENCHMARK(BM_SceneBundleExportWithCreation)->Unit(benchmark::kMillisecond);

// The scene read and stored, its board and creation added (creations.json written twice), in a
// fresh data folder each time (made outside the measure).
void BM_SceneBundleImportWithCreation(benchmark::State& state) {
  BundleInstallation here(bundle_scene());
  const std::string text =
      *here.bundles->export_scene_bundle("s1", std::string_view(creation_with_1000_elements(here)));
  std::optional<BundleInstallation> there;
  for (auto _ : state) {
    state.PauseTiming();
    there.reset();
    there.emplace();
    state.ResumeTiming();
    auto imported = presets::import_scene_file(*there->scenes, text, nullptr);
    std::vector<std::string> notes = there->bundles->import_scene_bundle(*imported, text);
    benchmark::DoNotOptimize(notes);
  }
}
BENCHMARK(BM_SceneBundleImportWithCreation)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scene_board_bench
