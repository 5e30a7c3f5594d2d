#include "overlay_engine/snap_records.h"

#include "base/text.h"
#include "gifts/image_urls.h"
#include "overlay_live/gift_scoring.h"

namespace trovalen::overlay_engine {

void write_snap_user(JsonOut& out, std::string_view nick, const std::optional<std::string>& avatar) {
  out.begin_object();
  out.field("nick", sanitize_text(nick, kSnapNickChars));
  out.nullable("avatar", avatar ? gifts::tiktok_cdn_image_url(*avatar) : std::nullopt);
  out.end_object();
}

SnapGift snap_gift(const overlay_live::OverlaysState& state, std::uint64_t id, std::string_view name,
                   std::uint32_t diamonds) {
  return SnapGift{id, sanitize_text(name, kSnapGiftNameChars), overlay_live::gift_image_lookup(state, id), diamonds};
}

void write_snap_gift(JsonOut& out, const SnapGift& gift) {
  out.begin_object();
  out.field("id", gift.id);
  out.field("name", gift.name);
  out.nullable("image", gift.image);
  out.field("diamonds", gift.diamonds);
  out.end_object();
}

void write_snap_row(JsonOut& out, std::uint32_t rank, std::string_view nick, const std::optional<std::string>& avatar,
                    std::uint64_t value, const std::optional<SnapGift>& gift) {
  out.begin_object();
  out.field("rank", rank);
  out.key("user");
  write_snap_user(out, nick, avatar);
  out.field("value", value);
  out.key("gift");
  if (gift) {
    write_snap_gift(out, *gift);
  } else {
    out.null();
  }
  out.end_object();
}

}  // namespace trovalen::overlay_engine
