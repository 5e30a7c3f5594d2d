#include "overlay_live/preview_demos.h"

#include "base/saturating.h"
#include "overlay_live/game_commands.h"
#include "overlay_live/game_steps.h"
#include "overlay_live/tallies.h"
#include "overlay_store/games_store.h"
#include "overlay_store/goal_steps.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AlertType;
using overlay_store::OverlayKind;

constexpr std::array<std::string_view, 7> kDemoChatTexts = {
    "Salut tout le monde !",
    "Trop fort 🔥",
    "GG !",
    "On veut la suite",
    "Bonsoir le live 👋",
    "Ça marche trop bien",
    "Franchement ce live est incroyable, on reste jusqu'au bout ce soir avec toute l'équipe !",
};
constexpr std::array<std::uint64_t, 5> kDemoViewerCounts = {120, 340, 280, 510, 460};
constexpr std::array<std::uint32_t, 3> kDemoLikeBatches = {12, 60, 250};
constexpr std::uint32_t kMonthsCycle = 12;

std::uint64_t value_of(const DemoGift& gift, std::uint64_t count) { return mul_saturating(gift.diamonds, count); }

// The smallest count from `count` whose value reaches `min_diamonds` (a free gift never does).
std::uint32_t count_reaching(const DemoGift& gift, std::uint32_t count, std::uint64_t min_diamonds) {
  if (gift.diamonds == 0 || value_of(gift, count) >= min_diamonds) return count;
  const std::uint64_t needed = (min_diamonds + gift.diamonds - 1) / gift.diamonds;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(needed, std::numeric_limits<std::uint32_t>::max()));
}

ShownGift shown(const DemoGift& gift, std::uint32_t count) {
  return ShownGift{gift.name, gift.id, gift.diamonds, count, value_of(gift, count)};
}

template <class Item>
void keep_latest(LatestItems<Item>& ring, Item item, std::size_t cap) {
  ring.items.push_back(std::move(item));
  while (ring.items.size() > cap) ring.items.pop_front();
}

const overlay_store::AlertTypeSettings& type_settings(const overlay_store::AlertsSettings& settings, AlertType type) {
  switch (type) {
    case AlertType::gift: return settings.gift;
    case AlertType::follow: return settings.follow;
    case AlertType::subscribe: return settings.subscribe;
    case AlertType::share: return settings.share;
  }
  return settings.gift;
}

DemoOutcome demo_alert(PreviewState& preview, const overlay_store::AlertsSettings& settings, const DemoDraw& draw,
                       AlertFocus focus, std::uint64_t now_ms) {
  AlertType type = AlertType::gift;
  if (focus) {
    // The focused type is shown at once, whatever was on screen or waiting.
    preview.alerts.current.reset();
    preview.alerts.waiting.clear();
    preview.alerts.next_allowed_ms = 0;
    type = *focus;
  } else {
    std::vector<AlertType> enabled;
    for (AlertType candidate : {AlertType::gift, AlertType::follow, AlertType::subscribe, AlertType::share})
      if (type_settings(settings, candidate).enabled) enabled.push_back(candidate);
    if (!enabled.empty()) type = enabled[(draw.n - 1) % enabled.size()];
  }
  Alert alert{draw.viewer, type, std::nullopt};
  if (type == AlertType::gift) alert.gift = shown(draw.gift, draw.count);
  const auto before = preview.alerts.current ? std::optional(preview.alerts.current->seq) : std::nullopt;
  (void)push(preview.alerts, std::move(alert), mul_saturating(type_settings(settings, type).duration_s, 1000), now_ms);
  const auto after = preview.alerts.current ? std::optional(preview.alerts.current->seq) : std::nullopt;
  return {.alert_changed = after && after != before};
}

void demo_chat(PreviewState& preview, const DemoDraw& draw, std::uint64_t now_ms) {
  const ChatAuthor author{draw.viewer, draw.n % 3 == 0, draw.n % 5 == 0};
  push_chat_line(preview.chat, author, demo_chat_text(draw.n), now_ms);
}

