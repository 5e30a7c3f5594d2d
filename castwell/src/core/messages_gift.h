// The gift message: a viewer sent a gift, possibly one message of a streak, with the gift's
// description; and the values the live adapter takes from it for its gift event.
#pragma once

#include "core/codec.h"
#include "core/records_common.h"
#include "core/records_user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace castwell {

// Found in GiftDetails::record_48.
struct GiftDetailsRecord48 {
  wire::Box<WebcastText> text_1;
  wire::Box<WebcastImage> image_2;
  std::string string_3;
  std::vector<std::string> strings_5;
  std::string string_6;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const GiftDetailsRecord48&, const GiftDetailsRecord48&) = default;
};

// The description of the gift: identifier, type, price, name and pictures.
struct GiftDetails {
  wire::Box<WebcastImage> image;
  std::string string_2;
  std::int64_t number_4 = 0;
  std::int64_t gift_id = 0;
  bool flag_7 = false;
  bool flag_10 = false;
  std::int32_t gift_type = 0;      // 1: streakable
  std::int32_t diamond_count = 0;  // price of one unit
  bool flag_13 = false;
  std::int64_t number_14 = 0;
  wire::Box<WebcastImage> image_15;
  std::string name;
  wire::Box<WebcastImage> fallback_image;
  std::string string_24;
  wire::Box<WebcastImage> image_47;
  wire::Box<GiftDetailsRecord48> record_48;
  bool flag_49 = false;
  bool flag_50 = false;
  bool flag_51 = false;
  bool flag_52 = false;
  bool flag_53 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const GiftDetails&, const GiftDetails&) = default;
};

// Found in WebcastGiftMessage::record_23.
struct GiftRecord23 {
  std::int64_t number_1 = 0;
  std::string string_10;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const GiftRecord23&, const GiftRecord23&) = default;
};

// "WebcastGiftMessage".
struct WebcastGiftMessage {
  wire::Box<MessageCommon> common;
  std::int64_t gift_id = 0;
  std::int64_t number_3 = 0;
  std::int32_t number_4 = 0;
  std::int32_t repeat_count = 0;  // units sent so far in the streak
  std::int32_t number_6 = 0;
  wire::Box<WebcastUser> user;
  wire::Box<WebcastUser> user_8;
  std::int32_t repeat_end = 0;  // 1 on the last message of a streak
  std::int64_t group_id = 0;    // identifies the streak
  std::int64_t number_12 = 0;
  std::int64_t number_13 = 0;
  wire::Box<GiftDetails> details;
  std::string string_16;
  std::int64_t number_17 = 0;
  std::string string_22;
  wire::Box<GiftRecord23> record_23;
  std::int64_t number_24 = 0;
  bool flag_25 = false;
  std::string string_28;
  wire::Box<ViewerStatusFlags> status_flags;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastGiftMessage&, const WebcastGiftMessage&) = default;
};

// What a gift message says about the gift, as the live gift event carries it. An absent
// `details` reads as the default description: no name, no picture, 0 diamonds, not streakable.
struct GiftEventFields {
  std::string gift_name;                      // the details' name, as received
  std::optional<std::string> gift_image_url;  // first "https://" picture, else the fallback's
  std::uint64_t gift_id = 0;                  // larger of the two identifiers, 0 when not positive
  std::uint32_t count = 1;                    // repeat_count when 2 or more, else 1
  std::uint32_t diamonds = 0;                 // price of one unit, 0 when negative
  bool streakable = false;                    // gift_type 1
  bool streak_finished = true;                // repeat_end 1, or always for a non-streakable gift
  std::uint64_t group_id = 0;                 // the streak's group, 0 when negative
  bool details_present = false;               // the message carried the gift's description
};

GiftEventFields gift_event_fields(const WebcastGiftMessage& message);

// The first URL of the picture, else of the fallback picture, that begins with the exact bytes
// "https://"; nothing when neither list has one.
std::optional<std::string> gift_image_url(const GiftDetails& details);

}  // namespace castwell
