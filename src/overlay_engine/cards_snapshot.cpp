// The viewer cards (score, tap card, identity card): the card on screen of the overlay's queue and
// how many wait. The points, statistics and profile boards are not handed to the overlays yet, so
// a card shows what an absent board gives (0, not ranked, no profile); a tap card reads the taps
// board when one was handed on.
#include "base/saturating.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_live::CardRequest;
using overlay_live::DisplayQueue;

struct CardView {
  std::uint64_t seq = 0;
  SnapUser user;
  std::optional<std::uint64_t> milestone;
  std::uint64_t taps = 0;
  std::uint64_t duration_ms = 0;
  std::uint64_t remaining_ms = 0;
};

struct CardsView {
  std::optional<CardView> current;
  std::uint64_t pending = 0;
  std::uint64_t dropped = 0;
};

CardsView cards_view(const DisplayQueue<CardRequest>& queue, const overlay_live::PointsValues* taps,
                     std::uint64_t now_ms) {
  CardsView view{std::nullopt, queue.waiting.size(), queue.dropped};
  if (!queue.current) return view;
  const auto& shown = *queue.current;
  CardView card;
  card.seq = shown.seq;
  card.user = snap_user(shown.item.viewer);
  card.milestone = shown.item.milestone;
  if (taps && !shown.item.viewer.id.empty())
    card.taps = overlay_live::viewer_period_value(*taps, overlay_live::PointsPeriod::toujours, shown.item.viewer.id);
  card.duration_ms = shown.until_ms > shown.from_ms ? shown.until_ms - shown.from_ms : 0;
  card.remaining_ms = remaining_whole_seconds(shown.until_ms, now_ms);
  view.current = std::move(card);
  return view;
}

// The instance's cards from the live queue; a preview's simulation holds no card queue yet.
CardsView instance_cards(const SnapshotContext& ctx) {
  if (!ctx.from_live()) return {};
  return ctx.state.live.with([&](const overlay_live::LiveData& live) {
    const auto found = live.cards.find(ctx.instance.id);
    if (found == live.cards.end()) return CardsView{};
    return cards_view(found->second.cards, live.taps.get(), ctx.now_ms);
  });
}

bool cards_have_content(const SnapshotContext& ctx) {
  if (!ctx.from_live()) return false;
  return ctx.state.live.with([&](const overlay_live::LiveData& live) {
    const auto found = live.cards.find(ctx.instance.id);
    return found != live.cards.end() && (found->second.cards.current || !found->second.cards.waiting.empty());
  });
}

// Writes `current` (the fields between the user and the times by `middle`), `pending`, `dropped`.
template <class Middle>
void write_cards(JsonOut& out, const CardsView& view, Middle&& middle) {
  out.key("current");
  if (const auto& card = view.current) {
    out.begin_object();
    out.field("seq", card->seq);
    write_user(out.key("user"), card->user);
    middle(*card);
    out.field("duration_ms", card->duration_ms);
    out.field("remaining_ms", card->remaining_ms);
    out.end_object();
  } else {
    out.null();
  }
  out.field("pending", view.pending);
  out.field("dropped", view.dropped);
}

constexpr std::optional<std::uint32_t> kNotRanked;

}  // namespace

bool score_has_content(const SnapshotContext& ctx) { return cards_have_content(ctx); }
bool tap_card_has_content(const SnapshotContext& ctx) { return cards_have_content(ctx); }
bool id_card_has_content(const SnapshotContext& ctx) { return cards_have_content(ctx); }

void write_tap_card_snapshot(SnapshotContext& ctx, JsonOut& out) {
  const auto& settings = ctx.settings<overlay_store::TapCardSettings>();
  out.field("rarity_by_level", settings.rarity_by_level);
  write_cards(out, instance_cards(ctx), [&](const CardView& card) {
    out.field("taps", card.taps);
    out.nullable("rank", kNotRanked);
    out.nullable("milestone", card.milestone);
    out.nullable("team_level", kNotRanked);
  });
}

void write_id_card_snapshot(SnapshotContext& ctx, JsonOut& out) {
  const auto& settings = ctx.settings<overlay_store::IdCardSettings>();
  out.field("look", overlay_store::enum_name(settings.look));
  out.field("rarity_by_level", settings.rarity_by_level);
  out.field("card_design", settings.card_design);
  out.field("anim", settings.anim);
  out.field("anim_speed", overlay_store::enum_name(settings.anim_speed));
  out.field("anim_intensity", overlay_store::enum_name(settings.anim_intensity));
  write_cards(out, instance_cards(ctx), [&](const CardView& card) {
    out.key("follow_days").null();
    out.field("taps", card.taps);
    out.field("coins", std::uint64_t{0});
    out.field("watch_s", std::uint64_t{0});
    out.key("team_level").null();
    out.key("team_badge").null();
    out.key("team_name").null();
  });
}

void write_score_snapshot(SnapshotContext& ctx, JsonOut& out) {
  const auto& settings = ctx.settings<overlay_store::ScoreSettings>();
  write_cards(out, instance_cards(ctx), [&](const CardView&) {
    out.field("points", std::uint64_t{0});
    out.nullable("rank", kNotRanked);
    out.field("periode", overlay_store::enum_name(settings.periode));
  });
}

}  // namespace trovalen::overlay_engine
