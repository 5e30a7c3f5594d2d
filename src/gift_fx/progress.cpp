#include "gift_fx/progress.h"

#include "gift_fx/effect_store.h"

#include <boost/json.hpp>

namespace trovalen::gift_fx {

FxProgress fx_progress_snapshot(const MetaMap& effects, const std::filesystem::path& fx_dir,
                                const std::map<std::uint64_t, std::int64_t>& failed, bool running) {
  FxProgress progress;
  progress.running = running;
  std::uint64_t remaining_bytes = 0;
  std::uint64_t missing_sizes = 0;
  for (const auto& [id, entry] : effects) {
    if (!entry.asset) continue;
    ++progress.total;
    if (const auto record = gift_animation_asset(fx_dir, id)) {
      ++progress.done;
      progress.done_bytes += record->video_bytes;
      continue;
    }
    if (failed.contains(id)) ++progress.failed;
    if (entry.asset->size != 0) {
      remaining_bytes += entry.asset->size;
    } else {
      ++missing_sizes;
    }
  }
  const std::uint64_t average = progress.done != 0 ? progress.done_bytes / progress.done : kAverageEffectBytes;
  progress.total_bytes = progress.done_bytes + remaining_bytes + missing_sizes * average;
  progress.estimated = missing_sizes != 0;
  return progress;
}

boost::json::object fx_progress_json(const FxProgress& p) {
  return {{"total", p.total},
          {"done", p.done},
          {"failed", p.failed},
          {"done_bytes", p.done_bytes},
          {"total_bytes", p.total_bytes},
          {"estimated", p.estimated},
          {"running", p.running}};
}

ProgressReporter::ProgressReporter(Snapshot snapshot, Sink sink, Now now)
    : snapshot_(std::move(snapshot)),
      sink_(std::move(sink)),
      now_(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); })) {}

void ProgressReporter::report(bool forced) {
  if (!sink_) return;
  {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    // A clock that went back counts as no time passed.
    const auto elapsed = last_ && now > *last_ ? now - *last_ : std::chrono::steady_clock::duration::zero();
    if (!forced && last_ && elapsed < std::chrono::milliseconds(300)) return;
    last_ = now;
  }
  sink_(snapshot_());
}

}  // namespace trovalen::gift_fx