void demo_recent(PreviewState& preview, const overlay_store::EventsSettings& settings, const DemoDraw& draw,
                 std::uint64_t now_ms) {
  const std::uint32_t count = count_reaching(draw.gift, draw.count, settings.min_diamonds);
  std::vector<RecentWhat> candidates;
  if (settings.follows) candidates.emplace_back(RecentFollow{});
  if (settings.gifts)
    candidates.emplace_back(
        RecentGift{draw.gift.name, draw.gift.id, draw.gift.diamonds, count, value_of(draw.gift, count)});
  if (settings.shares) candidates.emplace_back(RecentShare{});
  if (settings.subscribes)
    candidates.emplace_back(RecentSubscribe{static_cast<std::uint32_t>(draw.n % kMonthsCycle) + 1});
  if (settings.results) candidates.emplace_back(RecentResult{"Roue", "Bonus"});
  RecentWhat what = candidates.empty() ? RecentWhat{RecentFollow{}} : candidates[(draw.n - 1) % candidates.size()];
  push_recent_entry(preview.recent, draw.viewer, std::move(what), now_ms);
}

void demo_jar(PreviewState& preview, const overlay_store::JarSettings& settings, const DemoDraw& draw) {
  const std::uint64_t value = value_of(draw.gift, draw.count);
  std::uint64_t pieces = 1;
  if (draw.gift.diamonds != 0 && value >= settings.min_diamonds) {
    pieces = settings.coin_mode == overlay_store::JarCoinMode::per_coins
                 ? std::max<std::uint64_t>(value / std::max<std::uint32_t>(settings.coins_per_piece, 1), 1)
                 : draw.count;
    pieces = std::min<std::uint64_t>(pieces, std::max<std::uint32_t>(settings.max_per_send, 1));
  }
  overlay_store::add_gift_coins(preview.jar, settings.capacity, settings.when_full,
                                {.gift_id = draw.gift.id, .coins = pieces, .count = draw.count, .diamonds = value});
}

void demo_goal(PreviewState& preview, const overlay_store::GoalSettings& settings, const DemoDraw& draw,
               std::uint64_t now_ms) {
  const std::uint64_t target = std::max<std::uint64_t>(settings.target, 1);
  overlay_store::GoalState goal = preview.goal.value_or(overlay_store::GoalState{.target = target});
  if (settings.on_reach == overlay_store::GoalOnReach::stop && goal.current >= goal.target)
    goal = overlay_store::GoalState{.target = target};
  const overlay_store::GoalViewer viewer{draw.viewer.id, draw.viewer.nick, std::nullopt};
  (void)overlay_store::goal_add(goal, settings, std::max<std::uint64_t>(goal.target / 5, 1), viewer, now_ms);
  preview.goal = std::move(goal);
}

void demo_word_hits(PreviewState& preview, const DemoDraw& draw) {
  auto& board = preview.word_board;
  if (!board || board->entries.empty()) board = demo_word_board(draw.n);
  for (std::uint64_t k = 0; k < 4; ++k) {
    const overlay_store::Viewer viewer = demo_viewer((3 * draw.n + k) % 9 + 1);
    record_word_hit(*board, viewer.id, viewer.nick, std::nullopt, (draw.n + k) % 5 + 1);
  }
}

// ---- Leaderboards ---------------------------------------------------------------------------------

constexpr std::uint64_t kDemoBoardRows = 5;

overlay_store::GiftRef gift_ref(const DemoGift& gift) { return {gift.id, gift.name, gift.diamonds}; }

