// The viewer cards (score, tap card, identity card): the card on screen of the overlay's queue and
// how many wait. The points, statistics and profile boards are not handed to the overlays yet, so
// a live card shows what an absent board gives (0, not ranked, no profile); a tap card reads the
// taps board when one was handed on. A simulated card shows the figures its press made up.
#include "base/saturating.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_live::CardRequest;
using overlay_live::DisplayQueue;
using overlay_live::PreviewCard;

const CardRequest& request_of(const CardRequest& request) { return request; }
const CardRequest& request_of(const PreviewCard& card) { return card.request; }

struct CardView {
  std::uint64_t seq = 0;
  SnapUser user;
  std::optional<std::uint64_t> milestone;
  std::uint64_t taps = 0;
  std::uint64_t points = 0;
  std::optional<std::uint32_t> rank;
  std::uint64_t duration_ms = 0;
  std::uint64_t remaining_ms = 0;
};

struct CardsView {
  std::optional<CardView> current;
  std::uint64_t pending = 0;
  std::uint64_t dropped = 0;
};

// The queue's view; `figures` fills in what the card shows of the boards.
template <class Item, class Figures>
CardsView cards_view(const DisplayQueue<Item>& queue, std::uint64_t now_ms, Figures&& figures) {
  CardsView view{std::nullopt, queue.waiting.size(), queue.dropped};
  if (!queue.current) return view;
  const auto& shown = *queue.current;
  const CardRequest& request = request_of(shown.item);
  CardView card;
  card.seq = shown.seq;
  card.user = snap_user(request.viewer);
  card.milestone = request.milestone;
  figures(shown.item, card);
  card.duration_ms = shown.until_ms > shown.from_ms ? shown.until_ms - shown.from_ms : 0;
  card.remaining_ms = remaining_whole_seconds(shown.until_ms, now_ms);
  view.current = std::move(card);
  return view;
}

// The instance's cards from the live queue, or from the simulation's, whose cards carry their own
// figures (one each: a score card's points, a tap card's taps). Nothing moves a simulation's queue
// on between two presses, so the page's copy is moved on here, through each time something was due
// as a tick would have, and rebuilt when the next is due.
CardsView instance_cards(SnapshotContext& ctx) {
  if (!ctx.from_live()) {
    if (!ctx.simulation) return {};
    overlay_live::PreviewCards queue = ctx.simulation->cards;
    // Each step ends a card or starts one, so the waiting cards (at most ten) bound the loop.
    for (auto due = overlay_live::next_due_ms(queue); due && *due <= ctx.now_ms; due = overlay_live::next_due_ms(queue))
      if (!overlay_live::advance_queue(queue, *due).changed()) break;
    (void)overlay_live::advance_queue(queue, ctx.now_ms);
    if (const auto due = overlay_live::next_due_ms(queue)) ctx.offer_refresh(*due);
    return cards_view(queue, ctx.now_ms, [](const PreviewCard& item, CardView& card) {
      card.taps = card.points = item.value;
      card.rank = item.rank;
    });
  }
  return ctx.state.live.with([&](const overlay_live::LiveData& live) {
    const auto found = live.cards.find(ctx.instance.id);
    if (found == live.cards.end()) return CardsView{};
    const overlay_live::PointsValues* taps = live.taps.get();
    return cards_view(found->second.cards, ctx.now_ms, [&](const CardRequest& item, CardView& card) {
      if (taps && !item.viewer.id.empty())
        card.taps = overlay_live::viewer_period_value(*taps, overlay_live::PointsPeriod::toujours, item.viewer.id);
    });
  });
}

bool cards_have_content(const SnapshotContext& ctx) {
  if (!ctx.from_live())
    return ctx.simulation && (ctx.simulation->cards.current || !ctx.simulation->cards.waiting.empty());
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
    out.nullable("rank", card.rank);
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
  write_cards(out, instance_cards(ctx), [&](const CardView& card) {
    out.field("points", card.points);
    out.nullable("rank", card.rank);
    out.field("periode", overlay_store::enum_name(settings.periode));
  });
}

}  // namespace trovalen::overlay_engine
