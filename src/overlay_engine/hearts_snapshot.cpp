#include "base/text.h"
#include "overlay_engine/effect_items.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"

#include <algorithm>

namespace trovalen::overlay_engine {

std::optional<HeartsBurstView> next_hearts_burst(HeartsCursor& at, HeartsCursor end, std::uint64_t now_ms,
                                                 const overlay_store::HeartsSettings& settings) {
  const std::uint32_t per_heart = std::max<std::uint32_t>(settings.likes_per_heart, 1);
  const std::uint32_t per_batch = std::max<std::uint32_t>(settings.max_per_batch, 1);
  for (; at != end; ++at) {
    const overlay_live::HeartsBurst& burst = *at;
    const std::uint64_t age = now_ms > burst.at_ms ? now_ms - burst.at_ms : 0;
    if (age > kEffectItemMaxAgeMs || burst.count == 0) continue;
    HeartsBurstView view{burst.seq, age,
                         std::min(burst.count / per_heart + (burst.count % per_heart != 0 ? 1 : 0), per_batch),
                         burst.count, std::nullopt};
    if (burst.viewer && settings.nick_from >= 1 && burst.count >= settings.nick_from) {
      std::string nick = sanitize_text(burst.viewer->nick, overlay::kSnapNickChars);
      if (!nick.empty()) view.nick = std::move(nick);
    }
    ++at;
    return view;
  }
  return std::nullopt;
}

namespace {

// The bursts still played, oldest first, shaped under the lock that guards the ring.
std::vector<HeartsBurstView> hearts_bursts(const SnapshotContext& ctx) {
  const auto& settings = ctx.settings<overlay_store::HeartsSettings>();
  auto collect = [&](const overlay_live::LatestItems<overlay_live::HeartsBurst>& ring) {
    std::vector<HeartsBurstView> bursts;
    HeartsCursor at = ring.items.begin();
    while (auto burst = next_hearts_burst(at, ring.items.end(), ctx.now_ms, settings))
      bursts.push_back(std::move(*burst));
    return bursts;
  };
  if (!ctx.from_live()) return ctx.simulation ? collect(ctx.simulation->hearts) : std::vector<HeartsBurstView>{};
  return ctx.state.live.with([&](const overlay_live::LiveData& live) { return collect(live.hearts); });
}

}  // namespace

bool hearts_has_content(const SnapshotContext& ctx) { return !hearts_bursts(ctx).empty(); }

void write_hearts_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const std::vector<HeartsBurstView> bursts = hearts_bursts(ctx);
  const auto& settings = ctx.settings<overlay_store::HeartsSettings>();
  out.key("bursts").begin_array();
  for (const HeartsBurstView& burst : bursts) {
    out.begin_object();
    out.field("seq", burst.seq);
    out.field("age_ms", burst.age_ms);
    out.field("hearts", burst.hearts);
    out.field("likes", burst.likes);
    out.nullable("nick", burst.nick);
    out.end_object();
  }
  out.end_array();
  // The oldest burst leaves the list once too old: the page must then hear of it.
  if (!bursts.empty()) ctx.offer_refresh(ctx.now_ms - bursts.front().age_ms + kEffectItemMaxAgeMs + 1);
  out.field("palette", overlay_store::enum_name(settings.palette));
  out.key("colors").begin_array();
  for (const std::string& color : settings.colors) out.string(color);
  out.end_array();
  out.field("size", settings.size);
  out.field("height", settings.height);
  out.field("max_on_screen", settings.max_on_screen);
  out.field("origin", overlay_store::enum_name(settings.origin));
}

}  // namespace trovalen::overlay_engine
