#include "overlay_engine/kind_steps.h"
#include "overlay_engine/media_play.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_live::LiveData;
using overlay_live::ShowQueue;
using overlay_store::MediaSettings;

struct MediaView {
  std::uint64_t seq = 0;
  std::string url;
  bool video = false;
  bool sound = false;
  std::vector<overlay_live::TextPart> caption;
  overlay::SnapUser user;
  std::uint64_t duration_ms = 0;
  std::uint64_t remaining_ms = 0;
};

struct MediaShows {
  std::optional<MediaView> current;
  std::uint64_t pending = 0;
};

MediaSettings shown_settings(const SnapshotContext& ctx) {
  const auto& settings = ctx.settings<MediaSettings>();
  return ctx.mode == overlay::PreviewMode::none ? settings : preview_media_settings(settings);
}

MediaShows media_view(const ShowQueue& queue, const MediaSettings& settings, std::uint64_t now_ms) {
  MediaShows view{std::nullopt, queue.waiting.size()};
  if (!queue.current) return view;
  const auto* media = std::get_if<overlay_live::MediaPlay>(&queue.current->item.item);
  if (!media) return view;
  MediaView current;
  current.seq = queue.current->seq;
  current.url = "/o/media/" + media->file;
  current.video = media->video;
  current.sound = media->video && settings.video_sound;
  current.user = snap_user(queue.current->item.viewer.nick, queue.current->item.viewer.avatar);
  current.caption = overlay_live::render_overlay_text(settings.caption, {.pseudo = current.user.nick});
  const auto& shown = *queue.current;
  current.duration_ms = shown.until_ms > shown.from_ms ? shown.until_ms - shown.from_ms : 0;
  current.remaining_ms = shown.until_ms > now_ms ? shown.until_ms - now_ms : 0;
  view.current = std::move(current);
  return view;
}

// `f` runs on the instance's shows from the context's source, under the live-data lock for the live.
template <class F>
auto with_shows(const SnapshotContext& ctx, F&& f) {
  static const ShowQueue kNoShows;
  if (!ctx.from_live()) return f(ctx.simulation ? ctx.simulation->shows : kNoShows);
  return ctx.state.live.with([&](const LiveData& live) {
    const auto found = live.shows.find(ctx.instance.id);
    return f(found == live.shows.end() ? kNoShows : found->second);
  });
}

}  // namespace

bool media_has_content(const SnapshotContext& ctx) {
  return with_shows(ctx, [](const ShowQueue& queue) { return queue.current.has_value() || !queue.waiting.empty(); });
}

void write_media_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const MediaSettings settings = shown_settings(ctx);
  const MediaShows view =
      with_shows(ctx, [&](const ShowQueue& queue) { return media_view(queue, settings, ctx.now_ms); });
  out.key("current");
  if (const auto& media = view.current) {
    out.begin_object();
    out.field("seq", media->seq);
    out.field("url", media->url);
    out.field("video", media->video);
    out.field("sound", media->sound);
    out.field("position", overlay_store::enum_name(settings.position));
    out.field("size", settings.size);
    write_text_parts(out.key("caption"), media->caption);
    write_user(out.key("user"), media->user);
    out.field("duration_ms", media->duration_ms);
    out.field("remaining_ms", media->remaining_ms);
    out.end_object();
  } else {
    out.null();
  }
  out.field("pending", view.pending);
}

}  // namespace trovalen::overlay_engine
