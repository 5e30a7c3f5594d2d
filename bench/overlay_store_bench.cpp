// The overlay store at its limit of 100 overlays (four of each kind, each with a look from the
// gallery): the start-up loading of overlays.json, the saved styles and the Valorant key, and an
// overlays_update through the command table, overlays.json saved included.
#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "commands/command_table.h"
#include "overlay_store/builtin_templates.h"
#include "overlay_store/commands.h"
#include "overlay_store/store.h"
#include "overlay_store/styles_store.h"
#include "overlay_store/valorant_key.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

// A data folder of its own, removed when the benchmark ends.
struct DataFolder {
  fs::path path;
  DataFolder() {
    std::string name = (fs::temp_directory_path() / "trovalen-bench-XXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    path = name;
  }
  ~DataFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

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

void BM_LoadOverlaysState(benchmark::State& state) {
  DataFolder data;
  if (!save_overlay_instances(data.path / std::string(kInstancesFileName), full_list())) std::abort();
  for (auto _ : state) {
    LoadedInstances instances = load_overlay_instances(data.path, kNow);
    LoadedStyles styles = load_saved_styles(data.path);
    ValorantKeyLoad key = load_valorant_key(data.path, nullptr);
    if (instances.store->snapshot()->size() != kKindCount * kPerKind) state.SkipWithError("overlays lost");
    benchmark::DoNotOptimize(styles);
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

}  // namespace
