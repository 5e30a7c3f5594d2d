// The dashboard's upload of finished lives:
// - BM_CockpitPassNothingNew: a pass over 500 finished lives that the dashboard already has (the
//   index read, every live read and parsed and its digest compared, on the blocking pool; no
//   request), what each pass costs while nothing changes (report);
// - BM_CockpitBody: one live's document (3 hours of minutes, 200 donors) built and encoded.
#include "async/runtime.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "history/zeza_record.h"
#include "news/cockpit.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace cockpit_bench {
namespace {

using namespace trovalen;
using namespace trovalen::news;

history::ZezaRecord live(int i) {
  history::ZezaRecord r;
  r.started_ms = 1'796'119'200'000 + static_cast<std::int64_t>(i) * 86'400'000;
  r.id = fmt::format("{}-{:08x}", r.started_ms, i);
  r.username = "streamer";
  r.last_ms = r.started_ms + 3 * 3'600'000;
  r.ended_ms = r.last_ms;
  for (int m = 0; m < 180; ++m)
    r.timeline.push_back({.at_ms = r.started_ms + m * 60'000, .viewers = 40, .diamonds = 3});
  for (int d = 0; d < 200; ++d) {
    r.donors[fmt::format("{:019}", d)] = {.nick = fmt::format("viewer_{}", d),
                                          .avatar = std::nullopt,
                                          .diamonds = static_cast<std::uint64_t>(d),
                                          .gifts = 1};
  }
  return r;
}

void BM_CockpitPassNothingNew(benchmark::State& state) {
  bench::DataFolder folder;
  const int lives = bench::short_run() ? 20 : 500;
  CockpitRun run;
  run.lives = folder.path / "history" / "lives";
  run.target = {"http://127.0.0.1:9/ingest/zeza", ""};
  run.client = cockpit_client_options(run.target);
  std::filesystem::create_directories(run.lives);
  SentIndex index;
  for (int i = 0; i < lives; ++i) {
    const history::ZezaRecord r = live(i);
    (void)files::write_file(run.lives / (r.id + ".json"), history::write_zeza_record(r));
    index[r.id] = zeza_change_digest(r);
  }
  (void)jsonfile::save_json_file(run.lives / kSentIndexFile, sent_index_text(index));
  async::Runtime runtime;
  auto client = net::HttpClient::create(run.client);
  for (auto _ : state) {
    runtime.run_blocking(upload_pass(run, *client, runtime.blocking_pool(), async::CancellationToken()));
  }
  state.counters["lives"] = lives;
  runtime.stop_and_join();
}
BENCHMARK(BM_CockpitPassNothingNew)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CockpitBody(benchmark::State& state) {
  const history::ZezaRecord r = live(1);
  const MachineIdentity identity{"0123456789abcdef0123456789abcdef", std::nullopt};
  for (auto _ : state) benchmark::DoNotOptimize(ingest_body_text(build_ingest_body(identity, "1.0.94", r)));
}
BENCHMARK(BM_CockpitBody)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cockpit_bench
