#include "overlay_live/consumer.h"

#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "live_records/gift_value.h"
#include "overlay_live/chat_commands.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/game_steps.h"
#include "overlay_live/gift_scoring.h"
#include "overlay_live/overlay_text.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/goal_steps.h"
#include "overlay_store/goals.h"
#include "overlay_store/jar_state.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AlertsSettings;
using overlay_store::AlertType;
using overlay_store::AlertTypeSettings;
using overlay_store::GameStates;
using overlay_store::GoalMetric;
using overlay_store::GoalOnReach;
using overlay_store::Goals;
using overlay_store::GoalSettings;
using overlay_store::GoalState;
using overlay_store::InstanceList;
using overlay_store::JarSettings;
using overlay_store::JarStates;
using overlay_store::OverlayKind;
using overlay_store::WinSettings;

constexpr auto consumer_log = logging::logger<"trovalen_app::overlays_v2::live">;

constexpr std::string_view kSpectatorNick = "Spectateur";
constexpr std::uint64_t kGoalActivityMarkMs = 10'000;
constexpr std::uint64_t kMaxAuctionExtensionMs = 1'800'000;
constexpr std::uint64_t kMaxAnnouncedSteps = 10;
constexpr std::size_t kActionLabelMaxChars = 60;
constexpr std::size_t kActionMessageMaxChars = 80;

// What the pass collects under its locks and carries out at the end, with no lock held.
struct Pass {
  bool changed = false;
  bool games_changed = false;
  OverlayEffects effects;
};

// The live adapter checks avatars already; events and jobs from elsewhere (simulations, tests)
// are held to the same rule: only a platform image reaches the pages.
std::optional<std::string> platform_avatar(const std::optional<std::string>& avatar) {
  static const gifts::CdnImageUrlCache avatars;
  return avatar ? avatars.check(*avatar) : std::nullopt;
}

std::optional<Viewer> viewer_of(const ZezaEvent& event) {
  if (!event.user || event.user->id.empty()) return std::nullopt;
  const ZezaUser& user = *event.user;
  Viewer viewer{user.id, sanitize_text(user.nick, kNickMaxChars), platform_avatar(user.avatar)};
  if (viewer.nick.empty() && user.handle) viewer.nick = sanitize_text(*user.handle, kNickMaxChars);
  if (viewer.nick.empty()) viewer.nick = kSpectatorNick;
  return viewer;
}

bool has_kind(const InstanceList& list, OverlayKind kind) {
  return std::any_of(list.begin(), list.end(), [kind](const auto& overlay) { return overlay.kind() == kind; });
}

// Calls `f(overlay, settings)` for each overlay whose settings are a `Settings`, in store order.
template <class Settings, class F>
void each_of(const InstanceList& list, F&& f) {
  for (const auto& overlay : list) {
    if (const auto* settings = overlay.settings.template get_if<Settings>()) f(overlay, *settings);
  }
}

ShownGift shown_gift(const ZezaEventKind::Gift& gift) {
  const std::uint32_t count = std::max<std::uint32_t>(gift.count, 1);
  return {gift.gift_name, gift.gift_id, gift.diamonds, count, gift_value(gift)};
}

// ---- Timers that follow the live ------------------------------------------------------------------

// Pauses the running timers that follow the live (the live dropped) or resumes those it paused.
bool follow_the_live(OverlaysState& state, const InstanceList& list, bool connected, std::uint64_t now) {
  bool any = false;
  each_of<TimerSettings>(list, [&](const auto& overlay, const TimerSettings& settings) {
    if (!settings.auto_start_zeza) return;
    any |= state.stores->state.games->change_if([&](GameStates& games) {
      auto* timer = games.find(overlay.id) ? std::get_if<TimerState>(games.find(overlay.id)) : nullptr;
      if (!timer) return false;
      if (connected) {
        if (timer->status != GameStatus::paused || !timer->paused_by_zeza) return false;
        return game_control(*timer, settings.start_s, settings.cap_s, GameControl::start, now).has_value();
      }
      if (timer->status != GameStatus::running) return false;
      std::uint64_t left = timer->clock.left_ms;
      if (timer->clock.ends_at_ms) left = *timer->clock.ends_at_ms > now ? *timer->clock.ends_at_ms - now : 1;
      timer->status = GameStatus::paused;
      timer->clock = {std::nullopt, left};
      timer->paused_by_zeza = true;
      return true;
    });
  });
  return any;
}

