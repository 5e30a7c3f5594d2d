#include "overlay_live/launch.h"

#include "base/saturating.h"
#include "overlay_live/timer_additions.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace trovalen::overlay_live {

using overlay_store::OverlayKind;

std::string launch_refusal_text(LaunchRefusal refusal) {
  switch (refusal) {
    case LaunchRefusal::not_found: return kOverlayNotFoundText;
    case LaunchRefusal::not_launchable: return "Cet overlay ne se lance pas.";
    case LaunchRefusal::loop: return "Lancement ignoré : cet overlay se relancerait lui-même (boucle).";
    case LaunchRefusal::too_deep: return "Lancement ignoré : profondeur maximale 2 atteinte.";
    case LaunchRefusal::draw_failed: return "Tirage impossible : réessayez.";
    case LaunchRefusal::cards_full: return "File d'attente pleine (10) : lancement refusé.";
    case LaunchRefusal::no_media: return "Choisissez d'abord un média pour cet overlay.";
    case LaunchRefusal::media_missing: return "Média introuvable : choisissez-en un autre.";
    case LaunchRefusal::shows_full: return "File d'attente pleine (20) : lancement refusé.";
  }
  return {};
}

bool is_launchable_kind(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::tap_card:
    case OverlayKind::id_card:
    case OverlayKind::media:
    case OverlayKind::wheel:
    case OverlayKind::loup_louve:
    case OverlayKind::slots: return true;
    default: return false;
  }
}

std::optional<LaunchRefusal> check_launch_chain(std::string_view overlay_id, const std::vector<std::string>& chain) {
  if (std::find(chain.begin(), chain.end(), overlay_id) != chain.end()) return LaunchRefusal::loop;
  if (chain.size() >= 2) return LaunchRefusal::too_deep;
  return std::nullopt;
}

std::string chain_refusal_log(std::string_view overlay_name, LaunchRefusal refusal) {
  return fmt::format("overlay « {} » : {}", overlay_name, launch_refusal_text(refusal));
}

std::expected<WheelDraw, platform::RandomError> draw_wheel(RandomSource& source,
                                                           const std::vector<overlay_store::WheelSegment>& segments) {
  WheelDraw draw;
  if (!segments.empty()) {
    std::vector<std::uint32_t> weights;
    weights.reserve(segments.size());
    for (const auto& segment : segments) weights.push_back(segment.weight);
    auto index = pick_weighted(source, weights);
    if (!index) return std::unexpected(index.error());
    draw.index = *index;
  }
  auto value = source.next_u64();
  if (!value) return std::unexpected(value.error());
  draw.jitter = static_cast<double>(*value >> 11) * 0x1.0p-53 * 0.7 + 0.15;
  return draw;
}

PreparedShow wheel_show(const overlay_store::WheelSettings& settings, const WheelDraw& draw,
                        const LaunchRequest& request, std::string_view overlay_name) {
  WheelSpin spin;
  spin.index = draw.index;
  spin.jitter = draw.jitter;
  spin.turns = settings.spin_s >= 4 ? settings.spin_s : 3;
  spin.spin_ms = mul_saturating(settings.spin_s, 1000);
  for (const auto& segment : settings.segments) {
    spin.segments.push_back({segment.text, segment.color, segment.team, segment.link});
  }
  spin.result_text = settings.result_text;
  spin.tick_sound = settings.tick_sound;
  spin.win_sound = settings.win_sound;
  spin.overlay_name = std::string(overlay_name);
  const auto duration = mul_saturating(add_saturating(settings.spin_s, settings.result_s), 1000);
  return {{std::move(spin), request.viewer, request.chain, request.manual, false}, duration};
}

PreparedShow slots_show(const overlay_store::SlotsSettings& settings, const SlotsSpin& spin,
                        const LaunchRequest& request) {
  SlotsPlay play;
  play.spin = spin;
  for (const auto& symbol : settings.symbols) play.symbols.push_back(symbol.symbol);
  switch (spin.outcome) {
    case SlotsResult::jackpot:
      play.text = settings.jackpot_text;
      play.link = settings.jackpot_link;
      play.sound = settings.jackpot_sound;
      break;
    case SlotsResult::pair:
      play.text = settings.pair_text;
      play.link = settings.pair_link;
      play.sound = settings.pair_sound;
      break;
    case SlotsResult::lost:
      play.text = settings.lose_text;
      play.link = settings.lose_link;
      play.sound = settings.lose_sound;
      break;
  }
  play.spin_sound = settings.spin_sound;
  play.spin_ms = mul_saturating(settings.spin_s, 1000);
  const auto duration = mul_saturating(add_saturating(settings.spin_s, settings.result_s), 1000);
  return {{std::move(play), request.viewer, request.chain, request.manual, false}, duration};
}