// Fills the part of `metric` of a press's board afresh: five demo viewers from the press's viewer
// on, ranked in that order, each with a gift of the list from the press's gift on; the record
// boards hold the press's viewer with the press's gift (a combo of ten times the press's count).
void fill_demo_board(Board& board, overlay_store::LeaderboardMetric metric, const DemoDraw& draw,
                     std::span<const DemoGift> gifts) {
  using overlay_store::LeaderboardMetric;
  const auto gift_at = [&](std::uint64_t k) {
    if (gifts.empty()) return fallback_demo_gift();
    return gifts[(37 * ((draw.n + k) % gifts.size())) % gifts.size()];
  };
  const std::uint64_t step = draw.n % 10;
  switch (metric) {
    case LeaderboardMetric::diamonds:
      board.donors.clear();
      for (std::uint64_t k = 0; k < kDemoBoardRows; ++k) {
        const overlay_store::Viewer viewer = demo_viewer((draw.n + k) % 9 + 1);
        board.donors[viewer.id] = {viewer, (kDemoBoardRows - k) * 150 + step * 10, gift_ref(gift_at(k))};
      }
      break;
    case LeaderboardMetric::likes:
      board.likes.clear();
      for (std::uint64_t k = 0; k < kDemoBoardRows; ++k) {
        const overlay_store::Viewer viewer = demo_viewer((draw.n + k) % 9 + 1);
        board.likes[viewer.id] = {viewer, (kDemoBoardRows - k) * 420 + step * 12};
      }
      break;
    case LeaderboardMetric::top_gift: board.top_gift = BestGift{draw.viewer, gift_ref(draw.gift), 0}; break;
    case LeaderboardMetric::top_combo:
      board.top_combo = BestCombo{draw.viewer, gift_ref(draw.gift), 10 * draw.count, 0};
      break;
  }
}

// The board asked for, and the overlay's second board when it alternates between two.
void demo_leaderboard(PreviewState& preview, const overlay_store::LeaderboardSettings& settings, const DemoDraw& draw,
                      const BoardPress& press) {
  Board& board = preview.leaderboard ? *preview.leaderboard : preview.leaderboard.emplace();
  const overlay_store::LeaderboardMetric asked = press.metric.value_or(settings.metric);
  fill_demo_board(board, asked, draw, press.gifts);
  if (settings.alterner && *settings.alterner != asked) fill_demo_board(board, *settings.alterner, draw, press.gifts);
  if (press.metric) return;
  for (const overlay_store::LeaderboardMetric metric : press.stored) {
    if (metric != asked && metric != settings.alterner) fill_demo_board(board, metric, draw, press.gifts);
  }
}

void demo_win(PreviewState& preview, const DemoDraw& draw) {
  constexpr std::int64_t kLimit = 1'000'000'000;
  const std::int64_t delta = draw.n % 3 == 0 ? -5 : 10;
  preview.win.value = std::clamp<std::int64_t>(preview.win.value + delta, -kLimit, kLimit);
  ++preview.win.gifts;
}

// ---- Games: one contribution to the preview's own game, started when it needs to be ------------

constexpr std::uint64_t kMaxDemoAuctionExtensionMs = 1'800'000;
constexpr std::uint32_t kMaxDemoAuctionS = 30;

// The preview's game of the overlay's kind (a fresh one when it holds none or another kind's),
// brought up to `now_ms` first: a clock that ran out between two presses ends its game, and a
// finished game due to start again starts.
overlay_store::GameState& preview_game(PreviewState& preview, const overlay_store::OverlayInstance& instance,
                                       std::uint64_t now_ms, DemoOutcome& outcome) {
  if (!preview.game || !game_fits_kind(*preview.game, instance.kind()))
    preview.game = fresh_game_state(instance.kind());
  const GameAdvance advance = advance_game_state(*preview.game, instance, now_ms);
  if (advance.outcome) collect_effect_sound(outcome.effects, *advance.outcome);
  return *preview.game;
}

void collect(DemoOutcome& outcome, const std::optional<GameOutcome>& result) {
  if (result) collect_effect_sound(outcome.effects, *result);
}

