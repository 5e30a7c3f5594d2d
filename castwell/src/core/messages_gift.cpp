#include "core/messages_gift.h"

#include <algorithm>
#include <string_view>

namespace castwell {

CASTWELL_SCHEMA(GiftDetailsRecord48, CW_FIELD(1, text_1), CW_FIELD(2, image_2), CW_FIELD(3, string_3),
                CW_FIELD(5, strings_5), CW_FIELD(6, string_6))

CASTWELL_SCHEMA(GiftDetails, CW_FIELD(1, image), CW_FIELD(2, string_2), CW_FIELD(4, number_4), CW_FIELD(5, gift_id),
                CW_FIELD(7, flag_7), CW_FIELD(10, flag_10), CW_FIELD(11, gift_type), CW_FIELD(12, diamond_count),
                CW_FIELD(13, flag_13), CW_FIELD(14, number_14), CW_FIELD(15, image_15), CW_FIELD(16, name),
                CW_FIELD(21, fallback_image), CW_FIELD(24, string_24), CW_FIELD(47, image_47), CW_FIELD(48, record_48),
                CW_FIELD(49, flag_49), CW_FIELD(50, flag_50), CW_FIELD(51, flag_51), CW_FIELD(52, flag_52),
                CW_FIELD(53, flag_53))

CASTWELL_SCHEMA(GiftRecord23, CW_FIELD(1, number_1), CW_FIELD(10, string_10))

CASTWELL_SCHEMA(WebcastGiftMessage, CW_FIELD(1, common), CW_FIELD(2, gift_id), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, repeat_count), CW_FIELD(6, number_6), CW_FIELD(7, user),
                CW_FIELD(8, user_8), CW_FIELD(9, repeat_end), CW_FIELD(11, group_id), CW_FIELD(12, number_12),
                CW_FIELD(13, number_13), CW_FIELD(15, details), CW_FIELD(16, string_16), CW_FIELD(17, number_17),
                CW_FIELD(22, string_22), CW_FIELD(23, record_23), CW_FIELD(24, number_24), CW_FIELD(25, flag_25),
                CW_FIELD(28, string_28), CW_FIELD(32, status_flags))

namespace {

std::optional<std::string> first_https(const WebcastImage& image) {
  constexpr std::string_view kScheme = "https://";
  for (const std::string& url : image.url_list) {
    if (std::string_view(url).starts_with(kScheme)) return url;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> gift_image_url(const GiftDetails& details) {
  if (auto url = first_https(details.image.value_or_default())) return url;
  return first_https(details.fallback_image.value_or_default());
}

GiftEventFields gift_event_fields(const WebcastGiftMessage& message) {
  const GiftDetails& details = message.details.value_or_default();
  GiftEventFields out;
  out.gift_name = details.name;
  out.gift_image_url = gift_image_url(details);
  const std::int64_t id = std::max(message.gift_id, details.gift_id);
  out.gift_id = id > 0 ? static_cast<std::uint64_t>(id) : 0;
  out.count = message.repeat_count >= 2 ? static_cast<std::uint32_t>(message.repeat_count) : 1;
  out.diamonds = details.diamond_count > 0 ? static_cast<std::uint32_t>(details.diamond_count) : 0;
  out.streakable = details.gift_type == 1;
  out.streak_finished = out.streakable ? message.repeat_end == 1 : true;
  out.group_id = message.group_id > 0 ? static_cast<std::uint64_t>(message.group_id) : 0;
  out.details_present = message.details.has_value();
  return out;
}

}  // namespace castwell
