// The IRL animation catalogue listed with 300 animations, each with its video and a 20 KiB
// preview: one `irl_catalog` answer (the catalogue read, every file checked, the previews
// encoded). The figure: the time of one answer, and its size.
#include "bench_folder.h"
#include "irl_display/catalog.h"

#include <benchmark/benchmark.h>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <fstream>
#include <string>

namespace irl_display_bench {
namespace {

using namespace trovalen;

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void BM_IrlCatalogOf300Animations(benchmark::State& state) {
  bench::DataFolder folder;
  std::string items;
  const std::string preview(20 * 1024, 'w');
  for (int i = 0; i < 300; ++i) {
    if (i) items += ",";
    items += fmt::format(R"({{"id": "anim-{}", "name": "Animation {}", "category": "fun", "duration_s": 5}})", i, i);
    write(folder.path / fmt::format("anim-{}.webm", i), "webm");
    write(folder.path / fmt::format("anim-{}.webp", i), preview);
  }
  write(folder.path / "catalog.json", R"({"categories": [{"id": "fun", "name": "Fun"}], "items": [)" + items + "]}");
  std::size_t bytes = 0;
  for (auto _ : state) {
    boost::json::value answer = irl_display::irl_catalog_answer(folder.path);
    bytes = boost::json::serialize(answer).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_IrlCatalogOf300Animations)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace irl_display_bench