// A refusal (the game already runs) is no error for a demonstration.
void start_game(overlay_store::GameState& game, const overlay_store::OverlaySettings& settings, std::uint64_t now_ms) {
  (void)apply_game_control(game, settings, GameControl::start, now_ms);
}

void demo_battle(PreviewState& preview, const overlay_store::OverlayInstance& instance, const DemoDraw& draw,
                 std::uint64_t now_ms, DemoOutcome& outcome) {
  const auto& settings = *instance.settings.get_if<BattleSettings>();
  overlay_store::GameState& game = preview_game(preview, instance, now_ms, outcome);
  if (overlay_store::game_status(game) != GameStatus::running) start_game(game, instance.settings, now_ms);
  auto& battle = std::get<BattleState>(game);
  const std::size_t side = draw.n % 2;
  const bool to_goal = settings.mode == overlay_store::BattleMode::goal;
  const std::uint64_t amount = to_goal ? std::max<std::uint64_t>(settings.goal / 10, 1) : 100;
  auto& score = battle.scores.teams[side];
  score = add_saturating(score, amount);
  add_to_tally(battle.tops.teams[side], draw.viewer, amount, now_ms);
  if (to_goal && score >= settings.goal)
    collect(outcome, battle_finish(battle, settings, overlay_store::BattleWinner::won_by(side), now_ms));
}

void demo_race(PreviewState& preview, const overlay_store::OverlayInstance& instance, const DemoDraw& draw,
               std::uint64_t now_ms, DemoOutcome& outcome) {
  const auto& settings = *instance.settings.get_if<RaceSettings>();
  overlay_store::GameState& game = preview_game(preview, instance, now_ms, outcome);
  auto& race = std::get<RaceState>(game);
  // A race that restarts by itself is left to wait for its restart.
  if (race.status == GameStatus::finished && settings.auto_restart) return;
  if (race.status != GameStatus::running) start_game(game, instance.settings, now_ms);
  const std::uint64_t amount =
      std::max({mul_saturating(settings.finish_coins, 35) / 100, std::uint64_t{settings.min_coins}, std::uint64_t{1}});
  collect(outcome, race_step(race, settings, demo_viewer(draw.n % 3 + 1), amount, now_ms));
}

std::uint64_t tally_total(const Tally& tally, const std::string& viewer_id) {
  const auto row = std::ranges::find(tally.entries, viewer_id, [](const TallyEntry& e) { return e.viewer.id; });
  return row == tally.entries.end() ? 0 : row->total;
}

void demo_throne(PreviewState& preview, const overlay_store::OverlayInstance& instance, const DemoDraw& draw,
                 std::uint64_t now_ms, DemoOutcome& outcome) {
  const auto& settings = *instance.settings.get_if<ThroneSettings>();
  overlay_store::GameState& game = preview_game(preview, instance, now_ms, outcome);
  // A throne held idle would take no challenge: the demonstration opens it.
  if (overlay_store::game_status(game) != GameStatus::running) start_game(game, instance.settings, now_ms);
  auto& throne = std::get<ThroneState>(game);
  std::uint64_t lead = 0;
  if (throne.king) {
    const std::uint64_t king = tally_total(throne.tally, throne.king->id);
    const std::uint64_t mine = tally_total(throne.tally, draw.viewer.id);
    lead = king > mine ? king - mine : 0;
  }
  const std::uint64_t amount =
      std::max<std::uint64_t>(add_saturating(lead, (draw.n % 5) * 10 + 10), settings.min_coins);
  collect(outcome, throne_step(throne, settings, draw.viewer, amount, now_ms));
}

