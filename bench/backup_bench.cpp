// Automatic backups of a large data folder: 10,000 media files and a few stores, with 120 kept
// backups in the root (48 half-hourly, 60 daily, 12 monthly: all within the retention pattern).
// Measures a skipped run, a run after one store changed (copy, validation and pruning), the
// first such run after a start (every kept manifest not yet read by the process: with the cache
// of manifests that the previous run left in the root, and without it), the first run's copy
// throughput, and reports how many metadata queries validating every backup makes; and the backup of one large JSON
// file (256 MiB), checked for secrets, with the growth of the process's peak memory. Run by CTest with
// --benchmark_min_time=0.001 as a quick check: the data folder is then small (200 media files, 12 backups).
#include "backup/backup_run.h"
#include "backup/manifest.h"
#include "base/clock.h"
#include "base/files.h"
#include "bench_mode.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace backup_bench {
namespace {

namespace fs = std::filesystem;
using namespace trovalen;
using namespace trovalen::backup;

int media_count() { return bench::short_run() ? 200 : 10'000; }
int kept_backups() { return bench::short_run() ? 12 : 120; }
constexpr std::size_t kMediaBytes = 16 * 1024;
constexpr std::int64_t kNow = 1'765'000'000'000;

fs::path make_scratch() {
  std::string name = (fs::temp_directory_path() / "trovalen-bench-XXXXXX").string();
  if (!mkdtemp(name.data())) std::abort();
  return name;
}

void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  if (!files::write_file(path, bytes, {.durability = files::Durability::cached})) std::abort();
}

// The data folder: media in a few folders, and some stores.
void fill_data_folder(const fs::path& data) {
  std::string content(kMediaBytes, 'm');
  for (int i = 0; i < media_count(); ++i) {
    std::string tag = std::to_string(i);
    content.replace(0, tag.size(), tag);
    write(data / "sounds" / ("dossier-" + std::to_string(i % 50)) / ("son-" + tag + ".mp3"), content);
  }
  for (int i = 0; i < 20; ++i) {
    write(data / ("store-" + std::to_string(i) + ".json"),
          "{\n  \"version\": 1,\n  \"password\": \"secret\",\n  \"n\": " + std::to_string(i) + "\n}");
  }
}

// The time of the kept backup number k (0 newest) in the retention pattern.
std::int64_t kept_time(int k) {
  constexpr std::int64_t kHalfHour = 1'800'000;
  constexpr std::int64_t kDay = 86'400'000;
  const int half_hourly = bench::short_run() ? 5 : 48;
  const int daily = bench::short_run() ? 5 : 60;
  if (k < half_hourly) return kNow - 60'000 - k * kHalfHour;
  if (k < half_hourly + daily) return kNow - (k - half_hourly + 2) * kDay;
  return kNow - (k - half_hourly - daily + 3) * 31 * kDay;
}

struct Setup {
  fs::path dir = make_scratch();
  fs::path data = dir / "data";
  fs::path root = dir / "root";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
  std::shared_ptr<BackupContext> context;