// ---- The simulated live's board -------------------------------------------------------------------

// Counts a simulated gift or like on the board the leaderboards show beside the statistics, as the
// statistics count a real one: the donor when the gift has a price, the best gift and the longest
// combo when strictly better, a like's count.
bool count_simulated(Board& board, const ZezaEventKind& kind, const Viewer& viewer, std::uint64_t now) {
  if (const auto* gift = kind.get_if<ZezaEventKind::Gift>()) {
    const std::uint32_t count = std::max<std::uint32_t>(gift->count, 1);
    const overlay_store::GiftRef ref{gift->gift_id, gift->gift_name, gift->diamonds};
    if (gift->diamonds > 0) {
      Donor& donor = board.donors.try_emplace(viewer.id, Donor{viewer, 0, std::nullopt}).first->second;
      donor.viewer = viewer;
      donor.diamonds = add_saturating(donor.diamonds, gift_value(*gift));
      if (!donor.best || gift->diamonds > donor.best->diamonds) donor.best = ref;
    }
    if (!board.top_gift || gift->diamonds > board.top_gift->gift.diamonds) board.top_gift = BestGift{viewer, ref, now};
    if (!board.top_combo || count > board.top_combo->count) board.top_combo = BestCombo{viewer, ref, count, now};
    return true;
  }
  if (const auto* like = kind.get_if<ZezaEventKind::Like>(); like && like->count != 0) {
    Liker& liker = board.likes.try_emplace(viewer.id, Liker{viewer, 0}).first->second;
    liker.viewer = viewer;
    liker.likes = add_saturating(liker.likes, std::uint64_t{like->count});
    return true;
  }
  return false;
}

// ---- Likes ---------------------------------------------------------------------------------------

// The likes a message brings that were not counted yet, from the room's total when it has one.
std::uint64_t like_delta(LiveData& live, const ZezaEventKind::Like& like) {
  if (like.total == 0) return like.count;
  if (!live.like_total || like.total >= *live.like_total) {
    const std::uint64_t delta = live.like_total ? like.total - *live.like_total : like.count;
    live.like_total = like.total;
    return delta;
  }
  // A total below the last one: a late message (its drop is small) or a new count of the room.
  if (*live.like_total - like.total <= std::uint64_t{like.count} + 1000) return 0;
  live.like_total = like.total;
  return like.count;
}

// ---- Follows and shares ----------------------------------------------------------------------------

// Whether the viewer's follow counts: only the first one of the live. The set starts again when it
// holds the most remembered, so that it never grows without end.
bool first_follow(LiveData& live, const std::string& viewer_id) {
  if (live.followers.contains(viewer_id)) return false;
  if (live.followers.size() >= kMaxRememberedFollowers) live.followers.clear();
  live.followers.insert(viewer_id);
  return true;
}

// The alert type of an event that alerts, none for the others.
std::optional<AlertType> alert_type(const ZezaEventKind& kind) {
  if (kind.is<ZezaEventKind::Gift>()) return AlertType::gift;
  if (kind.is<ZezaEventKind::Follow>()) return AlertType::follow;
  if (kind.is<ZezaEventKind::Subscribe>()) return AlertType::subscribe;
  if (kind.is<ZezaEventKind::Share>()) return AlertType::share;
  return std::nullopt;
}

const AlertTypeSettings& type_settings(const AlertsSettings& settings, AlertType type) {
  switch (type) {
    case AlertType::gift: return settings.gift;
    case AlertType::follow: return settings.follow;
    case AlertType::subscribe: return settings.subscribe;
    case AlertType::share: return settings.share;
  }
  return settings.gift;
}

RecentWhat recent_what(const ZezaEventKind& kind) {
  if (const auto* gift = kind.get_if<ZezaEventKind::Gift>()) {
    const ShownGift shown = shown_gift(*gift);
    return RecentGift{shown.name, shown.gift_id, shown.diamonds, shown.count, shown.value};
  }
  if (const auto* subscribe = kind.get_if<ZezaEventKind::Subscribe>()) return RecentSubscribe{subscribe->months};
  if (kind.is<ZezaEventKind::Share>()) return RecentShare{};
  return RecentFollow{};
}

