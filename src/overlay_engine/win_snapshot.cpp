#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/gift_scoring.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/win_lists.h"

#include <array>

namespace trovalen::overlay_engine {
namespace {

using overlay_live::LiveData;
using overlay_live::WinCounter;

// The values a preview's made-up lists show, plus from seed 0 and minus from seed 1.
constexpr std::array<std::uint64_t, 4> kWinDemoValues = {75, 30, 5, 1};

std::optional<WinCounter> win_counter_of(const SnapshotContext& ctx) {
  if (ctx.from_live()) {
    return ctx.state.live.with([&](const LiveData& live) -> std::optional<WinCounter> {
      const auto found = live.win_counters.find(ctx.instance.id);
      if (found == live.win_counters.end()) return std::nullopt;
      return found->second;
    });
  }
  if (ctx.simulation) return ctx.simulation->win;
  return std::nullopt;
}

void write_win_entries(json::Writer& out, const std::vector<WinDisplayEntry>& entries) {
  out.begin_array();
  for (const WinDisplayEntry& entry : entries) {
    out.begin_object();
    out.key("gift");
    write_gift(out, entry.gift);
    out.field("value", entry.value);
    out.end_object();
  }
  out.end_array();
}

}  // namespace

std::vector<WinDisplayEntry> win_display_entries(const overlay_live::OverlaysState& state,
                                                 const std::vector<overlay_live::WinListEntry>& list,
                                                 const overlay_live::WinGiftLookups& lookups) {
  std::vector<WinDisplayEntry> entries;
  entries.reserve(list.size());
  for (const overlay_live::WinListEntry& entry : list) {
    const auto facts = overlay_live::win_gift_facts(lookups, entry.gift_id);
    entries.push_back({snap_gift(state, entry.gift_id, entry.name, facts ? facts->diamonds : 0), entry.value});
  }
  return entries;
}

bool win_has_content(const SnapshotContext& ctx) {
  const auto counter = win_counter_of(ctx);
  return counter && counter->gifts != 0;
}

void write_win_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::WinSettings>();
  // The rules, names and prices are read with no lock of the state held.
  const std::vector<overlay_live::GiftFacts> gifts = overlay_live::known_gifts(ctx.state);
  const overlay_live::WinGiftLookups lookups{[&](std::uint64_t id) { return overlay_live::gift_facts(ctx.state, id); },
                                             gifts};
  overlay_live::WinLists lists =
      overlay_live::win_gift_lists(settings, overlay_live::scene_gift_rules(ctx.state, settings.scene), lookups);
  // A preview of a counter with no gift set up shows made-up lists.
  if (!ctx.from_live() && lists.plus.empty() && lists.moins.empty()) {
    lists.plus = overlay_live::win_demo_entries(kWinDemoValues, gifts, 0, overlay_store::WinSide::plus);
    lists.moins = overlay_live::win_demo_entries(kWinDemoValues, gifts, 1, overlay_store::WinSide::moins);
  }
  const std::optional<WinCounter> counter = win_counter_of(ctx);

  out.field("look", settings.look);
  out.field("mot", settings.mot);
  out.field("plus_color", settings.plus_color);
  out.field("minus_color", settings.minus_color);
  out.field("outline", settings.outline);
  out.field("gap_px", settings.gap_px);
  out.field("margin_px", settings.margin_px);
  out.field("valign", overlay_store::enum_name(settings.valign));
  out.field("show_name", settings.show_name);
  out.field("animate", settings.animate);
  out.field("image_pct", settings.image_pct);
  out.field("text_pct", settings.text_pct);
  out.key("plus");
  write_win_entries(out, win_display_entries(ctx.state, lists.plus, lookups));
  out.key("minus");
  write_win_entries(out, win_display_entries(ctx.state, lists.moins, lookups));
  const std::int64_t value = counter ? counter->value : 0;
  out.nullable("total", settings.counter ? std::optional<std::int64_t>(value) : std::nullopt);
  out.key("bump");
  if (counter && counter->last_gift_id) {
    out.begin_array();
    out.u64(*counter->last_gift_id);
    out.u64(counter->gifts);
    out.end_array();
  } else {
    out.null();
  }
}

}  // namespace trovalen::overlay_engine
