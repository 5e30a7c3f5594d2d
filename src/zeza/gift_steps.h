// How a live event changes the gift boards and the ZEZA Fest: the per-viewer cooldown of the
// boards' chat commands, and a finished gift in the ZEZA Fest (totals, per-day amounts,
// supporters, gift leaders, and the `pop` balls that burst and draw a winner). The owners call
// these under their own lock, on records of their own types that carry the members named below.
#pragma once

#include "base/logging.h"
#include "base/recent_keys.h"
#include "base/saturating.h"
#include "zeza/bookkeeping.h"
#include "zeza/sink_consumers.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovalen::zeza {

// The ZEZA Fest gifts: their value counts double in the ZEZA Fest.
inline constexpr std::array<std::uint64_t, 8> kZezaFestGifts = {1444186, 1444188, 1444192, 1444195,
                                                                1444198, 1444204, 1444208, 8503};
bool is_zeza_fest_gift(std::uint64_t gift_id);

// The ZEZA Fest keeps the amounts of at most this many days.
inline constexpr std::size_t kMaxLivefestDays = 120;
// How long a new gift leader is highlighted.
inline constexpr std::uint64_t kLeaderHighlightMs = 6'000;

// A uniformly random 64-bit number.
using RandomSource = std::function<std::uint64_t()>;
// The system's cryptographic generator (commands::random_u64).
RandomSource process_random_source();

// A "pop" overlay of the ZEZA Fest: a ball that charges and bursts with a winner.
template <class O>
concept LivefestOverlay = requires(const O& o) {
  { o.key } -> std::convertible_to<std::string>;
  { o.name } -> std::convertible_to<std::string>;
  { o.kind } -> std::convertible_to<std::string_view>;
  { o.comptes } -> std::convertible_to<std::string_view>;
  { o.seuil } -> std::convertible_to<std::uint64_t>;
  { o.multiplicateur } -> std::convertible_to<std::uint64_t>;
  { o.duree_victoire_s } -> std::convertible_to<std::uint64_t>;
  { o.lots[0] } -> std::convertible_to<std::string>;
  { o.lots.size() } -> std::convertible_to<std::size_t>;
};

// The ZEZA Fest's data: totals, per-day amounts, supporters (maps from viewer id to an entry with
// `amount`, used through `add_supporter`, `top_supporter` and `pick_weighted_supporter` found
// beside the store's types), the supporters of each fest gift and its last donor, the balls and
// wins of the "pop" overlays, the highlighted leader and the change mark.
template <class S>
concept LivefestStore = requires(S& s, const Viewer& viewer, std::uint64_t n, const std::string& key) {
  s.total = n;
  s.zeza_total = n;
  s.days[key] += n;
  s.days.erase(s.days.begin());
  add_supporter(s.supporters, viewer, n);
  add_supporter(s.senders[n], viewer, n);
  { top_supporter(s.senders[n])->id } -> std::convertible_to<std::string>;
  s.last_donor[n] = viewer;
  s.balls[key].charge = n;
  add_supporter(s.balls[key].by, viewer, n);
  { s.balls[key].by.begin()->second.amount } -> std::convertible_to<std::uint64_t>;
  { pick_weighted_supporter(s.balls[key].by, n)->nick } -> std::convertible_to<std::string>;
  s.wins.insert_or_assign(key, typename std::remove_cvref_t<decltype(s.wins)>::mapped_type{});
  s.leader = std::pair<std::uint64_t, std::uint64_t>(n, n);
  s.changed = true;
  requires LivefestOverlay<typename std::remove_cvref_t<decltype(s.overlays)>::value_type>;
};

// A finished gift (count above 0) of `supporter` in the ZEZA Fest: the totals and the day's
// amount (fest gifts count double), the supporters, the fest gift's ranking and last donor, and
// each "pop" ball it charges, which bursts at its threshold and draws a winner weighted by what
// each supporter put in.
template <LivefestStore Store>
void apply_livefest_gift(Store& store, const Viewer& supporter, std::uint64_t gift_id, std::uint32_t count,
                         std::uint32_t diamonds, std::uint64_t now_ms, const std::string& today,
                         const RandomSource& random) {
  const bool fest_gift = is_zeza_fest_gift(gift_id);
  const std::uint64_t raw = static_cast<std::uint64_t>(count) * diamonds;
  const std::uint64_t counted = fest_gift ? mul_saturating(raw, 2) : raw;

  store.total = add_saturating(store.total, counted);
  store.zeza_total = add_saturating(store.zeza_total, counted);
  const auto overlays = store.overlays;

  store.days[today] += counted;
  while (store.days.size() > kMaxLivefestDays) store.days.erase(store.days.begin());

  add_supporter(store.supporters, supporter, counted);

  bool leader_changed = false;
  if (fest_gift) {
    auto& ranking = store.senders[gift_id];
    const auto before = top_supporter(ranking);
    add_supporter(ranking, supporter, count);
    const auto after = top_supporter(ranking);
    leader_changed = before.has_value() != after.has_value() || (before && after && before->id != after->id);
    store.last_donor[gift_id] = supporter;
  }

  using WinT = typename std::decay_t<decltype(store.wins)>::mapped_type;
  std::vector<std::pair<std::string, WinT>> wins;
  for (const auto& overlay : overlays) {
    if (overlay.kind != "pop") continue;
    std::uint64_t contribution = 0;
    if (fest_gift) {
      contribution = mul_saturating(overlay.multiplicateur, raw);
    } else if (overlay.comptes == "tous") {
      contribution = raw;
    } else {
      continue;
    }
    auto& ball = store.balls[overlay.key];
    ball.charge = add_saturating(ball.charge, contribution);
    add_supporter(ball.by, supporter, contribution);
    if (ball.charge < overlay.seuil) continue;
    std::uint64_t sum = 0;
    for (const auto& entry : ball.by) sum = add_saturating(sum, entry.second.amount);
    auto winner = sum > 0 ? pick_weighted_supporter(ball.by, random() % sum) : decltype(top_supporter(ball.by)){};
    ball.by.clear();
    ball.charge = 0;
    if (!winner) continue;
    std::optional<std::string> lot;
    if (!overlay.lots.empty()) lot = overlay.lots[random() % overlay.lots.size()];
    auto& log = logging::logger<"trovalen_app::livefest">();
    log.info("ZEZA Fest : la boule « {} » éclate, gagnant {}", overlay.name, winner->nick);
    WinT win{};
    win.nick = winner->nick;
    win.avatar = winner->avatar;
    win.lot = std::move(lot);
    win.until_ms = add_saturating(now_ms, mul_saturating(overlay.duree_victoire_s, 1000));
    wins.emplace_back(overlay.key, std::move(win));
  }
  for (auto& [key, win] : wins) store.wins.insert_or_assign(key, std::move(win));
  if (leader_changed) store.leader = std::pair<std::uint64_t, std::uint64_t>(gift_id, now_ms + kLeaderHighlightMs);
  store.changed = true;
}

}  // namespace trovalen::zeza