// Alerts and recent events of a gift, follow, share or subscription; whether it counted.
bool alert_and_remember(LiveData& live, const InstanceList& list, const ZezaEvent& event, AlertType type,
                        const Viewer& viewer, std::uint64_t now, Pass& pass) {
  if (type == AlertType::share && !purge_event_cache(live.share_window, viewer.id, now)) return false;
  if (type == AlertType::follow && !first_follow(live, viewer.id)) return false;
  const auto* gift = event.kind.get_if<ZezaEventKind::Gift>();
  each_of<AlertsSettings>(list, [&](const auto& overlay, const AlertsSettings& settings) {
    const AlertTypeSettings& kind = type_settings(settings, type);
    if (!kind.enabled) return;
    if (gift && shown_gift(*gift).value < settings.min_diamonds) return;
    DisplayQueue<Alert>& queue = live.alert_queues[overlay.id].alerts;
    const auto shown_before = queue.current ? std::optional(queue.current->seq) : std::nullopt;
    const auto* subscribe = event.kind.get_if<ZezaEventKind::Subscribe>();
    Alert alert{viewer, type, gift ? std::optional(shown_gift(*gift)) : std::nullopt,
                subscribe ? subscribe->months : 0};
    push(queue, std::move(alert), std::uint64_t{kind.duration_s} * 1000, now);
    if (queue.current && queue.current->seq != shown_before && kind.sound) pass.effects.sounds.push_back(*kind.sound);
    pass.changed = true;
  });
  push_recent_entry(live.recent, viewer, recent_what(event.kind), now);
  pass.changed |= has_kind(list, OverlayKind::events);
  return true;
}

// ---- Jars ------------------------------------------------------------------------------------------

void fill_jars(OverlaysState& state, const InstanceList& list, const ZezaEventKind::Gift& gift, Pass& pass) {
  const ShownGift shown = shown_gift(gift);
  each_of<JarSettings>(list, [&](const auto& overlay, const JarSettings& settings) {
    if (gift.diamonds == 0 || shown.value < settings.min_diamonds) return;
    std::uint64_t pieces = shown.count;
    if (settings.coin_mode == overlay_store::JarCoinMode::per_coins)
      pieces = std::max<std::uint64_t>(shown.value / std::max<std::uint32_t>(settings.coins_per_piece, 1), 1);
    pieces = std::min<std::uint64_t>(pieces, std::max<std::uint32_t>(settings.max_per_send, 1));
    state.stores->state.jars->change([&](JarStates& jars) {
      overlay_store::add_gift_coins(jars[overlay.id], settings.capacity, settings.when_full,
                                    {shown.gift_id, pieces, shown.count, shown.value});
    });
    pass.changed = true;
  });
}

// ---- Win counters ----------------------------------------------------------------------------------

// The gift moves each win counter whose scene rules or hand-entered gifts give it a value.
void count_win_gifts(OverlaysState& state, const InstanceList& list, const ZezaEventKind::Gift& gift, Pass& pass) {
  const ShownGift shown = shown_gift(gift);
  each_of<WinSettings>(list, [&](const auto& overlay, const WinSettings& settings) {
    const WinGiftPoints points = win_gift_points(settings, scene_gift_rules(state, settings.scene));
    const auto plus = points.plus.find(shown.gift_id);
    const auto minus = points.minus.find(shown.gift_id);
    if (plus == points.plus.end() && minus == points.minus.end()) return;
    state.live.with([&](LiveData& live) {
      win_counter_add(live.win_counters[overlay.id], shown.gift_id, plus == points.plus.end() ? 0 : plus->second,
                      minus == points.minus.end() ? 0 : minus->second, shown.count);
    });
    pass.changed = true;
  });
}

// ---- Games -----------------------------------------------------------------------------------------

// A bid on a running auction; false when it does not count.
bool bid(AuctionState& auction, const AuctionSettings& settings, const Viewer& viewer, std::uint64_t value,
         std::uint64_t now) {
  if (value == 0 || auction.status != GameStatus::running || value < settings.min_coins) return false;
  if (auction.clock.ends_at_ms && *auction.clock.ends_at_ms <= now) return false;
  add_to_tally(auction.tally, viewer, value, now);
  if (settings.extend) {
    const std::uint64_t remaining = auction.clock.ends_at_ms ? *auction.clock.ends_at_ms - now : auction.clock.left_ms;
    const std::uint64_t wanted = std::uint64_t{settings.extend_s} * 1000;
    const std::uint64_t room = kMaxAuctionExtensionMs - std::min(auction.extended_ms, kMaxAuctionExtensionMs);
    const std::uint64_t add = std::min(wanted > remaining ? wanted - remaining : 0, room);
    if (add != 0) {
      auction.clock = {now + remaining + add, 0};
      auction.extended_ms += add;
    }
  }
  return true;
}