void demo_auction(PreviewState& preview, const overlay_store::OverlayInstance& instance, const DemoDraw& draw,
                  std::uint64_t now_ms, DemoOutcome& outcome) {
  const auto& settings = *instance.settings.get_if<AuctionSettings>();
  overlay_store::GameState& game = preview_game(preview, instance, now_ms, outcome);
  if (overlay_store::game_status(game) != GameStatus::running) {
    // A demonstration auction runs half a minute at most.
    overlay_store::OverlaySettings shorter = instance.settings;
    auto& short_settings = *shorter.get_if<AuctionSettings>();
    short_settings.duration_s = std::min(short_settings.duration_s, kMaxDemoAuctionS);
    start_game(game, shorter, now_ms);
  }
  auto& auction = std::get<AuctionState>(game);
  const std::uint64_t bid = mul_saturating(std::max<std::uint64_t>(settings.min_coins, 10), (draw.n % 5) * 5 + 5);
  const bool open =
      auction.status == GameStatus::running && (!auction.clock.ends_at_ms || *auction.clock.ends_at_ms > now_ms);
  if (!open || bid < settings.min_coins) return;
  add_to_tally(auction.tally, demo_viewer(draw.n % 7 + 1), bid, now_ms);
  // One extension per auction, and only when the end is close.
  if (!settings.extend || auction.extended_ms != 0) return;
  const std::uint64_t remaining = auction.clock.ends_at_ms ? *auction.clock.ends_at_ms - now_ms : auction.clock.left_ms;
  const std::uint64_t wanted = std::uint64_t{settings.extend_s} * 1000;
  if (remaining >= wanted) return;
  const std::uint64_t add = std::min(wanted - remaining, kMaxDemoAuctionExtensionMs);
  auction.clock = {add_saturating(now_ms, remaining + add), 0};
  auction.extended_ms = add;
}

void demo_timer(PreviewState& preview, const overlay_store::OverlayInstance& instance, const DemoDraw& draw,
                std::uint64_t now_ms, DemoOutcome& outcome) {
  constexpr std::array<std::uint32_t, 4> kTimerCounts = {1, 5, 10, 3};
  const auto& settings = *instance.settings.get_if<TimerSettings>();
  overlay_store::GameState& game = preview_game(preview, instance, now_ms, outcome);
  const GameStatus status = overlay_store::game_status(game);
  if (status == GameStatus::idle || status == GameStatus::finished) start_game(game, instance.settings, now_ms);
  auto& timer = std::get<TimerState>(game);
  const DemoGift& gift = draw.timer_gift;
  const std::uint32_t count = kTimerCounts[draw.n % kTimerCounts.size()];
  const TimerGift event{
      {gift.id, gift.name, gift.diamonds}, count, mul_saturating(std::max<std::uint32_t>(gift.diamonds, 1), count)};
  if (timer_add(timer, settings, draw.viewer, event, now_ms)) return;
  // Settings that give a gift no time still show time coming in: a second by coin.
  TimerSettings by_coin = settings;
  by_coin.gift_mode = overlay_store::TimerGiftMode::per_coin;
  by_coin.per_coin_s = 1;
  (void)timer_add(timer, by_coin, draw.viewer, event, now_ms);
}

// ---- Action feed and viewer cards ---------------------------------------------------------------

constexpr std::array<DemoActionName, 4> kDemoActions = {{
    {"Argent +10 000", "Farming Simulator 25"},
    {"Pluie de TNT", "Minecraft"},
    {"Spawn zombie", "7 Days to Die"},
    {"Météo : orage", "Farming Simulator 25"},
}};

void demo_action(PreviewState& preview, const DemoDraw& draw, std::uint64_t now_ms) {
  const DemoActionName demo = demo_action_name(draw.n);
  ActionRow row{draw.n, std::string(demo.action), std::string(demo.game), draw.viewer, ActionStatus::ok, std::nullopt,
                now_ms};
  if (draw.n % 3 == 1) row.status = ActionStatus::pending;
  if (draw.n % 3 == 0) {
    row.status = ActionStatus::failed;
    row.message = "Jeu non démarré";
  }
  preview.action_rows.push_front(std::move(row));
  while (preview.action_rows.size() > kMaxActionRows) preview.action_rows.pop_back();
}

