#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

struct ViewerCount {
  std::optional<std::uint64_t> current;
  std::uint64_t peak = 0;
};

ViewerCount viewer_count(const SnapshotContext& ctx) {
  if (!ctx.from_live()) {
    if (!ctx.simulation) return {};
    return {ctx.simulation->viewers, ctx.simulation->peak_viewers};
  }
  return ctx.state.live.with([](const overlay_live::LiveData& live) {
    return ViewerCount{live.viewers, live.peak_viewers};
  });
}

}  // namespace

bool viewers_has_content(const SnapshotContext& ctx) { return viewer_count(ctx).current.has_value(); }

void write_viewers_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const ViewerCount count = viewer_count(ctx);
  const auto& settings = ctx.settings<overlay_store::ViewersSettings>();
  out.nullable("current", count.current);
  out.field("peak", count.peak);
  out.field("show_peak", settings.show_peak);
  out.field("show_icon", settings.show_icon);
  out.field("compact", settings.compact);
}

}  // namespace trovalen::overlay_engine