template <class State, class Settings>
State& game_of(GameStates& games, const std::string& overlay_id) {
  overlay_store::GameState& game = games[overlay_id];
  if (!std::holds_alternative<State>(game)) game = State{};
  return std::get<State>(game);
}

// The gift's moves in the battle, throne, race and auction games.
void play_games(OverlaysState& state, const InstanceList& list, const Viewer& viewer, const ZezaEventKind::Gift& gift,
                std::uint64_t now, Pass& pass) {
  const std::uint64_t value = shown_gift(gift).value;
  auto step = [&](const auto& overlay, auto&& move) {
    std::optional<GameOutcome> outcome;
    const bool changed = state.stores->state.games->change_if([&](GameStates& games) { return move(games, outcome); });
    if (!changed) return;
    pass.changed = pass.games_changed = true;
    if (outcome) add_game_outcome_effects(pass.effects, overlay, *outcome);
  };
  each_of<BattleSettings>(list, [&](const auto& overlay, const BattleSettings& settings) {
    step(overlay, [&](GameStates& games, std::optional<GameOutcome>& outcome) {
      BattleGiftResult result =
          battle_gift(game_of<BattleState, BattleSettings>(games, overlay.id), settings, viewer, gift, now);
      outcome = std::move(result.outcome);
      return result.changed;
    });
  });
  each_of<ThroneSettings>(list, [&](const auto& overlay, const ThroneSettings& settings) {
    step(overlay, [&](GameStates& games, std::optional<GameOutcome>& outcome) {
      ThroneState& throne = game_of<ThroneState, ThroneSettings>(games, overlay.id);
      const ThroneState before = throne;
      outcome = throne_step(throne, settings, viewer, value, now);
      return outcome.has_value() || throne != before;
    });
  });
  each_of<RaceSettings>(list, [&](const auto& overlay, const RaceSettings& settings) {
    step(overlay, [&](GameStates& games, std::optional<GameOutcome>& outcome) {
      RaceState& race = game_of<RaceState, RaceSettings>(games, overlay.id);
      const RaceState before = race;
      outcome = race_step(race, settings, viewer, value, now);
      return outcome.has_value() || race != before;
    });
  });
  each_of<AuctionSettings>(list, [&](const auto& overlay, const AuctionSettings& settings) {
    step(overlay, [&](GameStates& games, std::optional<GameOutcome>&) {
      return bid(game_of<AuctionState, AuctionSettings>(games, overlay.id), settings, viewer, value, now);
    });
  });
}

// ---- Timer additions ---------------------------------------------------------------------------------

std::optional<TimerEvent> timer_event(const ZezaEventKind& kind, std::uint64_t likes, bool counted) {
  if (const auto* gift = kind.get_if<ZezaEventKind::Gift>()) {
    const ShownGift shown = shown_gift(*gift);
    return TimerGift{{shown.gift_id, shown.name, shown.diamonds}, shown.count, shown.value};
  }
  if (kind.is<ZezaEventKind::Like>() && likes != 0)
    return TimerLikes{static_cast<std::uint32_t>(std::min<std::uint64_t>(likes, UINT32_MAX))};
  if (kind.is<ZezaEventKind::Follow>() && counted) return TimerFollow{};
  if (kind.is<ZezaEventKind::Share>() && counted) return TimerShare{};
  if (kind.is<ZezaEventKind::Subscribe>()) return TimerSubscribe{};
  return std::nullopt;
}

void add_timer_time(OverlaysState& state, const InstanceList& list, const std::optional<Viewer>& viewer,
                    const TimerEvent& addition, std::uint64_t now, Pass& pass) {
  // A scene rule that turns the gift into time for a timer adds it itself.
  const auto* gift = std::get_if<TimerGift>(&addition);
  std::vector<SceneGiftRule> rules;
  if (gift && has_kind(list, OverlayKind::timer)) rules = scene_gift_rules(state, "");
  each_of<TimerSettings>(list, [&](const auto& overlay, const TimerSettings& settings) {
    if (gift && targets_timer_add(rules, gift->gift.id, overlay.id)) return;
    const bool added = state.stores->state.games->change_if([&](GameStates& games) {
      return timer_add(game_of<TimerState, TimerSettings>(games, overlay.id), settings, viewer, addition, now);
    });
    if (added) pass.changed = pass.games_changed = true;
  });
}