PreparedShow media_show(const overlay_store::MediaSettings& settings, std::string file, bool video,
                        std::optional<std::uint64_t> video_length_ms, const LaunchRequest& request) {
  constexpr std::uint64_t kMaxVideoShowMs = 300'000;
  std::uint64_t duration = mul_saturating(settings.duration_s, 1000);
  if (settings.until_end && video && video_length_ms && *video_length_ms != 0) {
    duration = std::min(*video_length_ms, kMaxVideoShowMs);
  }
  return {{MediaPlay{std::move(file), video}, request.viewer, request.chain, request.manual, false}, duration};
}

std::expected<PreparedShow, LaunchFailure> prepare_draw_show(const OverlayInstance& overlay,
                                                             const LaunchRequest& request, RandomSource& source) {
  if (const auto* wheel = overlay.settings.get_if<overlay_store::WheelSettings>()) {
    auto draw = draw_wheel(source, wheel->segments);
    if (!draw) return std::unexpected(LaunchFailure{LaunchRefusal::draw_failed, draw.error().detail});
    return wheel_show(*wheel, *draw, request, overlay.name);
  }
  if (const auto* slots = overlay.settings.get_if<overlay_store::SlotsSettings>()) {
    std::vector<std::uint32_t> weights;
    for (const auto& symbol : slots->symbols) weights.push_back(symbol.weight);
    auto spin = spin_slots(source, weights, slots->forced_jackpot_pct);
    if (!spin) return std::unexpected(LaunchFailure{LaunchRefusal::draw_failed, spin.error().detail});
    return slots_show(*slots, *spin, request);
  }
  return std::unexpected(LaunchFailure{LaunchRefusal::not_launchable, {}});
}

ShowLaunch queue_show_launch(ShowQueue& queue, LaunchMarks& marks, const OverlayInstance& overlay,
                             LastResults& last_results, PreparedShow show, std::uint64_t now_ms) {
  ShowLaunch launch{std::unexpected(LaunchRefusal::shows_full), {}, false};
  const auto before = advance_launch_slot(queue, marks, now_ms);
  add_launch_effects(launch.effects, overlay, before.announced, last_results);
  launch.changed = before.changed;
  if (queue.waiting.size() >= kMaxWaitingShows) return launch;
  const auto seq = push_show(queue, std::move(show.play), show.duration_ms, now_ms);
  // A show that started at once announces its start (and a result due at once) now.
  const auto after = advance_launch_slot(queue, marks, now_ms);
  add_launch_effects(launch.effects, overlay, after.announced, last_results);
  launch.changed = true;
  if (queue.current && queue.current->seq == seq) {
    launch.result = LaunchOutcome{LaunchOutcome::Kind::started, 0};
  } else {
    launch.result = LaunchOutcome{LaunchOutcome::Kind::queued, queue.waiting.size()};
  }
  return launch;
}

std::string full_queue_warning(std::string_view overlay_name) {
  return fmt::format("Overlay « {} » : file d'attente pleine (20), lancement refusé.", overlay_name);
}

Viewer card_launch_viewer(OverlayKind kind, const LaunchRequest& request, CardBoards& boards) {
  const auto& asked = request.viewer;
  if (asked.id) return {*asked.id, asked.nick, asked.avatar};
  std::vector<CardBoards::Board> order;
  if (kind == OverlayKind::id_card) order.push_back(CardBoards::Board::points);
  order.push_back(CardBoards::Board::taps);
  for (const auto board : order) {
    if (request.manual) {
      if (auto top = boards.top(board)) return *top;
      continue;
    }
    for (auto& row : boards.search(board, asked.nick, 50)) {
      if (row.nick != asked.nick) continue;
      if (asked.avatar) row.avatar = asked.avatar;
      return row;
    }
  }
  return {"", asked.nick, asked.avatar};
}

}  // namespace trovalen::overlay_live
