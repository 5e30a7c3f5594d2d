#include "base/text.h"
#include "overlay_engine/effect_items.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"

#include <algorithm>

namespace trovalen::overlay_engine {

std::optional<CannonVolleyView> next_cannon_volley(CannonCursor& at, CannonCursor end, std::uint64_t now_ms,
                                                   const overlay_store::CannonSettings& settings) {
  for (; at != end; ++at) {
    const overlay_live::CannonShot& shot = *at;
    const std::uint64_t age = now_ms > shot.at_ms ? now_ms - shot.at_ms : 0;
    if (age > kEffectItemMaxAgeMs || shot.gift.value < settings.min_diamonds) continue;
    CannonVolleyView view;
    view.seq = shot.seq;
    view.age_ms = age;
    view.user = snap_user(shot.viewer);
    view.gift_id = shot.gift.gift_id;
    view.gift_name = sanitize_text(shot.gift.name, overlay::kSnapGiftNameChars);
    view.count = shot.gift.count;
    view.shots = std::min(std::max<std::uint32_t>(settings.max_shots, 1), std::max<std::uint32_t>(shot.gift.count, 1));
    switch (settings.side) {
      case overlay_store::CannonSide::left: view.side = "left"; break;
      case overlay_store::CannonSide::right: view.side = "right"; break;
      case overlay_store::CannonSide::alternate: view.side = shot.seq % 2 == 0 ? "right" : "left"; break;
    }
    view.text =
        overlay_live::render_overlay_text(settings.text, {view.user.nick, view.gift_name, view.count, shot.gift.value});
    ++at;
    return view;
  }
  return std::nullopt;
}

namespace {

// The volleys still fired, oldest first, shaped under the lock that guards the ring.
std::vector<CannonVolleyView> cannon_volleys(const SnapshotContext& ctx) {
  const auto& settings = ctx.settings<overlay_store::CannonSettings>();
  auto collect = [&](const overlay_live::LatestItems<overlay_live::CannonShot>& ring) {
    std::vector<CannonVolleyView> volleys;
    CannonCursor at = ring.items.begin();
    while (auto volley = next_cannon_volley(at, ring.items.end(), ctx.now_ms, settings))
      volleys.push_back(std::move(*volley));
    return volleys;
  };
  if (!ctx.from_live()) return ctx.simulation ? collect(ctx.simulation->cannon) : std::vector<CannonVolleyView>{};
  return ctx.state.live.with([&](const overlay_live::LiveData& live) { return collect(live.cannon); });
}

}  // namespace

bool cannon_has_content(const SnapshotContext& ctx) { return !cannon_volleys(ctx).empty(); }

void write_cannon_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const std::vector<CannonVolleyView> volleys = cannon_volleys(ctx);
  const auto& settings = ctx.settings<overlay_store::CannonSettings>();
  out.key("volleys").begin_array();
  for (const CannonVolleyView& volley : volleys) {
    out.begin_object();
    out.field("seq", volley.seq);
    out.field("age_ms", volley.age_ms);
    write_user(out.key("user"), volley.user);
    out.field("gift_id", volley.gift_id);
    out.field("gift_name", volley.gift_name);
    out.field("count", volley.count);
    out.field("shots", volley.shots);
    out.field("side", volley.side);
    out.key("text");
    write_text_parts(out, volley.text);
    out.end_object();
  }
  out.end_array();
  // The oldest volley leaves the list once too old: the page must then hear of it.
  if (!volleys.empty()) ctx.offer_refresh(ctx.now_ms - volleys.front().age_ms + kEffectItemMaxAgeMs + 1);
  out.field("banner", settings.banner);
  out.field("show_avatar", settings.show_avatar);
  out.field("speed", settings.speed);
}

}  // namespace trovalen::overlay_engine