// ---- Goals ---------------------------------------------------------------------------------------

std::string_view metric_unit(const GoalMetric& metric, bool plural) {
  switch (metric.tag) {
    case GoalMetric::Tag::likes: return plural ? "likes" : "like";
    case GoalMetric::Tag::diamonds: return plural ? "diamants" : "diamant";
    case GoalMetric::Tag::follows: return plural ? "follows" : "follow";
    case GoalMetric::Tag::shares: return plural ? "partages" : "partage";
    case GoalMetric::Tag::gift: return plural ? "cadeaux" : "cadeau";
  }
  return "";
}

// The value of step `k` (from 1) of a goal.
std::uint64_t step_value(const GoalSettings& settings, std::uint64_t k) {
  const std::uint64_t target = std::max<std::uint64_t>(settings.target, 1);
  switch (settings.on_reach) {
    case GoalOnReach::stop:
    case GoalOnReach::loop: return target;
    case GoalOnReach::increase: {
      const std::uint64_t step = std::max<std::uint64_t>(settings.step, 1);
      const std::uint64_t extra = k - 1 > std::numeric_limits<std::uint64_t>::max() / step
                                      ? std::numeric_limits<std::uint64_t>::max()
                                      : (k - 1) * step;
      return add_saturating(target, extra);
    }
    case GoalOnReach::paliers:
      if (settings.paliers.empty()) return target;
      return std::max<std::uint64_t>(settings.paliers[std::min<std::uint64_t>(k - 1, settings.paliers.size() - 1)], 1);
  }
  return target;
}

// What the event brings to a goal of this metric.
std::uint64_t goal_contribution(const GoalMetric& metric, const ZezaEventKind& kind, std::uint64_t likes,
                                bool new_follower) {
  const auto* gift = kind.get_if<ZezaEventKind::Gift>();
  switch (metric.tag) {
    case GoalMetric::Tag::likes: return likes;
    case GoalMetric::Tag::diamonds: return gift ? shown_gift(*gift).value : 0;
    case GoalMetric::Tag::follows: return new_follower ? 1 : 0;
    case GoalMetric::Tag::shares: return kind.is<ZezaEventKind::Share>() ? 1 : 0;
    case GoalMetric::Tag::gift: return gift && gift->gift_id == metric.gift_id ? shown_gift(*gift).count : 0;
  }
  return 0;
}

