#include "overlay_engine/demo.h"

#include "base/saturating.h"
#include "overlay_engine/game_demos.h"
#include "overlay_live/preview_demos.h"
#include "overlay_store/goal_steps.h"
#include "overlay_store/settings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::OverlayKind;

constexpr std::uint64_t kChatStepMs = 6'000;
constexpr std::uint64_t kDemoViewersNow = 1'234;
constexpr std::uint64_t kDemoViewersTotal = 2'480;
constexpr std::uint64_t kMaxDemoJarCoins = 40;
constexpr std::size_t kMaxDemoJarGifts = 8;
constexpr std::uint64_t kDemoGapMs = 1'500;
constexpr std::uint64_t kNoAlertPeriodMs = 6'500;
constexpr std::uint64_t kStillShownMs = 3'600'000;
constexpr std::uint64_t kMaxDemoLogEntries = 5;
constexpr std::uint64_t kDemoGiftStride = 37;
constexpr std::uint64_t kEventsGiftOffset = 111;
constexpr std::uint64_t kMonthsCycle = 12;
constexpr std::array<std::uint32_t, 3> kDemoGiftCounts = {1, 5, 10};

std::vector<overlay_live::DemoGift> catalogue_gifts(const overlay_live::OverlaysState& state) {
  return state.demo_gifts_hook.call().value_or(std::vector<overlay_live::DemoGift>{});
}

void demo_chat(DemoContent& demo, const overlay_store::ChatSettings& settings, std::uint64_t now_ms, bool frozen) {
  const std::uint64_t first = frozen ? 0 : now_ms / kChatStepMs;
  const std::uint64_t count = std::clamp<std::uint64_t>(settings.max_messages, 1, 5);
  for (std::uint64_t k = first + 1; k <= first + count; ++k) {
    const overlay_live::ChatAuthor author{overlay_live::demo_viewer(k % 9 + 1), k % 5 == 0, k % 3 == 0};
    overlay_live::push_chat_line(demo.state.chat, author, overlay_live::demo_chat_text(k), now_ms);
  }
  if (!frozen) demo.refresh_at_ms = (first + 1) * kChatStepMs;
}

void demo_jar(DemoContent& demo, const overlay_store::JarSettings& settings,
              const std::vector<overlay_live::DemoGift>& gifts) {
  // Without a catalogue there is no gift to drop.
  if (gifts.empty()) return;
  const std::uint64_t coins = std::clamp<std::uint64_t>(settings.capacity / 3, 1, kMaxDemoJarCoins);
  const std::size_t kinds = std::min(gifts.size(), kMaxDemoJarGifts);
  for (std::uint64_t i = 0; i < coins; ++i) {
    const overlay_live::DemoGift& gift = gifts[i % kinds];
    overlay_store::add_gift_coins(demo.state.jar, settings.capacity, settings.when_full,
                                  {.gift_id = gift.id, .coins = 1, .count = 1, .diamonds = gift.diamonds});
  }
}

// The catalogue gift "picked at step s with offset c"; none from an empty catalogue.
std::optional<overlay_store::GiftRef> picked_gift(std::span<const overlay_store::GiftRef> gifts, std::uint64_t step,
                                                  std::uint64_t offset) {
  if (gifts.empty()) return std::nullopt;
  // Reduced first: step × 37 may wrap for huge steps, the pick only needs to stay in the list.
  const std::uint64_t size = gifts.size();
  return gifts[((step % size) * kDemoGiftStride + offset % size) % size];
}

overlay_live::ShownGift shown_gift(const overlay_store::GiftRef& gift, std::uint32_t count) {
  return {gift.name, gift.id, gift.diamonds, count, mul_saturating(std::uint64_t{gift.diamonds}, count)};
}

// The smallest count from `count` whose value reaches `min_diamonds`; a free gift divides as if it
// cost one diamond.
std::uint32_t count_reaching_min(const overlay_store::GiftRef& gift, std::uint32_t count, std::uint64_t min_diamonds) {
  const std::uint64_t price = std::max<std::uint32_t>(gift.diamonds, 1);
  if (mul_saturating(price, count) >= min_diamonds) return count;
  const std::uint64_t needed = (min_diamonds + price - 1) / price;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(needed, std::numeric_limits<std::uint32_t>::max()));
}

