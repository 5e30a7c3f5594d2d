#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_live::LiveData;
using overlay_live::RecentLog;
using overlay_store::EventsSettings;

// `f` runs on the recent events of the context's source, under the live-data lock for the live.
template <class F>
auto with_recent_log(const SnapshotContext& ctx, F&& f) {
  static const RecentLog kNoEvents;
  if (!ctx.from_live()) return f(ctx.simulation ? ctx.simulation->recent : kNoEvents);
  return ctx.state.live.with([&](const LiveData& live) { return f(live.recent); });
}

}  // namespace

bool events_has_content(const SnapshotContext& ctx) {
  return with_recent_log(ctx, [&](const RecentLog& log) {
    return !overlay_live::visible_recent_entries(log, ctx.settings<EventsSettings>()).empty();
  });
}

void write_events_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<EventsSettings>();
  // Shaped under the lock, written after it.
  const std::vector<EventEntry> entries = with_recent_log(ctx, [&](const RecentLog& log) {
    std::vector<EventEntry> shaped;
    for (const overlay_live::RecentEntry* item : overlay_live::visible_recent_entries(log, settings)) {
      if (auto entry = next_event_entry(*item, ctx.state)) shaped.push_back(std::move(*entry));
    }
    return shaped;
  });
  out.field("layout", overlay_store::enum_name(settings.layout));
  out.field("titre", settings.titre);
  out.field("ticker_speed", settings.ticker_speed);
  out.key("entries").begin_array();
  for (const EventEntry& entry : entries) write_event_entry(out, entry);
  out.end_array();
  out.omitted_unless("events_design",
                     settings.events_design != 0 ? std::optional(settings.events_design) : std::nullopt);
}

}  // namespace trovalen::overlay_engine