// The steps a goal reached by this event and had not announced yet.
struct NewSteps {
  const OverlayInstance* overlay = nullptr;
  const GoalSettings* settings = nullptr;
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

void move_goals(OverlaysState& state, const InstanceList& list, const ZezaEvent& event,
                const std::optional<Viewer>& viewer, std::uint64_t likes, const DayClock& day, std::uint64_t now,
                Pass& pass) {
  const ZezaEventKind& kind = event.kind;
  if (!kind.is<ZezaEventKind::Like>() && !kind.is<ZezaEventKind::Gift>() && !kind.is<ZezaEventKind::Follow>() &&
      !kind.is<ZezaEventKind::Share>())
    return;
  if (!has_kind(list, OverlayKind::goal_bar)) return;
  auto& goals_store = *state.stores->state.goals;
  bool follows_goal = false;
  each_of<GoalSettings>(list, [&](const auto&, const GoalSettings& settings) {
    follows_goal |= settings.metric.tag == GoalMetric::Tag::follows;
  });
  const bool new_follower =
      follows_goal && kind.is<ZezaEventKind::Follow>() && viewer && goals_store.count_follow_once(viewer->id);
  const std::string today = today_key(day);
  std::optional<overlay_store::GoalViewer> goal_viewer;
  if (viewer) goal_viewer = overlay_store::GoalViewer{viewer->id, viewer->nick, viewer->avatar};

  std::vector<NewSteps> reached;
  goals_store.with([&](Goals& goals) {
    goals.zeza_last_ms = now;
    each_of<GoalSettings>(list, [&](const auto& overlay, const GoalSettings& settings) {
      const std::uint64_t amount = goal_contribution(settings.metric, kind, likes, new_follower);
      if (amount == 0) return;
      GoalState& goal = overlay_store::goal_state_entry(goals, overlay.id, overlay_store::goal_basis(settings, today));
      pass.changed |= overlay_store::goal_add(goal, settings, amount, goal_viewer, now);
      if (goal.fired && *goal.fired < goal.laps && !settings.links.empty())
        reached.push_back({&overlay, &settings, std::uint64_t{*goal.fired} + 1, goal.laps - *goal.fired});
      goal.fired = goal.laps;
      goals.dirty = true;
    });
  });

  for (const NewSteps& steps : reached) {
    const std::uint64_t announced = std::min(steps.count, kMaxAnnouncedSteps);
    if (steps.count > kMaxAnnouncedSteps) {
      consumer_log().warn("objectif « {} » : {} paliers atteints d'un coup, règles lancées pour {}",
                          steps.overlay->name, steps.count, kMaxAnnouncedSteps);
    }
    const Viewer shown = outcome_viewer(viewer, steps.overlay->name);
    for (std::uint64_t k = steps.first; k < steps.first + announced; ++k) {
      const std::uint64_t value = step_value(*steps.settings, k);
      const std::string value_text =
          fmt::format("{} {}", format_thousands(value), metric_unit(steps.settings->metric, value >= 2));
      const std::string text = steps.settings->on_reach == GoalOnReach::stop
                                   ? fmt::format("Objectif atteint : {}", value_text)
                                   : fmt::format("Palier {} atteint : {}", k, value_text);
      consumer_log().info("objectif « {} » : {}, {} règle(s) liée(s) lancée(s)", steps.overlay->name, text,
                          steps.settings->links.size());
      for (const RuleLink& link : steps.settings->links) {
        pass.effects.linked.push_back({steps.overlay->id,
                                       shown.nick,
                                       shown.avatar,
                                       viewer ? std::optional(viewer->id) : std::nullopt,
                                       {},
                                       LinkedOutcome{text, link}});
      }
    }
  }
}

// ---- The pass ------------------------------------------------------------------------------------

// The pass over an event whose gift, when it has one, carries the name to show.
OverlayEffects apply_named_event(OverlaysState& state, const ZezaEvent& event,
                                 const std::optional<std::string>& catalogue_name, const DayClock& day);

class OverlaysConsumer final : public LiveEventConsumer {
 public:
  OverlaysConsumer(std::weak_ptr<OverlaysState> state, std::shared_ptr<const DayClock> day)
      : state_(std::move(state)), day_(std::move(day)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (auto state = state_.lock()) overlays_on_zeza_event(*state, event, *day_);
  }
  void on_live_status(const ZezaStatus& status) override {
    if (auto state = state_.lock()) overlays_live_status(*state, status);
  }
  void on_new_live(const std::string&) override {
    if (auto state = state_.lock()) overlays_begin_live(*state);
  }
  void on_action_sent(const DispatchJob& job) override {
    if (auto state = state_.lock()) overlays_action_sent(*state, job);
  }
  void on_action_result(const DispatchReport& report) override {
    if (auto state = state_.lock()) overlays_action_result(*state, report);
  }

 private:
  std::weak_ptr<OverlaysState> state_;
  std::shared_ptr<const DayClock> day_;
};

}  // namespace

void overlays_on_zeza_event(OverlaysState& state, const ZezaEvent& event, const DayClock& day) {
  OverlayEffects effects = apply_zeza_event(state, event, day);
  if (!effects.empty()) run_overlay_effects(state, std::move(effects));
}

OverlayEffects apply_zeza_event(OverlaysState& state, const ZezaEvent& event, const DayClock& day) {
  // The overlays show a gift under the catalogue's name when it knows one.
  const auto* sent = event.kind.get_if<ZezaEventKind::Gift>();
  const std::optional<std::string> catalogue_name = sent ? catalogue_gift_name(state, sent->gift_id) : std::nullopt;
  if (!catalogue_name || *catalogue_name == sent->gift_name)
    return apply_named_event(state, event, catalogue_name, day);
  ZezaEvent named = event;
  named.kind.get_if<ZezaEventKind::Gift>()->gift_name = *catalogue_name;
  return apply_named_event(state, named, catalogue_name, day);
}