constexpr std::array<std::uint64_t, 5> kDemoTaps = {15'420, 8'310, 100'000, 2'750, 47'900};
constexpr std::array<std::uint32_t, 5> kDemoTapRanks = {3, 7, 1, 18, 2};
constexpr std::array<std::uint64_t, 5> kDemoMilestones = {10'000, 1'000, 100'000, 1'000, 10'000};

template <class Settings>
void queue_demo_card(PreviewState& preview, const Settings& settings, PreviewCard card, std::uint64_t now_ms) {
  (void)push(preview.cards, std::move(card), mul_saturating(settings.duration_s, 1000), now_ms);
}

void demo_cards(PreviewState& preview, const overlay_store::OverlayInstance& instance, const DemoDraw& draw,
                std::uint64_t now_ms, DemoOutcome& outcome) {
  auto card = demo_card(instance.kind(), draw.n);
  if (!card) return;
  const overlay_store::OverlaySettings& settings = instance.settings;
  if (const auto* score = settings.get_if<overlay_store::ScoreSettings>()) {
    queue_demo_card(preview, *score, std::move(*card), now_ms);
  } else if (const auto* tap = settings.get_if<overlay_store::TapCardSettings>()) {
    queue_demo_card(preview, *tap, std::move(*card), now_ms);
    if (tap->sound) outcome.effects.sounds.push_back(*tap->sound);
  } else if (const auto* id = settings.get_if<overlay_store::IdCardSettings>()) {
    queue_demo_card(preview, *id, std::move(*card), now_ms);
    if (id->sound) outcome.effects.sounds.push_back(*id->sound);
  }
}

}  // namespace

std::string_view demo_chat_text(std::uint64_t k) {
  return kDemoChatTexts[(k + kDemoChatTexts.size() - 1) % kDemoChatTexts.size()];
}

overlay_store::WordState demo_word_board(std::uint64_t b) {
  overlay_store::WordState board;
  for (std::uint64_t i = 1; i <= 10; ++i) {
    const overlay_store::Viewer viewer = demo_viewer(i);
    // (i × b) mod 7 − 12 i + 133 stays above 0 for i up to 10.
    record_word_hit(board, viewer.id, viewer.nick, std::nullopt, (i * b) % 7 + 133 - 12 * i);
  }
  return board;
}

DemoActionName demo_action_name(std::uint64_t row) { return kDemoActions[row % kDemoActions.size()]; }

std::optional<PreviewCard> demo_card(OverlayKind kind, std::uint64_t n) {
  PreviewCard card{CardRequest{demo_viewer(n % 9 + 1), std::nullopt}, 0, std::nullopt};
  switch (kind) {
    case OverlayKind::score: {
      const std::uint64_t k = n % 10;
      card.value = (11 - k) * 250;
      card.rank = static_cast<std::uint32_t>(k + 1);
      return card;
    }
    case OverlayKind::tap_card: {
      const std::size_t k = n % kDemoTaps.size();
      card.value = kDemoTaps[k];
      card.rank = kDemoTapRanks[k];
      if (n % 3 == 0) card.request.milestone = kDemoMilestones[k];
      return card;
    }
    // An identity card reads everything from the viewer; its number is its place in the queue.
    case OverlayKind::id_card: return card;
    default: return std::nullopt;
  }
}

DemoGift fallback_demo_gift() { return DemoGift{"Rose", 5655, 1}; }

overlay_store::Viewer demo_viewer(std::uint64_t number) {
  return overlay_store::Viewer{"apercu-" + std::to_string(number), "Viewer " + std::to_string(number), std::nullopt};
}

DemoDraw demo_draw(std::uint64_t n, std::span<const DemoGift> gifts) {
  DemoDraw draw;
  draw.n = n;
  draw.viewer_number = static_cast<std::uint32_t>(n % 9) + 1;
  draw.viewer = demo_viewer(draw.viewer_number);
  // 37 × n may wrap for huge n; the rotation only needs to stay within the list.
  draw.gift = gifts.empty() ? fallback_demo_gift() : gifts[(37 * (n % gifts.size())) % gifts.size()];
  constexpr std::array<std::uint32_t, 3> kCounts = {1, 5, 10};
  draw.count = kCounts[n % 3];
  const std::size_t first_ten = std::min<std::size_t>(gifts.size(), 10);
  draw.timer_gift = gifts.empty() ? fallback_demo_gift() : gifts[(3 * (n % first_ten) + 1) % first_ten];
  return draw;
}

DemoOutcome apply_demonstration(PreviewState& preview, const overlay_store::OverlayInstance& instance,
                                const DemoDraw& draw, AlertFocus focus, std::uint64_t now_ms, const BoardPress& board) {
  const overlay_store::OverlaySettings& settings = instance.settings;
  switch (instance.kind()) {
    case OverlayKind::alerts:
      return demo_alert(preview, *settings.get_if<overlay_store::AlertsSettings>(), draw, focus, now_ms);
    case OverlayKind::chat: demo_chat(preview, draw, now_ms); break;
    case OverlayKind::events:
      demo_recent(preview, *settings.get_if<overlay_store::EventsSettings>(), draw, now_ms);
      break;
    case OverlayKind::viewers: {
      const std::uint64_t count = kDemoViewerCounts[draw.n % kDemoViewerCounts.size()];
      preview.viewers = count;
      preview.peak_viewers = std::max(preview.peak_viewers, count);
      break;
    }
    case OverlayKind::jar: demo_jar(preview, *settings.get_if<overlay_store::JarSettings>(), draw); break;
    case OverlayKind::goal_bar:
      demo_goal(preview, *settings.get_if<overlay_store::GoalSettings>(), draw, now_ms);
      break;
    case OverlayKind::cannon: {
      const auto& cannon = *settings.get_if<overlay_store::CannonSettings>();
      const std::uint32_t count = count_reaching(draw.gift, draw.count, cannon.min_diamonds);
      keep_latest(preview.cannon,
                  CannonShot{draw.viewer, shown(draw.gift, count), ++preview.cannon.seq_counter, now_ms},
                  kMaxCannonShots);
      break;
    }
    case OverlayKind::hearts:
      keep_latest(preview.hearts,
                  HeartsBurst{draw.viewer, kDemoLikeBatches[(draw.n - 1) % kDemoLikeBatches.size()],
                              ++preview.hearts.seq_counter, now_ms},
                  kMaxHeartsBursts);
      break;
    case OverlayKind::win: demo_win(preview, draw); break;
    case OverlayKind::word_board: demo_word_hits(preview, draw); break;
    case OverlayKind::leaderboard:
      demo_leaderboard(preview, *settings.get_if<overlay_store::LeaderboardSettings>(), draw, board);
      break;
    default: break;
  }
  // ---- Games
  DemoOutcome outcome;
  switch (instance.kind()) {
    case OverlayKind::battle: demo_battle(preview, instance, draw, now_ms, outcome); break;
    case OverlayKind::race: demo_race(preview, instance, draw, now_ms, outcome); break;
    case OverlayKind::throne: demo_throne(preview, instance, draw, now_ms, outcome); break;
    case OverlayKind::auction: demo_auction(preview, instance, draw, now_ms, outcome); break;
    case OverlayKind::timer: demo_timer(preview, instance, draw, now_ms, outcome); break;
    default: break;
  }
  // ---- Action feed and viewer cards
  if (instance.kind() == OverlayKind::action_feed) demo_action(preview, draw, now_ms);
  demo_cards(preview, instance, draw, now_ms, outcome);
  return outcome;
}

}  // namespace trovalen::overlay_live