const overlay_store::AlertTypeSettings& alert_type(const overlay_store::AlertsSettings& settings,
                                                   overlay_store::AlertType type) {
  switch (type) {
    case overlay_store::AlertType::gift: return settings.gift;
    case overlay_store::AlertType::follow: return settings.follow;
    case overlay_store::AlertType::subscribe: return settings.subscribe;
    case overlay_store::AlertType::share: return settings.share;
  }
  return settings.gift;
}

std::uint64_t shown_ms(const overlay_store::AlertTypeSettings& type) {
  return mul_saturating(std::uint64_t{type.duration_s}, 1000);
}

// When a periodic demonstration shows its item: from the period's start, for a while, within it.
struct DemoPeriod {
  std::uint64_t started_ms = 0;
  std::uint64_t shown_ms = 0;
  std::uint64_t period_ms = 0;
};

// Puts the period's item on screen (a still one for an hour when frozen) or, once its time has
// passed, leaves the screen empty until the next period.
template <typename Queue, typename Item>
void show_in_period(DemoContent& demo, Queue& queue, Item item, std::uint64_t seq, DemoPeriod period,
                    std::uint64_t now_ms, bool frozen) {
  if (frozen) {
    queue.current.emplace(std::move(item), 1, now_ms, add_saturating(now_ms, kStillShownMs));
    queue.count = 1;
    return;
  }
  const std::uint64_t until_ms = add_saturating(period.started_ms, period.shown_ms);
  if (now_ms < until_ms) {
    queue.current.emplace(std::move(item), seq, period.started_ms, until_ms);
    queue.count = seq;
    demo.refresh_at_ms = until_ms;
  } else {
    demo.refresh_at_ms = add_saturating(period.started_ms, period.period_ms);
  }
}

// One alert per period: the cycle through the enabled types, or the type a test asked for from
// when it asked.
void demo_alerts(DemoContent& demo, const overlay_store::AlertsSettings& settings,
                 std::span<const overlay_store::GiftRef> gifts, std::uint64_t now_ms, bool frozen,
                 overlay_live::PreviewTest test) {
  using overlay_store::AlertType;
  const bool focused = test.variant <= static_cast<std::uint8_t>(AlertType::share);
  AlertType type = AlertType::gift;
  std::uint64_t period_ms = 0;
  std::uint64_t started_ms = 0;
  std::uint64_t step = 0;
  std::uint64_t seq = 0;
  if (focused) {
    type = static_cast<AlertType>(test.variant);
    period_ms =
        add_saturating(shown_ms(alert_type(settings, type)) + (alert_type(settings, type).duration_s == 0), kDemoGapMs);
    step = (now_ms > test.start_ms ? now_ms - test.start_ms : 0) / period_ms + 1;
    started_ms = add_saturating(test.start_ms, mul_saturating(period_ms, step - 1));
    seq = add_saturating(test.start_ms, step);
  } else {
    std::vector<AlertType> enabled;
    for (AlertType candidate : {AlertType::gift, AlertType::follow, AlertType::subscribe, AlertType::share})
      if (alert_type(settings, candidate).enabled) enabled.push_back(candidate);
    if (enabled.empty()) {
      enabled.push_back(AlertType::gift);
      period_ms = kNoAlertPeriodMs;
    } else {
      std::uint64_t longest = 0;
      for (AlertType candidate : enabled) longest = std::max(longest, shown_ms(alert_type(settings, candidate)));
      period_ms = add_saturating(longest + (longest == 0), kDemoGapMs);
    }
    const std::uint64_t d = now_ms / period_ms;
    type = enabled[d % enabled.size()];
    started_ms = d * period_ms;
    step = d + 1;
    seq = step;
  }

  overlay_live::Alert alert{overlay_live::demo_viewer(step % 9 + 1), type, std::nullopt, 0};
  if (type == AlertType::gift) {
    const auto gift = picked_gift(gifts, step + 3, 0);
    // Without a catalogue there is no gift to show: the period passes empty.
    if (!gift) {
      if (!frozen) demo.refresh_at_ms = add_saturating(started_ms, period_ms);
      return;
    }
    alert.gift = shown_gift(*gift, kDemoGiftCounts[step % kDemoGiftCounts.size()]);
  }
  if (type == AlertType::subscribe) alert.months = static_cast<std::uint32_t>(step % kMonthsCycle) + 1;

  const std::uint64_t duration_ms = shown_ms(alert_type(settings, type));
  show_in_period(demo, demo.state.alerts, std::move(alert), seq,
                 {.started_ms = started_ms, .shown_ms = duration_ms, .period_ms = period_ms}, now_ms, frozen);
}

