#include "overlay_engine/snap_records.h"

#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "overlay_live/gift_scoring.h"
#include "overlay_live/overlays_state.h"

#include <algorithm>
#include <variant>

namespace trovalen::overlay_engine {
namespace {

bool has_viewer(const overlay_store::Viewer& viewer) { return !viewer.id.empty() || !viewer.nick.empty(); }

std::uint32_t clamp_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

}  // namespace

overlay::SnapUser snap_user(std::string_view nick, const std::optional<std::string>& avatar) {
  return {sanitize_text(nick, overlay::kSnapNickChars), avatar ? gifts::tiktok_cdn_image_url(*avatar) : std::nullopt};
}

overlay::SnapUser snap_user(const overlay_store::Viewer& viewer) { return snap_user(viewer.nick, viewer.avatar); }

overlay::SnapGift snap_gift(const overlay_live::OverlaysState& state, std::uint64_t gift_id, std::string_view name,
                            std::uint32_t diamonds) {
  return {gift_id, sanitize_text(name, overlay::kSnapGiftNameChars), overlay_live::gift_image_lookup(state, gift_id),
          diamonds};
}

void write_text_parts(json::Writer& out, const std::vector<overlay_live::TextPart>& parts) {
  out.begin_array();
  for (const auto& part : parts) {
    out.begin_object();
    out.field("k", overlay_live::text_kind_name(part.k));
    out.field("v", part.v);
    out.end_object();
  }
  out.end_array();
}

std::optional<EventEntry> next_event_entry(const overlay_live::RecentEntry& item,
                                           const overlay_live::OverlaysState& state) {
  EventEntry entry;
  entry.seq = item.seq;
  const bool is_result = std::holds_alternative<overlay_live::RecentResult>(item.what);
  if (!has_viewer(item.user)) {
    if (!is_result) return std::nullopt;
  } else {
    entry.user = snap_user(item.user);
  }
  std::visit(
      [&](const auto& what) {
        using What = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<What, overlay_live::RecentFollow>) {
          entry.what = EventWhat::follow;
        } else if constexpr (std::is_same_v<What, overlay_live::RecentShare>) {
          entry.what = EventWhat::share;
        } else if constexpr (std::is_same_v<What, overlay_live::RecentSubscribe>) {
          entry.what = EventWhat::subscribe;
          entry.months = what.months;
        } else if constexpr (std::is_same_v<What, overlay_live::RecentGift>) {
          entry.what = EventWhat::gift;
          entry.gift = snap_gift(state, what.gift_id, what.name, what.diamonds);
          entry.count = clamp_u32(what.count);
          entry.diamonds = what.total;
        } else {
          entry.what = EventWhat::result;
          entry.overlay = what.overlay_name;
          entry.result = what.text;
        }
      },
      item.what);
  return entry;
}

void write_event_entry(json::Writer& out, const EventEntry& entry) {
  static constexpr std::string_view kWhatNames[] = {"follow", "share", "subscribe", "gift", "result"};
  out.begin_object();
  out.field("what", kWhatNames[static_cast<std::size_t>(entry.what)]);
  out.field("seq", entry.seq);
  if (entry.what == EventWhat::result) {
    write_user(out.key("user"), entry.user);
    out.field("overlay", entry.overlay);
    out.field("result", entry.result);
  } else {
    out.key("user");
    write_user(out, entry.user.value_or(overlay::SnapUser{}));
  }
  if (entry.what == EventWhat::subscribe) out.field("months", entry.months);
  if (entry.what == EventWhat::gift) {
    out.key("gift");
    write_gift(out, entry.gift.value_or(overlay::SnapGift{}));
    out.field("count", entry.count);
    out.field("diamonds", entry.diamonds);
  }
  out.end_object();
}

void write_snap_row(json::Writer& out, std::uint32_t rank, std::string_view nick,
                    const std::optional<std::string>& avatar, std::uint64_t value,
                    const std::optional<overlay::SnapGift>& gift) {
  out.begin_object();
  out.field("rank", rank);
  write_user(out.key("user"), snap_user(nick, avatar));
  out.field("value", value);
  write_gift(out.key("gift"), gift);
  out.end_object();
}

std::uint64_t remaining_whole_seconds(std::uint64_t until_ms, std::uint64_t now_ms) {
  const std::uint64_t left = until_ms > now_ms ? until_ms - now_ms : 0;
  return mul_saturating(left / 1000 + (left % 1000 != 0 ? 1 : 0), 1000);
}

}  // namespace trovalen::overlay_engine
