#include "overlay_engine/media_play.h"

#include "audio/media_library.h"
#include "overlay_engine/source.h"
#include "overlay_live/launch.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

// The viewer a demonstration plays for: the first of the demo viewers.
constexpr std::string_view kDemoViewerNick = "Viewer 1";

}  // namespace

std::variant<MediaPlayItem, std::string> prepare_media_play(const overlay_live::OverlaysState& state,
                                                            const overlay_store::MediaSettings& settings,
                                                            overlay_live::LaunchViewer viewer, std::uint32_t count,
                                                            std::vector<std::string> texts) {
  using overlay_live::LaunchRefusal;
  if (!settings.media) return overlay_live::launch_refusal_text(LaunchRefusal::no_media);
  const auto found = state.media_library ? state.media_library->find(*settings.media) : std::nullopt;
  if (!found) return overlay_live::launch_refusal_text(LaunchRefusal::media_missing);
  const bool video = found->kind == audio::MediaKind::video;
  // The launches' own rule for how long a media stays.
  const std::uint64_t duration =
      overlay_live::media_show(settings, found->file, video, found->duration_ms, {}).duration_ms;
  return MediaPlayItem{{found->file, video}, std::move(viewer), std::move(texts), count, duration};
}

overlay_store::MediaSettings preview_media_settings(overlay_store::MediaSettings settings) {
  settings.video_sound = false;
  return settings;
}

std::optional<std::uint64_t> show_media_demo(const overlay_live::OverlaysState& state,
                                             const overlay_store::MediaSettings& settings, std::uint64_t now_ms,
                                             bool frozen, overlay_live::ShowQueue& shows) {
  auto prepared =
      prepare_media_play(state, settings, {std::string(kDemoViewerNick), std::nullopt, std::nullopt}, 1, {});
  auto* item = std::get_if<MediaPlayItem>(&prepared);
  if (!item) return std::nullopt;
  const MediaDemoShow cycle = media_demo_cycle(now_ms, item->duration_ms, frozen);
  if (cycle.visible) {
    shows.current.emplace(overlay_live::ShowPlay{std::move(item->media), std::move(item->viewer), {}, true, false},
                          cycle.seq, cycle.start_ms, cycle.end_ms);
  }
  return cycle.refresh_at_ms;
}

}  // namespace trovalen::overlay_engine
