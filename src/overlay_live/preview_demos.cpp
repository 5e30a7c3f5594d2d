#include "overlay_live/preview_demos.h"

#include "base/saturating.h"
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

void demo_win(PreviewState& preview, const DemoDraw& draw) {
  constexpr std::int64_t kLimit = 1'000'000'000;
  const std::int64_t delta = draw.n % 3 == 0 ? -5 : 10;
  preview.win.value = std::clamp<std::int64_t>(preview.win.value + delta, -kLimit, kLimit);
  ++preview.win.gifts;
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
  return draw;
}

DemoOutcome apply_demonstration(PreviewState& preview, const overlay_store::OverlayInstance& instance,
                                const DemoDraw& draw, AlertFocus focus, std::uint64_t now_ms) {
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
    default: break;
  }
  return {};
}

}  // namespace trovalen::overlay_live
