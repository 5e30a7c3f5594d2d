// The viewer cards (score, tap card, identity card): the card on screen of the overlay's queue and
// how many wait. A live card reads its viewer's figures from the points and taps boards and the
// statistics' viewer profiles handed to the overlays (an absent one gives 0, not ranked, no
// profile); a simulated card shows the figures its press made up.
#include "base/saturating.h"
#include "gifts/image_urls.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"
#include "stats/viewer_profiles.h"

#include <tuple>

namespace trovalen::overlay_engine {
namespace {

using overlay_live::CardRequest;
using overlay_live::DisplayQueue;
using overlay_live::PreviewCard;

const CardRequest& request_of(const CardRequest& request) { return request; }
const CardRequest& request_of(const PreviewCard& card) { return card.request; }

struct CardView {
  std::uint64_t seq = 0;
  std::string viewer_id;  // the board key; empty for a simulated card or a viewer without id
  overlay::SnapUser user;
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
  // The boards a live card's figures come from (read after the live lock is released).
  std::shared_ptr<const overlay_live::PointsValues> points;
  std::shared_ptr<const overlay_live::PointsValues> taps;
};

// What the identity card shows of a viewer, and the team level a tap card shows.
struct ProfileFacts {
  std::optional<std::uint64_t> follow_days;
  std::optional<std::string> team_badge;
  std::optional<std::string> team_name;
  std::optional<std::uint8_t> team_level;
  std::uint64_t taps = 0;
  std::uint64_t points = 0;
  std::uint64_t watch_s = 0;
};

constexpr std::uint64_t kDayMs = 86'400'000;
// A card's rank is reused for this long (a page refreshing often ranks the board once).
constexpr std::uint64_t kRankReuseMs = 249;

// The viewer's value on the period's board and place in its ranked list: the place is taken from
// the overlay's last ranking when that was of the same card, viewer and period less than a
// quarter of a second ago; the value is always read afresh. No lock is held while ranking.
std::pair<std::uint64_t, std::optional<std::uint32_t>> viewer_period_rank(
    const overlay_live::OverlaysState& state, const overlay_live::PointsValues& store, const std::string& instance_id,
    const CardView& card, overlay_live::PointsPeriod period, std::uint64_t now_ms) {
  if (card.viewer_id.empty()) return {0, std::nullopt};
  using CardRank = overlay_live::OverlaysState::CardRank;
  const auto reused = state.card_ranks.with([&](const auto& ranks) -> std::optional<CardRank> {
    const auto found = ranks.find(instance_id);
    if (found == ranks.end()) return std::nullopt;
    const CardRank& last = found->second;
    if (last.seq != card.seq || last.viewer_id != card.viewer_id || last.period != period) return std::nullopt;
    if (now_ms < last.computed_ms || now_ms - last.computed_ms > kRankReuseMs) return std::nullopt;
    return last;
  });
  std::optional<std::uint32_t> rank;
  if (reused) {
    rank = reused->rank;
  } else {
    rank = store.period_rank(period, card.viewer_id);
    state.card_ranks.with([&](auto& ranks) {
      ranks.insert_or_assign(instance_id, CardRank{card.viewer_id, card.seq, period, now_ms, rank});
    });
  }
  return {overlay_live::viewer_period_value(store, period, card.viewer_id), rank};
}

// The viewer's all-time taps and points and what their statistics profile tells.
ProfileFacts viewer_profile_facts(const overlay_live::OverlaysState& state, const CardsView& view,
                                  std::string_view viewer_id, std::uint64_t now_ms) {
  ProfileFacts facts;
  if (viewer_id.empty()) return facts;
  if (view.taps) facts.taps = view.taps->all_time_value(viewer_id);
  if (view.points) facts.points = view.points->all_time_value(viewer_id);
  const auto profiles = state.viewer_profiles.load();
  if (!profiles) return facts;
  const std::optional<stats::Profile> profile = profiles->profile_now(viewer_id);
  if (!profile) return facts;
  facts.watch_s = profile->watch_ms / 1000;
  if (profile->follow_since_ms != 0) {
    facts.follow_days = now_ms > profile->follow_since_ms ? (now_ms - profile->follow_since_ms) / kDayMs : 0;
  }
  if (profile->team_badge) facts.team_badge = gifts::tiktok_cdn_image_url(*profile->team_badge);
  facts.team_name = profile->team_name;
  facts.team_level = profile->team_level;
  return facts;
}

// The team level of the viewer's profile, none without one.
std::optional<std::uint8_t> profile_team_level(const overlay_live::OverlaysState& state, std::string_view viewer_id) {
  if (viewer_id.empty()) return std::nullopt;
  const auto profiles = state.viewer_profiles.load();
  if (!profiles) return std::nullopt;
  const std::optional<stats::Profile> profile = profiles->get_profile(viewer_id);
  return profile ? profile->team_level : std::nullopt;
}

// The queue's view; `figures` fills in what the card shows of the boards.
template <class Item, class Figures>
CardsView cards_view(const DisplayQueue<Item>& queue, std::uint64_t now_ms, Figures&& figures) {
  CardsView view{std::nullopt, queue.waiting.size(), queue.dropped};
  if (!queue.current) return view;
  const auto& shown = *queue.current;
  const CardRequest& request = request_of(shown.item);
  CardView card;
  card.seq = shown.seq;
  card.viewer_id = request.viewer.id;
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
      card.viewer_id.clear();
      card.taps = card.points = item.value;
      card.rank = item.rank;
    });
  }
  return ctx.state.live.with([&](const overlay_live::LiveData& live) {
    const auto found = live.cards.find(ctx.instance.id);
    if (found == live.cards.end()) return CardsView{};
    CardsView view = cards_view(found->second.cards, ctx.now_ms, [](const CardRequest&, CardView&) {});
    view.points = live.points;
    view.taps = live.taps;
    return view;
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
void write_cards(json::Writer& out, const CardsView& view, Middle&& middle) {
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

overlay_live::PointsPeriod score_period(overlay_store::ScorePeriod period) {
  switch (period) {
    case overlay_store::ScorePeriod::zeza: return overlay_live::PointsPeriod::zeza;
    case overlay_store::ScorePeriod::jour: return overlay_live::PointsPeriod::jour;
    case overlay_store::ScorePeriod::semaine: return overlay_live::PointsPeriod::semaine;
    case overlay_store::ScorePeriod::toujours: break;
  }
  return overlay_live::PointsPeriod::toujours;
}

}  // namespace

bool score_has_content(const SnapshotContext& ctx) { return cards_have_content(ctx); }
bool tap_card_has_content(const SnapshotContext& ctx) { return cards_have_content(ctx); }
bool id_card_has_content(const SnapshotContext& ctx) { return cards_have_content(ctx); }

void write_tap_card_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::TapCardSettings>();
  out.field("rarity_by_level", settings.rarity_by_level);
  CardsView view = instance_cards(ctx);
  std::optional<std::uint8_t> team_level;
  if (view.current && ctx.from_live()) {
    CardView& card = *view.current;
    if (view.taps) {
      std::tie(card.taps, card.rank) = viewer_period_rank(ctx.state, *view.taps, ctx.instance.id, card,
                                                          overlay_live::PointsPeriod::toujours, ctx.now_ms);
    }
    team_level = profile_team_level(ctx.state, card.viewer_id);
  }
  write_cards(out, view, [&](const CardView& card) {
    out.field("taps", card.taps);
    out.nullable("rank", card.rank);
    out.nullable("milestone", card.milestone);
    out.nullable("team_level", team_level);
  });
}

void write_id_card_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::IdCardSettings>();
  out.field("look", overlay_store::enum_name(settings.look));
  out.field("rarity_by_level", settings.rarity_by_level);
  out.field("card_design", settings.card_design);
  out.field("anim", settings.anim);
  out.field("anim_speed", overlay_store::enum_name(settings.anim_speed));
  out.field("anim_intensity", overlay_store::enum_name(settings.anim_intensity));
  CardsView view = instance_cards(ctx);
  ProfileFacts facts;
  if (view.current) {
    if (ctx.from_live()) {
      facts = viewer_profile_facts(ctx.state, view, view.current->viewer_id, ctx.now_ms);
    } else {
      facts.taps = view.current->taps;
    }
  }
  write_cards(out, view, [&](const CardView&) {
    out.nullable("follow_days", facts.follow_days);
    out.field("taps", facts.taps);
    out.field("coins", facts.points);
    out.field("watch_s", facts.watch_s);
    out.nullable("team_level", facts.team_level);
    out.nullable("team_badge", facts.team_badge);
    out.nullable("team_name", facts.team_name);
  });
}

void write_score_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::ScoreSettings>();
  CardsView view = instance_cards(ctx);
  if (view.current && ctx.from_live() && view.points) {
    CardView& card = *view.current;
    std::tie(card.points, card.rank) =
        viewer_period_rank(ctx.state, *view.points, ctx.instance.id, card, score_period(settings.periode), ctx.now_ms);
  }
  write_cards(out, view, [&](const CardView& card) {
    out.field("points", card.points);
    out.nullable("rank", card.rank);
    out.field("periode", overlay_store::enum_name(settings.periode));
  });
}

}  // namespace trovalen::overlay_engine