namespace {

OverlayEffects apply_named_event(OverlaysState& state, const ZezaEvent& event,
                                 const std::optional<std::string>& catalogue_name, const DayClock& day) {
  const overlay_store::InstanceSnapshot snapshot = state.instances();
  const InstanceList& list = *snapshot;
  const std::uint64_t now = state.now_ms();
  const ZezaEventKind& kind = event.kind;
  Pass pass;

  const bool connected = kind.is<ZezaEventKind::Connected>();
  // A simulated live has no connection of its own: its closing never pauses a timer that follows
  // the real one (nothing simulated would ever resume it).
  if (!event.simulated && (connected || kind.is<ZezaEventKind::Disconnected>()) &&
      follow_the_live(state, list, connected, now)) {
    state.changed.notify();
    state.statuses.publish();
  }

  const std::optional<Viewer> viewer = viewer_of(event);
  state.stores->state.goals->with([&](Goals& goals) {
    goals.zeza_last_ms = now;
    const std::uint64_t since =
        goals.activity_mark_ms > now ? goals.activity_mark_ms - now : now - goals.activity_mark_ms;
    if (!goals.goals.empty() && since >= kGoalActivityMarkMs) {
      goals.activity_mark_ms = now;
      goals.dirty = true;
    }
  });
  if (state.dock.live.with([&](DockState& dock) { return dock_apply_event(dock, event, catalogue_name, now, false); }))
    state.dock.changed.notify();

  const auto* gift = kind.get_if<ZezaEventKind::Gift>();
  // Only the finished streak counts.
  if (gift && mid_streak(*gift)) return {};

  std::uint64_t likes = 0;
  bool counted = false;
  const std::optional<AlertType> alerting = alert_type(kind);
  state.live.with([&](LiveData& live) {
    if (const auto* like = kind.get_if<ZezaEventKind::Like>()) likes = like_delta(live, *like);
    if (const auto* stats = kind.get_if<ZezaEventKind::RoomStats>()) {
      const bool same = live.viewers == stats->viewers && stats->viewers <= live.peak_viewers;
      live.viewers = stats->viewers;
      live.peak_viewers = std::max(live.peak_viewers, stats->viewers);
      pass.changed |= !same && has_kind(list, OverlayKind::viewers);
    }
    if (const auto* chat = kind.get_if<ZezaEventKind::Chat>(); chat && viewer) {
      const ChatAuthor author{*viewer, event.user->moderator, event.user->subscriber};
      pass.changed |= push_chat_line(live.chat, author, chat->text, now) && has_kind(list, OverlayKind::chat);
    }
    if (alerting && viewer) counted = alert_and_remember(live, list, event, *alerting, *viewer, now, pass);
    if (event.simulated && viewer && count_simulated(live.simulated_board, kind, *viewer, now))
      pass.changed |= has_kind(list, OverlayKind::leaderboard);
  });
  if (viewer) {
    pass.changed |= apply_chat_commands(state, list, event, *viewer, now, pass.effects);
    pass.changed |= apply_tap_cards(state, list, kind, *viewer, now, pass.effects);
  }

  if (gift) {
    fill_jars(state, list, *gift, pass);
    count_win_gifts(state, list, *gift, pass);
    if (viewer) play_games(state, list, *viewer, *gift, now, pass);
  }
  if (const auto addition = timer_event(kind, likes, counted))
    add_timer_time(state, list, viewer, *addition, now, pass);

  const auto* like = kind.get_if<ZezaEventKind::Like>();
  const bool hearts = like && like->count != 0 && has_kind(list, OverlayKind::hearts);
  const bool cannon = gift && viewer && has_kind(list, OverlayKind::cannon);
  if (hearts || cannon) {
    state.live.with([&](LiveData& live) {
      if (hearts) {
        live.hearts.items.push_back({viewer, like->count, ++live.hearts.seq_counter, now});
        if (live.hearts.items.size() > kMaxHeartsBursts) live.hearts.items.pop_front();
      }
      if (cannon) {
        live.cannon.items.push_back({*viewer, shown_gift(*gift), ++live.cannon.seq_counter, now});
        if (live.cannon.items.size() > kMaxCannonShots) live.cannon.items.pop_front();
      }
    });
    pass.changed = true;
  }

  move_goals(state, list, event, viewer, likes, day, now, pass);
  if (pass.changed) state.changed.notify();
  if (pass.games_changed) state.statuses.publish();
  return std::move(pass.effects);
}

}  // namespace