// The latest few events, moving on every six seconds: each entry is one of the kinds the overlay
// shows, in turn.
void demo_events(DemoContent& demo, const overlay_store::EventsSettings& settings,
                 std::span<const overlay_store::GiftRef> gifts, std::uint64_t now_ms, bool frozen) {
  const std::uint64_t first = frozen ? 0 : now_ms / kChatStepMs;
  const std::uint64_t count = std::clamp<std::uint64_t>(settings.max_entries, 1, kMaxDemoLogEntries);
  for (std::uint64_t l = first + 1; l <= first + count; ++l) {
    std::vector<overlay_live::RecentWhat> kept;
    if (settings.follows) kept.emplace_back(overlay_live::RecentFollow{});
    if (const auto gift = picked_gift(gifts, l, kEventsGiftOffset); gift && settings.gifts) {
      const std::uint32_t gifts_sent =
          count_reaching_min(*gift, kDemoGiftCounts[l % kDemoGiftCounts.size()], settings.min_diamonds);
      const overlay_live::ShownGift shown = shown_gift(*gift, gifts_sent);
      if (shown.value >= settings.min_diamonds)
        kept.emplace_back(
            overlay_live::RecentGift{shown.name, shown.gift_id, shown.diamonds, shown.count, shown.value});
    }
    if (settings.shares) kept.emplace_back(overlay_live::RecentShare{});
    if (settings.subscribes)
      kept.emplace_back(overlay_live::RecentSubscribe{static_cast<std::uint32_t>(l % kMonthsCycle) + 1});
    if (settings.results) kept.emplace_back(overlay_live::RecentResult{"Roue", "Bonus"});
    overlay_live::RecentWhat what =
        kept.empty() ? overlay_live::RecentWhat{overlay_live::RecentFollow{}} : std::move(kept[l % kept.size()]);
    overlay_live::push_recent_entry(demo.state.recent, overlay_live::demo_viewer(l % 9 + 1), std::move(what), now_ms);
  }
  if (!frozen) demo.refresh_at_ms = (first + 1) * kChatStepMs;
}

// A still board: six donors and six tappers, the catalogue's dearest gift as the period's best
// gift and its first gift in a combo (a rose without a catalogue).
overlay_live::Board demo_leaderboard(std::span<const overlay_store::GiftRef> gifts) {
  constexpr std::uint64_t kDemoRanked = 6;
  const overlay_live::DemoGift fallback = overlay_live::fallback_demo_gift();
  const overlay_store::GiftRef first =
      gifts.empty() ? overlay_store::GiftRef{fallback.id, fallback.name, fallback.diamonds} : gifts.front();
  const overlay_store::GiftRef dearest =
      gifts.empty() ? first : *std::max_element(gifts.begin(), gifts.end(), [](const auto& a, const auto& b) {
        return a.diamonds < b.diamonds;
      });
  overlay_live::Board board;
  for (std::uint64_t k = 1; k <= kDemoRanked; ++k) {
    const overlay_store::Viewer viewer = overlay_live::demo_viewer(k);
    board.donors[viewer.id] = {viewer, (kDemoRanked + 1 - k) * 150, k == 1 ? dearest : first};
    board.likes[viewer.id] = {viewer, (kDemoRanked + 1 - k) * 420};
  }
  board.top_gift = overlay_live::BestGift{overlay_live::demo_viewer(1), dearest, 0};
  board.top_combo = overlay_live::BestCombo{overlay_live::demo_viewer(2), first, 25, 0};
  return board;
}

