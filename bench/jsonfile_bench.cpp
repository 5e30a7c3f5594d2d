// Store files at the size of a large viewer board: 100,000 small records (about 9 MB of pretty
// JSON), written, saved, parsed and mapped back. The document and the save also run at 1,000,000
// records (range(0)): a save should cost ten times as much for ten times the records. The whole
// text built first (BM_SaveStore) and laid out straight into the file (BM_SaveStoreLaidOut).
#include "base/jsonfile.h"
#include "bench_folder.h"
#include "bench_mode.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace jsonfile_bench {
namespace {

namespace fs = std::filesystem;
using namespace trovalen;

struct Viewer {
  std::string name;
  std::int64_t points = 0;
  std::int64_t gifts = 0;
};
BOOST_DESCRIBE_STRUCT(Viewer, (), (name, points, gifts))

constexpr int kViewers = 100'000;

json::OrderedMap<Viewer> make_board(int salt, int viewers = kViewers) {
  json::OrderedMap<Viewer> board;
  board.reserve(static_cast<std::size_t>(viewers));
  for (int i = 0; i < viewers; ++i) {
    board.insert_or_assign("viewer_" + std::to_string(i), Viewer{"Viewer " + std::to_string(i), i * 7 + salt, i % 13});
  }
  return board;
}

const std::string& board_text() {
  static const std::string text = json::to_pretty_json(make_board(0));
  return text;
}

// A folder of its own under the system's temporary folder, removed when the program ends.
const fs::path& scratch_dir() {
  static const bench::DataFolder dir;
  return dir.path;
}

// The records of a run: range(0), a hundredth of it in the short mode.
int records_of(const benchmark::State& state) {
  const auto records = static_cast<int>(state.range(0));
  return bench::short_run() ? records / 100 : records;
}

void BM_ToPretty(benchmark::State& state) {
  auto board = make_board(0, records_of(state));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = json::to_pretty_json(board);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ToPretty)->ArgName("records")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Serialise and save, alternating two versions so that every save also writes the backup.
void BM_SaveStore(benchmark::State& state) {
  const int records = records_of(state);
  const auto boards = std::array{make_board(0, records), make_board(1, records)};
  const fs::path store = scratch_dir() / ("board-" + std::to_string(records) + ".json");
  std::size_t round = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = json::to_pretty_json(boards[round++ % 2]);
    bytes = text.size();
    auto saved = jsonfile::save_json_file(store, text);
    if (!saved) state.SkipWithError(saved.error().message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveStore)->ArgName("records")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same save with the text laid out straight into the file, a piece of at most about 1 MiB held
// at a time (the stores' whole saves): no text of the whole board is built.
void BM_SaveStoreLaidOut(benchmark::State& state) {
  const int records = records_of(state);
  const auto boards = std::array{make_board(0, records), make_board(1, records)};
  const fs::path store = scratch_dir() / ("laid-out-" + std::to_string(records) + ".json");
  std::size_t round = 0;
  for (auto _ : state) {
    auto saved = jsonfile::save_json_record(store, boards[round++ % 2]);
    if (!saved) state.SkipWithError(saved.error().message().c_str());
  }
  const auto bytes = static_cast<std::int64_t>(fs::file_size(store));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveStoreLaidOut)->ArgName("records")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_ParseStrict(benchmark::State& state) {
  const bool reject_duplicate_keys = state.range(0) != 0;
  for (auto _ : state) {
    auto parsed = json::parse_strict(board_text(), {.reject_duplicate_keys = reject_duplicate_keys});
    if (!parsed) state.SkipWithError(parsed.error().to_string().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(board_text().size()));
}
BENCHMARK(BM_ParseStrict)->ArgName("reject_duplicate_keys")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParseAndMap(benchmark::State& state) {
  for (auto _ : state) {
    auto board = json::from_json_text<json::OrderedMap<Viewer>>(board_text());
    if (!board) state.SkipWithError(board.error().c_str());
    benchmark::DoNotOptimize(board);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(board_text().size()));
}
BENCHMARK(BM_ParseAndMap)->Unit(benchmark::kMillisecond);

// The whole load of a store from its file.
void BM_LoadStore(benchmark::State& state) {
  const fs::path store = scratch_dir() / "load.json";
  if (!jsonfile::save_json_file(store, board_text())) state.SkipWithError("save failed");
  for (auto _ : state) {
    auto loaded = jsonfile::load_json_store<json::OrderedMap<Viewer>>(store);
    if (!loaded.value) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(board_text().size()));
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace jsonfile_bench
