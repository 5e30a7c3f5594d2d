#include "overlay_live/overlay_launch.h"

#include "audio/media_library.h"
#include "base/logging.h"
#include "base/text.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/overlays_state.h"

#include <utility>

namespace trovalen::overlay_live {
namespace {

constexpr auto overlay_launch_log = logging::logger<"trovalen_app::overlays_v2">;

using Launched = std::expected<LaunchOutcome, std::string>;
using overlay_store::OverlayKind;

std::unexpected<std::string> refused(LaunchRefusal refusal) { return std::unexpected(launch_refusal_text(refusal)); }

// Boards that know nobody, while no board is installed.
class NoCardBoards final : public CardBoards {
 public:
  std::optional<Viewer> top(Board) override { return std::nullopt; }
  std::vector<Viewer> search(Board, std::string_view, std::size_t) override { return {}; }
};

struct CardOverlay {
  CardTiming timing;
  std::optional<RuleSound> sound;
};

std::optional<CardOverlay> card_overlay(const OverlayInstance& overlay) {
  if (const auto* tap = overlay.settings.get_if<overlay_store::TapCardSettings>())
    return CardOverlay{card_timing(*tap), tap->sound};
  if (const auto* id = overlay.settings.get_if<overlay_store::IdCardSettings>())
    return CardOverlay{card_timing(*id), id->sound};
  return std::nullopt;
}

Launched launch_card(OverlaysState& state, const OverlayInstance& overlay, const CardOverlay& card,
                     const LaunchRequest& request) {
  Viewer viewer;
  if (auto boards = state.card_boards.load()) {
    viewer = card_launch_viewer(overlay.kind(), request, *boards);
  } else {
    NoCardBoards none;
    viewer = card_launch_viewer(overlay.kind(), request, none);
  }
  const std::uint64_t now_ms = state.now_ms();
  struct Queued {
    Launched result = refused(LaunchRefusal::cards_full);
    bool changed = false;
    bool shown = false;  // a card came on screen: its sound plays
  };
  const Queued queued = state.live.with([&](LiveData& live) {
    Queued out;
    CardRequests& queue = card_queue_of(live, overlay.id, card.timing, state.hash_seed);
    const auto shown_seq = [&] { return queue.cards.current ? std::optional(queue.cards.current->seq) : std::nullopt; };
    const auto before = shown_seq();
    out.changed = advance_queue(queue.cards, now_ms).changed();
    if (queue.cards.waiting.size() < kMaxWaitingCards) {
      const std::uint64_t seq = enqueue_card(queue, CardRequest{std::move(viewer), std::nullopt},
                                             mul_saturating(card.timing.duration_s, 1000), now_ms);
      out.changed = true;
      out.result = shown_seq() == seq ? LaunchOutcome{LaunchOutcome::Kind::started, 0}
                                      : LaunchOutcome{LaunchOutcome::Kind::queued, queue.cards.waiting.size()};
    }
    out.shown = shown_seq().has_value() && shown_seq() != before;
    return out;
  });
  if (queued.shown && card.sound) run_overlay_effects(state, OverlayEffects{{*card.sound}, {}, {}});
  if (queued.changed) state.changed.notify();
  return queued.result;
}

Launched queue_show(OverlaysState& state, const OverlayInstance& overlay, PreparedShow show) {
  const std::uint64_t now_ms = state.now_ms();
  bool warn = false;
  ShowLaunch launch = state.live.with([&](LiveData& live) {
    ShowLaunch done = queue_show_launch(live.shows[overlay.id], launch_slot_entry(live.launch_marks, overlay.id),
                                        overlay, live.last_results, std::move(show), now_ms);
    if (!done.result) warn = purge_event_cache(live.launch_throttle, overlay.id, now_ms);
    return done;
  });
  if (warn) {
    const std::string warning = full_queue_warning(overlay.name);
    overlay_launch_log().warn("{}", warning);
    state.notice_hook.call(warning);
  }
  const bool notify = launch.changed || !launch.effects.empty();
  run_overlay_effects(state, std::move(launch.effects));
  if (notify) state.changed.notify();
  if (!launch.result) return refused(launch.result.error());
  return *launch.result;
}

}  // namespace

std::expected<PreparedShow, LaunchRefusal> prepare_media_show(const OverlaysState& state,
                                                              const overlay_store::MediaSettings& settings,
                                                              const LaunchRequest& request) {
  if (!settings.media) return std::unexpected(LaunchRefusal::no_media);
  auto item = state.media_library ? state.media_library->find(*settings.media) : std::nullopt;
  if (!item) return std::unexpected(LaunchRefusal::media_missing);
  return media_show(settings, item->file, item->kind == audio::MediaKind::video, item->duration_ms, request);
}

Launched launch_overlay(OverlaysState& state, const LaunchRequest& request) {
  const auto overlay = state.stores->instances->find(request.overlay_id);
  if (!overlay) return refused(LaunchRefusal::not_found);
  if (!is_launchable_kind(overlay->kind())) return refused(LaunchRefusal::not_launchable);
  if (const auto refusal = check_launch_chain(overlay->id, request.chain)) {
    overlay_launch_log().info("{}", chain_refusal_log(overlay->name, *refusal));
    return refused(*refusal);
  }
  if (const auto card = card_overlay(*overlay)) return launch_card(state, *overlay, *card, request);
  if (const auto* media = overlay->settings.get_if<overlay_store::MediaSettings>()) {
    auto show = prepare_media_show(state, *media, request);
    if (!show) return refused(show.error());
    return queue_show(state, *overlay, std::move(*show));
  }
  auto show = state.random_source.with(
      [&](std::unique_ptr<RandomSource>& source) { return prepare_draw_show(*overlay, request, *source); });
  if (!show) {
    if (show.error().refusal == LaunchRefusal::draw_failed)
      overlay_launch_log().warn("tirage impossible : {}", show.error().cause);
    return refused(show.error().refusal);
  }
  return queue_show(state, *overlay, std::move(*show));
}

std::expected<std::string, std::string> launch_screen(const OverlaysState& state, const std::string& page_id,
                                                      const std::string& payload) {
  auto shown = state.screen_launcher.call(page_id, payload);
  if (!shown) return std::unexpected(std::string(kScreensGoneText));
  return std::move(*shown);
}

LinkedLaunch overlay_launcher(std::weak_ptr<OverlaysState> handle) {
  return [handle = std::move(handle)](const LaunchRequest& request) -> Launched {
    auto state = handle.lock();
    if (!state) return std::unexpected(std::string(kOverlaysGoneText));
    return launch_overlay(*state, request);
  };
}

OverlayGameDeps overlay_game_deps(std::weak_ptr<OverlaysState> handle) {
  OverlayGameDeps deps;
  deps.launch = overlay_launcher(handle);
  deps.launch_screen = [handle = std::move(handle)](
                           const std::string& page_id,
                           const std::string& nick) -> std::expected<std::string, std::string> {
    auto state = handle.lock();
    if (!state) return std::unexpected(std::string(kOverlaysGoneText));
    return launch_screen(*state, page_id, nick);
  };
  return deps;
}

std::string streamer_launch_name(const std::optional<std::string>& tiktok_username) {
  // A view of the stored name itself: value_or's copy would go at the end of this line.
  std::string_view name = tiktok_username ? trim_white_space(*tiktok_username) : std::string_view{};
  while (name.starts_with('@')) name.remove_prefix(1);
  std::string cleaned = sanitize_text(name, 64);
  if (trim_white_space(cleaned).empty()) return "Le streamer";
  return cleaned;
}

}  // namespace trovalen::overlay_live