// ---- Cards, cannon, hearts and action feed --------------------------------------------------------

constexpr std::uint64_t kEffectStepMs = 2'500;
constexpr std::uint64_t kDemoCardGapMs = 1'500;
constexpr std::uint64_t kCannonGiftOffset = 148;
constexpr std::array<std::uint32_t, 3> kCannonCounts = {5, 10, 3};
constexpr std::array<std::uint32_t, 3> kHeartsLikes = {60, 250, 120};

// One card a period: shown for the overlay's display time, then a gap of a second and a half.
void demo_card_content(DemoContent& demo, OverlayKind kind, std::uint32_t duration_s, std::uint64_t now_ms,
                       bool frozen) {
  const std::uint64_t shown_ms = mul_saturating(std::uint64_t{duration_s}, 1000);
  const std::uint64_t period_ms = add_saturating(shown_ms + (duration_s == 0), kDemoCardGapMs);
  const std::uint64_t step = now_ms / period_ms + 1;
  auto card = overlay_live::demo_card(kind, step);
  if (!card) return;
  show_in_period(demo, demo.state.cards, std::move(*card), step,
                 {.started_ms = (step - 1) * period_ms, .shown_ms = shown_ms, .period_ms = period_ms}, now_ms, frozen);
}

// One shot every two and a half seconds.
void demo_cannon(DemoContent& demo, const overlay_store::CannonSettings& settings,
                 std::span<const overlay_store::GiftRef> gifts, std::uint64_t now_ms, bool frozen) {
  const std::uint64_t step = frozen ? 0 : now_ms / kEffectStepMs;
  const std::uint64_t fired_ms = frozen ? now_ms : step * kEffectStepMs;
  if (!frozen) demo.refresh_at_ms = fired_ms + kEffectStepMs;
  const auto gift = picked_gift(gifts, step, kCannonGiftOffset);
  if (!gift) return;
  const std::uint32_t count =
      count_reaching_min(*gift, kCannonCounts[step % kCannonCounts.size()], settings.min_diamonds);
  demo.state.cannon.items.push_back(
      {overlay_live::demo_viewer(step % 9 + 1), shown_gift(*gift, count), step + 1, fired_ms});
  demo.state.cannon.seq_counter = step + 1;
}

// One batch of likes every two and a half seconds.
void demo_hearts(DemoContent& demo, std::uint64_t now_ms, bool frozen) {
  const std::uint64_t step = frozen ? 0 : now_ms / kEffectStepMs;
  const std::uint64_t sent_ms = frozen ? now_ms : step * kEffectStepMs;
  demo.state.hearts.items.push_back(
      {overlay_live::demo_viewer(step % 9 + 1), kHeartsLikes[step % kHeartsLikes.size()], step + 1, sent_ms});
  demo.state.hearts.seq_counter = step + 1;
  if (!frozen) demo.refresh_at_ms = sent_ms + kEffectStepMs;
}

// Four rows every six seconds: taken, refused, waiting, taken.
void demo_action_feed(DemoContent& demo, std::uint64_t now_ms, bool frozen) {
  using overlay_live::ActionStatus;
  constexpr std::array<ActionStatus, 4> kStatuses = {ActionStatus::ok, ActionStatus::failed, ActionStatus::pending,
                                                     ActionStatus::ok};
  const std::uint64_t step = frozen ? 0 : now_ms / kChatStepMs;
  for (std::uint64_t k = 0; k < kStatuses.size(); ++k) {
    const overlay_live::DemoActionName name = overlay_live::demo_action_name(step + k);
    overlay_live::ActionRow row{mul_saturating(step, kStatuses.size()) + k + 1,
                                std::string(name.action),
                                std::string(name.game),
                                overlay_live::demo_viewer((step + k) % 9 + 1),
                                kStatuses[k],
                                std::nullopt,
                                now_ms};
    if (row.status == ActionStatus::failed) row.message = "Jeu non démarré";
    demo.state.action_rows.push_front(std::move(row));
  }
  if (!frozen) demo.refresh_at_ms = (step + 1) * kChatStepMs;
}

