#include "overlay_live/preview_runner.h"

#include "base/logging.h"
#include "base/saturating.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/overlay_launch.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/preview_demos.h"
#include "overlay_live/timer_additions.h"
#include "overlay_live/trigger_sounds.h"

#include <algorithm>
#include <vector>

namespace trovalen::overlay_live {
namespace {

constexpr auto preview_log = logging::logger<"trovalen_app::overlays_v2">;

using overlay_store::OverlayKind;

bool is_game(OverlayKind kind) {
  return kind == OverlayKind::battle || kind == OverlayKind::race || kind == OverlayKind::throne ||
         kind == OverlayKind::auction || kind == OverlayKind::timer;
}

AlertFocus focus_of(const LiveData& live, std::string_view id) {
  const auto found = live.preview_tests.find(id);
  if (found == live.preview_tests.end() ||
      found->second.variant > static_cast<std::uint8_t>(overlay_store::AlertType::share))
    return std::nullopt;
  return static_cast<overlay_store::AlertType>(found->second.variant);
}

// The leaderboard a press of this kind fills.
overlay_store::LeaderboardMetric board_metric(SimulationKind kind) {
  switch (kind) {
    case SimulationKind::gift: return overlay_store::LeaderboardMetric::top_gift;
    case SimulationKind::combo: return overlay_store::LeaderboardMetric::top_combo;
    case SimulationKind::likes: return overlay_store::LeaderboardMetric::likes;
    case SimulationKind::diamonds: return overlay_store::LeaderboardMetric::diamonds;
  }
  return overlay_store::LeaderboardMetric::diamonds;
}

bool is_show_kind(OverlayKind kind) {
  return kind == OverlayKind::media || kind == OverlayKind::wheel || kind == OverlayKind::loup_louve ||
         kind == OverlayKind::slots;
}

// Until when the preview is busy showing what it queued.
std::uint64_t busy_until_ms(const PreviewState& preview, OverlayKind kind, std::uint64_t now_ms) {
  if (kind == OverlayKind::alerts) return queue_end_ms(preview.alerts, now_ms);
  if (is_show_kind(kind)) return queue_end_ms(preview.shows, now_ms);
  if (kind == OverlayKind::score || kind == OverlayKind::tap_card) return queue_end_ms(preview.cards, now_ms);
  return now_ms;
}

// An identity card reaches the broadcast pages through the overlay's live card queue: the card
// the press just queued (the last waiting, else the one shown) joins it unless 10 already wait.
void queue_id_card_live(LiveData& live, const OverlaysState& state, const overlay_store::OverlayInstance& instance,
                        const PreviewState& preview, std::uint64_t now_ms) {
  const auto& settings = *instance.settings.get_if<overlay_store::IdCardSettings>();
  const PreviewCard* card = !preview.cards.waiting.empty() ? &preview.cards.waiting.back().item
                            : preview.cards.current        ? &preview.cards.current->item
                                                           : nullptr;
  if (!card) return;
  CardRequests& queue = card_queue_of(live, instance.id, card_timing(settings), state.hash_seed);
  (void)advance_cards(queue, now_ms);
  if (queue.cards.waiting.size() >= kMaxWaitingCards) return;
  (void)enqueue_card(queue, card->request, mul_saturating(settings.duration_s, 1000), now_ms);
}

// The show a press of a media, wheel, loup-louve or slots overlay plays (none for other kinds),
// drawn before the live state is touched; the French text of its refusal.
std::expected<std::optional<PreparedShow>, std::string> prepare_preview_show(
    OverlaysState& state, const overlay_store::OverlayInstance& instance) {
  const LaunchRequest request{.overlay_id = instance.id, .viewer = {}, .chain = {}, .manual = true};
  if (const auto* media = instance.settings.get_if<overlay_store::MediaSettings>()) {
    auto show = prepare_media_show(state, *media, request);
    if (!show) return std::unexpected(launch_refusal_text(show.error()));
    return std::optional(std::move(*show));
  }
  if (!is_show_kind(instance.kind())) return std::nullopt;
  auto show = state.random_source.with(
      [&](std::unique_ptr<RandomSource>& source) { return prepare_draw_show(instance, request, *source); });
  if (!show) {
    if (show.error().refusal == LaunchRefusal::draw_failed)
      preview_log().warn("tirage impossible : {}", show.error().cause);
    return std::unexpected(launch_refusal_text(show.error().refusal));
  }
  return std::optional(std::move(*show));
}

}  // namespace

std::expected<bool, std::string> run_preview(OverlaysState& state, std::string_view id, const PreviewPress& press) {
  std::optional<overlay_store::OverlayInstance> instance = state.stores->instances->find(id);
  if (!instance) return std::unexpected(kOverlayNotFoundText);
  // The boards the broadcast pages show: those of the settings as saved, before any the editor tries.
  std::vector<overlay_store::LeaderboardMetric> stored_boards;
  if (const auto* board = instance->settings.get_if<overlay_store::LeaderboardSettings>()) {
    stored_boards.push_back(board->metric);
    if (board->alterner) stored_boards.push_back(*board->alterner);
  }
  AlertFocus focus;
  state.live.with([&](const LiveData& live) {
    if (const auto found = live.preview_settings.find(id); found != live.preview_settings.end())
      instance->settings = found->second;
    focus = focus_of(live, id);
  });
  const OverlayKind kind = instance->kind();
  if (kind != OverlayKind::alerts) focus.reset();
  const std::vector<DemoGift> gifts = state.demo_gifts_hook.call().value_or(std::vector<DemoGift>{});
  const std::uint64_t now_ms = state.now_ms();
  auto show = prepare_preview_show(state, *instance);
  if (!show) return std::unexpected(std::move(show.error()));

  std::optional<overlay_store::RuleSound> sound;
  OverlayEffects effects;  // the sounds of a game's result
  bool shown_on_pages = false;
  state.live.with([&](LiveData& live) {
    PreviewState& preview = live.previews.try_emplace(instance->id, new_preview_state()).first->second;
    preview.simulations = add_saturating(preview.simulations, 1);
    const DemoDraw draw = demo_draw(preview.simulations, gifts);
    if (press.silent && is_game(kind)) return;
    const BoardPress board{press.kind ? std::optional(board_metric(*press.kind)) : std::nullopt, gifts, stored_boards};
    DemoOutcome outcome = apply_demonstration(preview, *instance, draw, focus, now_ms, board);
    if (!press.silent) effects = std::move(outcome.effects);
    if (*show) {
      // The play goes to the viewer after those already waiting, not to the press's viewer.
      const overlay_store::Viewer viewer = demo_viewer(preview.shows.waiting.size() % 9 + 1);
      (**show).play.viewer = LaunchViewer{viewer.nick, std::nullopt, viewer.id};
      (**show).play.silent = press.silent;
      (void)push_show(preview.shows, std::move((**show).play), (**show).duration_ms, now_ms);
    }
    if (!press.silent && outcome.alert_changed && preview.alerts.current) {
      const auto& alerts = *instance->settings.get_if<overlay_store::AlertsSettings>();
      const overlay_store::AlertType shown = preview.alerts.current->item.type;
      const overlay_store::AlertTypeSettings& type = shown == overlay_store::AlertType::gift        ? alerts.gift
                                                     : shown == overlay_store::AlertType::follow    ? alerts.follow
                                                     : shown == overlay_store::AlertType::subscribe ? alerts.subscribe
                                                                                                    : alerts.share;
      sound = type.sound;
    }
    if (press.show_now && kind == OverlayKind::id_card) queue_id_card_live(live, state, *instance, preview, now_ms);
    if (press.show_now && kind != OverlayKind::id_card) {
      live.page_tests[instance->id] =
          std::max(busy_until_ms(preview, kind, now_ms), add_saturating(now_ms, kPagePreviewMs));
      shown_on_pages = true;
    }
  });
  state.changed.notify();
  if (sound) {
    if (auto player = state.sound_player.load()) player->play_trigger_sound(*sound);
  }
  if (!effects.empty()) run_overlay_effects(state, std::move(effects));
  return shown_on_pages;
}

void forget_previews(OverlaysState& state, std::string_view id) {
  state.live.with([&](LiveData& live) {
    const auto drop = [&](auto& map) {
      if (const auto found = map.find(id); found != map.end()) map.erase(found);
    };
    drop(live.previews);
    drop(live.preview_settings);
    drop(live.preview_looks);
    drop(live.preview_tests);
    drop(live.page_tests);
    drop(live.preview_seqs);
  });
}

}  // namespace trovalen::overlay_live
