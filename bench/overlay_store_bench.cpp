// The overlay store at its limit of 100 overlays (four of each kind, each with a look from the
// gallery): the start-up loading of overlays.json, the saved styles, the goals, the jars (full,
// 500 coins each), the games, the word boards (10 boards of 10,000 viewers) and the Valorant key;
// an overlays_update through the command table, overlays.json saved included; and a viewer's hit
// on a full word board.
#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "bench_folder.h"
#include "commands/command_table.h"
#include "overlay_store/builtin_templates.h"
#include "overlay_store/commands.h"
#include "overlay_store/games_store.h"
#include "overlay_store/goals.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/store.h"
#include "overlay_store/styles_store.h"
#include "overlay_store/valorant_key.h"
#include "overlay_store/word_boards.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace overlay_store_bench {
namespace {

namespace fs = std::filesystem;
using namespace trovalen;
using namespace trovalen::overlay_store;

constexpr std::uint64_t kNow = 1'765'000'000'000;
constexpr std::size_t kPerKind = 4;

class FixedClock : public Clock {
 public:
  std::uint64_t now_ms() const override { return kNow; }
};

using trovalen::bench::DataFolder;

// Four overlays of every kind, each with the design and look of a template that suits its kind.
InstanceList full_list() {
  InstanceList list;
  for (std::size_t k = 0; k < kKindCount; ++k) {
    const auto kind = static_cast<OverlayKind>(k);
    std::vector<const StyleTemplate*> looks;
    for (const auto& entry : builtin_templates()) {
      if (std::find(entry.kinds.begin(), entry.kinds.end(), kind) != entry.kinds.end()) looks.push_back(&entry);
    }
    for (std::size_t i = 0; i < kPerKind; ++i) {
      OverlayInstance instance = new_overlay_instance(kind, "", kNow);
      instance.design = looks[i % looks.size()]->design;
      instance.style = looks[i % looks.size()]->style;
      list.push_back(std::move(instance));
    }
  }
  return list;
}

constexpr std::size_t kBoards = 10;

// A word board full of viewers with distinct totals.
WordState full_board() {
  WordState board;
  board.key = "gg";
  for (std::size_t i = 0; i < kMaxWordEntries; ++i) {
    board.entries.push_back({"viewer-" + std::to_string(i), "Viewer " + std::to_string(i), std::nullopt, i + 1, i + 1});
  }
  board.seq = kMaxWordEntries;
  rebuild_word_index(board);
  return board;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The state files beside overlays.json: ten full word boards and the list's jars full.
void write_state_files(const fs::path& folder, const InstanceList& list) {
  WordsFile words;
  for (std::size_t i = 0; i < kBoards; ++i) words.boards["board-" + std::to_string(i)] = full_board();
  write_text(folder / std::string(kWordBoardsFileName), write_words_file(words));
  std::string jars = R"({"jars": {)";
  bool first = true;
  for (const auto& instance : list) {
    if (instance.kind() != OverlayKind::jar) continue;
    if (!first) jars += ',';
    first = false;
    jars.append("\"").append(instance.id).append("\": {\"coins\": [");
    for (std::size_t s = 1; s <= kMaxJarCoins; ++s) {
      if (s > 1) jars += ',';
      jars.append("{\"s\": ").append(std::to_string(s)).append(", \"g\": 5655}");
    }
    jars += R"(], "next": 500, "total_diamonds": 500, "total_gifts": 500, "fills": 0, "empty_seq": 0})";
  }
  write_text(folder / std::string(kJarsFileName), jars + "}}");
}

void BM_LoadOverlaysState(benchmark::State& state) {
  DataFolder data;
  const InstanceList list = full_list();
  if (!save_overlay_instances(data.path / std::string(kInstancesFileName), list)) std::abort();
  write_state_files(data.path, list);
  for (auto _ : state) {
    LoadedInstances instances = load_overlay_instances(data.path, kNow);
    LoadedGoals goals = load_goals(data.path);
    LoadedStyles styles = load_saved_styles(data.path);
    auto jars = load_jars(data.path);
    auto games = load_games(data.path, kNow);
    LoadedWordBoards boards = load_word_boards(data.path);
    ValorantKeyLoad key = load_valorant_key(data.path, nullptr);
    if (instances.store->snapshot()->size() != kKindCount * kPerKind) state.SkipWithError("overlays lost");
    if (boards.store->with([](WordBoards& b) { return b.boards.size(); }) != kBoards)
      state.SkipWithError("boards lost");
    benchmark::DoNotOptimize(goals);
    benchmark::DoNotOptimize(styles);
    benchmark::DoNotOptimize(jars);
    benchmark::DoNotOptimize(games);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_LoadOverlaysState)->Unit(benchmark::kMillisecond);

void BM_OverlaysUpdate(benchmark::State& state) {
  DataFolder data;
  auto store = std::make_shared<OverlayInstanceStore>(data.path / std::string(kInstancesFileName), full_list(), false);
  commands::CommandTable table;
  register_instance_commands(table, {store, std::make_shared<FixedClock>()});
  async::Runtime runtime;
  auto ctx = std::make_shared<commands::CommandContext>();
  ctx->executor = runtime.executor();
  // The overlay in the middle of the list, renamed in turn between two names so each call changes it.
  Json instance = write_overlay_instance(store->snapshot()->at(kKindCount * kPerKind / 2));
  boost::json::object args;
  int turn = 0;
  for (auto _ : state) {
    instance.as_object()["name"] = (turn++ % 2) ? "Classement A" : "Classement B";
    args["instance"] = instance;
    auto reply = runtime.run_blocking(table.call(ctx, "overlays_update", Json(args)));
    if (!reply) state.SkipWithError(reply.error().c_str());
  }
  runtime.stop_and_join();
}
// The command runs on the runtime's threads and waits for the disk: wall time is what counts.
BENCHMARK(BM_OverlaysUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new viewer's hit on a full board: the weakest viewer gives way.
void BM_RecordWordHitOnAFullBoard(benchmark::State& state) {
  WordState board = full_board();
  std::uint64_t next = 0;
  for (auto _ : state) {
    record_word_hit(board, "new-" + std::to_string(next++), "Nouveau", std::nullopt, 1);
  }
  if (board.entries.size() != kMaxWordEntries) state.SkipWithError("the board grew past its limit");
}
BENCHMARK(BM_RecordWordHitOnAFullBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace overlay_store_bench
