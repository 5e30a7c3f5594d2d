#include "overlay/page_records.h"

namespace trovalen::overlay {

void write_user(json::Writer& out, const SnapUser& user) {
  out.begin_object();
  out.field("nick", user.nick);
  out.nullable("avatar", user.avatar);
  out.end_object();
}

void write_gift(json::Writer& out, const SnapGift& gift) {
  out.begin_object();
  out.field("id", gift.id);
  out.field("name", gift.name);
  out.nullable("image", gift.image);
  out.field("diamonds", gift.diamonds);
  out.end_object();
}

void write_user(json::Writer& out, const std::optional<SnapUser>& user) {
  if (user) {
    write_user(out, *user);
  } else {
    out.null();
  }
}

void write_gift(json::Writer& out, const std::optional<SnapGift>& gift) {
  if (gift) {
    write_gift(out, *gift);
  } else {
    out.null();
  }
}

}  // namespace trovalen::overlay
