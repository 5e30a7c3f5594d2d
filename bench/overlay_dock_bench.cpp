// The dock page's first frame: a live whose three row lists are full (900 rows) and whose viewers
// fill a board, written whole for a new connection.
#include "overlay_dock/dock_frames.h"
#include "overlay_live/dock.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace trovalen::overlay_dock_bench {
namespace {

ZezaEvent event_of(ZezaEventKind kind, std::uint32_t viewer) {
  ZezaEvent event;
  event.kind = std::move(kind);
  ZezaUser user;
  user.id = fmt::format("viewer-{}", viewer);
  user.nick = fmt::format("Spectateur {}", viewer);
  event.user = std::move(user);
  return event;
}

overlay_live::DockState full_dock() {
  overlay_live::DockState set = overlay_live::new_dock_state(7);
  std::uint64_t now = 1'700'000'000'000;
  for (std::uint32_t i = 0; i < overlay_live::kDockMaxRows; ++i) {
    overlay_live::dock_apply_event(set, event_of(ZezaEventKind::Chat{fmt::format("message numéro {} du live", i)}, i),
                                   std::nullopt, now += 10, false);
    ZezaEventKind::Gift gift;
    gift.gift_id = 5655;
    gift.gift_name = "Rose";
    gift.diamonds = 1 + i % 50;
    gift.count = 1;
    overlay_live::dock_apply_event(set, event_of(gift, i), std::nullopt, now += 10, false);
    overlay_live::dock_apply_event(set, event_of(ZezaEventKind::Share{}, i), std::nullopt, now += 10, false);
  }
  return set;
}

void BM_DockFirstFrame900Rows(benchmark::State& state) {
  overlay_live::DockState set = full_dock();
  for (auto _ : state) {
    set.board.reset();  // a board built anew too, as after a gift
    auto frame = overlay_dock::write_dock_frame(set, std::nullopt, 1'700'000'100'000);
    benchmark::DoNotOptimize(frame.json.data());
  }
  state.counters["bytes"] = static_cast<double>(overlay_dock::write_dock_frame(set, std::nullopt, 0).json.size());
}
BENCHMARK(BM_DockFirstFrame900Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trovalen::overlay_dock_bench