  Setup() {
    setenv("TZ", "UTC", 1);
    fill_data_folder(data);
    context = std::make_shared<BackupContext>(data, BackupRoots{root, root}, "1.0.94", clock, BackupState{});
    // One real backup, then copies of it dated by the retention pattern.
    clock->set(static_cast<std::uint64_t>(kept_time(0)));
    auto first = std::get<ListedBackup>(run_backup(*context, kReasonStart, false));
    ManifestRead read = read_manifest(root / first.name);
    for (int k = 1; k < kept_backups(); ++k) {
      read.manifest.created_ms = kept_time(k);
      const fs::path folder = root / ("copie-" + std::to_string(k));
      fs::create_directories(folder);
      fs::copy(root / first.name / kFilesFolder, folder / kFilesFolder, fs::copy_options::recursive);
      write(folder / kManifestName, manifest_text(read.manifest));
    }
    clock->set(kNow);
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_SkippedRun(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto outcome = run_backup(*s.context, kReasonAutomatic, false);
    if (!std::holds_alternative<BackupSkipped>(outcome)) state.SkipWithError("la sauvegarde n'a pas été sautée");
  }
}
BENCHMARK(BM_SkippedRun)->Unit(benchmark::kMillisecond);

void BM_RunAfterOneStoreChanged(benchmark::State& state) {
  Setup& s = setup();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    write(s.data / "store-0.json", "{\"n\": " + std::to_string(++n) + "}");
    s.clock->advance(1000);
    state.ResumeTiming();
    auto outcome = run_backup(*s.context, kReasonAutomatic, false);
    if (!std::holds_alternative<ListedBackup>(outcome)) state.SkipWithError("aucune sauvegarde créée");
  }
  state.counters["backups"] = static_cast<double>(list_valid_backups(s.root).size());
}
BENCHMARK(BM_RunAfterOneStoreChanged)->Unit(benchmark::kMillisecond);

// The first run after a start: a new context (nothing read yet in this process) over the data
// folder of the last run, one store changed. With the cache file the runs keep in the root, the
// kept manifests are taken from it; without it (removed first), each one is read and parsed.
void BM_FirstRunAfterAStart(benchmark::State& state) {
  const bool with_cache = state.range(0) != 0;
  Setup& s = setup();
  // One run leaves the cache in the root.
  write(s.data / "store-0.json", "{\"n\": 0}");
  s.clock->advance(1000);
  (void)run_backup(*s.context, kReasonAutomatic, false);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    write(s.data / "store-1.json", "{\"start\": " + std::to_string(++n) + "}");
    s.clock->advance(1000);
    if (!with_cache) fs::remove(s.root / kManifestCacheName);
    BackupContext context(s.data, BackupRoots{s.root, s.root}, "1.0.94", s.clock, s.context->state_copy());
    state.ResumeTiming();
    auto outcome = run_backup(context, kReasonAutomatic, false);
    if (!std::holds_alternative<ListedBackup>(outcome)) state.SkipWithError("aucune sauvegarde créée");
  }
  state.counters["backups"] = static_cast<double>(list_valid_backups(s.root).size());
}
BENCHMARK(BM_FirstRunAfterAStart)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Validation of every kept backup, as the pruning of a run does it: metadata queries made with
// the run's cache of media sizes, and without it (one per entry).
void BM_ValidateEveryBackup(benchmark::State& state) {
  Setup& s = setup();
  std::uint64_t queries = 0;
  std::uint64_t entries = 0;
  for (auto _ : state) {
    SizeCache sizes;
    auto listed = list_valid_backups(s.root, sizes);
    queries = sizes.queries();
    entries = 0;
    for (const ListedBackup& b : listed) entries += b.file_count;
  }
  state.counters["stat_calls"] = static_cast<double>(queries);
  state.counters["stat_calls_without_cache"] = static_cast<double>(entries);
}
BENCHMARK(BM_ValidateEveryBackup)->Unit(benchmark::kMillisecond);

void BM_FirstRunCopy(benchmark::State& state) {
  Setup& s = setup();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = s.dir / "first-run";
    fs::remove_all(root);
    BackupContext context(s.data, BackupRoots{root, root}, "1.0.94", s.clock, BackupState{});
    state.ResumeTiming();
    auto outcome = run_backup(context, kReasonStart, false);
    if (const auto* created = std::get_if<ListedBackup>(&outcome)) {
      bytes += static_cast<std::int64_t>(created->total_bytes);
    } else {
      state.SkipWithError("aucune sauvegarde créée");
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FirstRunCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

// A large JSON file in the data folder (an export, a cache): its secrets are checked before it is
// stored. Reports how much the process's peak memory grew during the runs (the file is written
// piece by piece, so the growth is the run's).
void BM_LargeJsonFile(benchmark::State& state) {
  const fs::path dir = make_scratch();
  const fs::path data = dir / "data";
  const std::size_t mib = bench::short_run() ? 4 : 256;
  fs::create_directories(data);
  {
    auto out = files::FileWriter::create(data / "export.json", {.durability = files::Durability::cached});
    if (!out) std::abort();
    std::string item = "\"" + std::string(1000, 'x') + "\"";
    (void)out->append("{\"items\": [");
    for (std::size_t written = 0; written < mib * 1'048'576; written += item.size() + 2) {
      (void)out->append(written == 0 ? item : ",\n" + item);
    }
    (void)out->append("]}");
    if (!out->finish()) std::abort();
  }
  auto clock = std::make_shared<ManualClock>(kNow);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir / "root");
    BackupContext context(data, BackupRoots{dir / "root", dir / "root"}, "1.0.94", clock, BackupState{});
    state.ResumeTiming();
    if (!std::holds_alternative<ListedBackup>(run_backup(context, kReasonStart, false))) {
      state.SkipWithError("aucune sauvegarde créée");
    }
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  state.counters["peak_rss_growth_mib"] = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mib * 1'048'576));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_LargeJsonFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace backup_bench