void overlays_begin_live(OverlaysState& state) {
  state.live.with([](LiveData& live) {
    live.followers.clear();
    live.share_window.times.clear();
    live.share_window.next_purge_ms = 0;
  });
  // The dock starts the new live empty, under the next epoch, so that open pages drop the last
  // live's rows and totals instead of mixing them with the new ones; the connection's state stays.
  state.dock.live.with([&](DockState& dock) {
    std::string status = std::move(dock.status);
    dock = next_dock_state(dock, state.hash_seed);
    dock.status = std::move(status);
  });
  state.dock.changed.notify();
}

void overlays_live_status(OverlaysState& state, const ZezaStatus& status) {
  // A simulation starts its board afresh; a real live ends what the last simulation left, and the
  // broadcast pages stop showing a test: from now on they show the live.
  const auto* idle = std::get_if<ZezaIdle>(&status);
  const bool simulation_starts = idle && idle->simulating;
  const bool live_connected = std::holds_alternative<ZezaConnected>(status);
  if (simulation_starts || live_connected) {
    const bool cleared = state.live.with([&](LiveData& live) {
      const bool had = live.simulated_board != Board{} || (live_connected && !live.page_tests.empty());
      live.simulated_board = Board{};
      if (live_connected) live.page_tests.clear();
      return had;
    });
    if (cleared) state.changed.notify();
  }
  const std::string_view name = status_state_name(status);
  const bool changed = state.dock.live.with([&](DockState& dock) {
    if (dock.status == name) return false;
    dock.status = name;
    ++dock.version;
    return true;
  });
  if (changed) state.dock.changed.notify();
}

void overlays_action_sent(OverlaysState& state, const DispatchJob& job) {
  // The game catalogues name the action and the game; without them, the ids are the labels.
  // Looked up before the live data's lock is taken: the catalogues have locks of their own.
  const auto labels = state.action_labels_hook.call(job.action.game, job.action.action_id)
                          .value_or(std::pair{job.action.action_id, job.action.game});
  ActionRow row;
  row.action = sanitize_text(labels.first, kActionLabelMaxChars);
  row.game = sanitize_text(labels.second, kActionLabelMaxChars);
  row.viewer = {job.context.user_id.value_or(""), sanitize_text(job.context.nick, kNickMaxChars),
                platform_avatar(job.context.avatar)};
  row.at_ms = state.now_ms();
  row.dispatch_id = job.dispatch_id;
  state.live.with([&](LiveData& live) {
    row.seq = ++live.action_seq;
    live.action_rows.push_front(std::move(row));
    while (live.action_rows.size() > kMaxActionRows) live.action_rows.pop_back();
  });
  if (has_kind(*state.instances(), OverlayKind::action_feed)) state.changed.notify();
}

void overlays_action_result(OverlaysState& state, const DispatchReport& report) {
  const bool settled = state.live.with([&](LiveData& live) {
    for (ActionRow& row : live.action_rows) {
      if (row.dispatch_id != report.dispatch_id || row.status != ActionStatus::pending) continue;
      switch (report.status) {
        case DispatchStatus::Applied: row.status = ActionStatus::ok; return true;
        case DispatchStatus::Queued: return false;
        case DispatchStatus::Rejected:
        case DispatchStatus::Unsupported:
        case DispatchStatus::NotReady:
          row.status = ActionStatus::failed;
          row.message = sanitize_text(report.message, kActionMessageMaxChars);
          return true;
      }
      return false;
    }
    return false;
  });
  if (settled && has_kind(*state.instances(), OverlayKind::action_feed)) state.changed.notify();
}

std::shared_ptr<LiveEventConsumer> overlays_live_consumer(std::weak_ptr<OverlaysState> state,
                                                          std::shared_ptr<const DayClock> day) {
  return std::make_shared<OverlaysConsumer>(std::move(state), std::move(day));
}

void register_overlays_consumer(StartupContext& ctx, const std::shared_ptr<OverlaysState>& state) {
  std::shared_ptr<const DayClock> day = ctx.day_clock;
  if (!day) day = std::make_shared<SystemClock>();
  if (!ctx.live) return;
  ctx.live->add(live_position::overlays, overlays_live_consumer(state, std::move(day)), SimulatedEvents::reach);
}

}  // namespace trovalen::overlay_live