// The still kinds and the chat: the demonstration a preview shows before any live.
void fill_feed_demo(DemoContent& demo, const overlay_live::OverlaysState& state,
                    const overlay_store::OverlayInstance& instance, std::span<const overlay_store::GiftRef> gifts,
                    std::uint64_t now_ms, bool frozen, overlay_live::PreviewTest test) {
  const overlay_store::OverlaySettings& settings = instance.settings;
  switch (instance.kind()) {
    case OverlayKind::alerts:
      demo_alerts(demo, *settings.get_if<overlay_store::AlertsSettings>(), gifts, now_ms, frozen, test);
      break;
    case OverlayKind::events:
      demo_events(demo, *settings.get_if<overlay_store::EventsSettings>(), gifts, now_ms, frozen);
      break;
    case OverlayKind::chat: demo_chat(demo, *settings.get_if<overlay_store::ChatSettings>(), now_ms, frozen); break;
    case OverlayKind::viewers:
      demo.state.viewers = kDemoViewersNow;
      demo.state.peak_viewers = std::max(demo.state.peak_viewers, kDemoViewersTotal);
      break;
    case OverlayKind::goal_bar: {
      const std::uint64_t target = std::max<std::uint64_t>(settings.get_if<overlay_store::GoalSettings>()->target, 1);
      demo.state.goal =
          overlay_store::GoalState{.current = std::max<std::uint64_t>(target * 3 / 5, 1), .target = target};
      break;
    }
    case OverlayKind::jar:
      demo_jar(demo, *settings.get_if<overlay_store::JarSettings>(), catalogue_gifts(state));
      break;
    case OverlayKind::word_board: demo.state.word_board = overlay_live::demo_word_board(0); break;
    case OverlayKind::leaderboard: demo.state.leaderboard = demo_leaderboard(gifts); break;
    // ---- Cards, cannon, hearts and action feed
    case OverlayKind::score:
      demo_card_content(demo, OverlayKind::score, settings.get_if<overlay_store::ScoreSettings>()->duration_s, now_ms,
                        frozen);
      break;
    case OverlayKind::tap_card:
      demo_card_content(demo, OverlayKind::tap_card, settings.get_if<overlay_store::TapCardSettings>()->duration_s,
                        now_ms, frozen);
      break;
    case OverlayKind::id_card:
      demo_card_content(demo, OverlayKind::id_card, settings.get_if<overlay_store::IdCardSettings>()->duration_s,
                        now_ms, frozen);
      break;
    case OverlayKind::cannon:
      demo_cannon(demo, *settings.get_if<overlay_store::CannonSettings>(), gifts, now_ms, frozen);
      break;
    case OverlayKind::hearts: demo_hearts(demo, now_ms, frozen); break;
    case OverlayKind::action_feed: demo_action_feed(demo, now_ms, frozen); break;
    default: break;
  }
}

}  // namespace

DemoContent make_demo_content(const overlay_live::OverlaysState& state, const overlay_store::OverlayInstance& instance,
                              std::uint64_t now_ms, bool frozen, overlay_live::PreviewTest test) {
  std::vector<overlay_store::GiftRef> gifts;
  for (const overlay_live::DemoGift& gift : catalogue_gifts(state))
    gifts.push_back({gift.id, gift.name, gift.diamonds});
  if (auto game = game_demo_content(instance, now_ms, frozen, gifts)) return std::move(*game);
  DemoContent demo{overlay_live::new_preview_state(), std::nullopt};
  fill_feed_demo(demo, state, instance, gifts, now_ms, frozen, test);
  return demo;
}

}  // namespace trovalen::overlay_engine
