// The small records that the webcast messages share: the common header of a message, images,
// display texts, badges, and two carried records; with the values derived from a badge.
//
// An absent nested record (an empty wire::Box) reads as a record whose fields hold their defaults:
// readers go through value_or_default(). Presence matters only among the members of a one-of.
#pragma once

#include "core/codec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace castwell {

struct WebcastUser;  // a text piece may name a user; defined in core/records_user.h (included below)

struct StringPair {
  std::string string_1;
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const StringPair&, const StringPair&) = default;
};

struct CommonPairEntry {
  wire::Box<StringPair> pair;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const CommonPairEntry&, const CommonPairEntry&) = default;
};

// An image given as a list of URLs, in the order received.
struct WebcastImage {
  std::vector<std::string> url_list;
  bool flag_9 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastImage&, const WebcastImage&) = default;
};

struct WebcastTextAttributes {
  std::string string_1;
  bool flag_2 = false;
  bool flag_3 = false;
  std::int32_t number_4 = 0;
  std::int32_t number_5 = 0;
  std::int32_t number_6 = 0;
  bool flag_7 = false;
  bool flag_8 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastTextAttributes&, const WebcastTextAttributes&) = default;
};

struct TextPieceUser {
  wire::Box<WebcastUser> user;
  bool flag_2 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const TextPieceUser&, const TextPieceUser&) = default;
};

struct TextPieceValue {
  std::int32_t number_1 = 0;
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const TextPieceValue&, const TextPieceValue&) = default;
};

// One piece of a display text. `user_part` and `value_part` share one slot: the one read last wins.
struct WebcastTextPiece {
  std::int32_t number_1 = 0;
  wire::Box<WebcastTextAttributes> attributes;
  std::string string_11;
  wire::Box<TextPieceUser> user_part;    // one-of with value_part
  wire::Box<TextPieceValue> value_part;  // one-of with user_part
  wire::Box<StringPair> record_24;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastTextPiece&, const WebcastTextPiece&) = default;
};

// A display text; its `key` names the template (a social message tells a follow from a share by it).
struct WebcastText {
  std::string key;
  std::string string_2;
  wire::Box<WebcastTextAttributes> attributes;
  std::vector<WebcastTextPiece> pieces;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastText&, const WebcastText&) = default;
};

// The common header, field 1 of most messages: the message's id, creation time and display text.
struct MessageCommon {
  std::string string_1;
  std::int64_t message_id = 0;
  std::int64_t number_3 = 0;
  std::int64_t create_time_ms = 0;
  std::int32_t number_5 = 0;
  bool flag_6 = false;
  std::string string_7;
  wire::Box<WebcastText> display_text;
  std::int64_t number_9 = 0;
  std::int64_t number_10 = 0;
  std::int64_t number_11 = 0;
  std::string string_12;
  std::string string_13;
  std::string string_14;
  std::string string_15;
  std::string string_16;
  std::vector<std::string> strings_17;
  wire::Box<CommonPairEntry> record_18;
  wire::Box<StringPair> record_19;
  wire::Box<StringPair> record_20;
  std::int64_t number_21 = 0;
  std::int64_t number_22 = 0;
  std::int64_t number_23 = 0;
  std::int64_t number_24 = 0;
  std::int64_t number_25 = 0;
  std::int32_t number_26 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const MessageCommon&, const MessageCommon&) = default;
};

// ---- Badges. A badge's kind (field 3) and level bytes (field 12) are not schema fields: they stay
// in the badge's unrecognised-field store and are read by badge_kind() and badge_level().

struct BadgeLabel {
  wire::Box<WebcastImage> image_1;
  std::string string_2;  // the colour text, in the label of a composite badge's record_11
  std::string string_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeLabel&, const BadgeLabel&) = default;
};

struct BadgeExtraImage {
  bool flag_1 = false;
  wire::Box<WebcastImage> image_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeExtraImage&, const BadgeExtraImage&) = default;
};

struct BadgeExtraItem {
  wire::Box<WebcastImage> image_1;
  wire::Box<BadgeLabel> record_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeExtraItem&, const BadgeExtraItem&) = default;
};

struct BadgeExtraValue {
  std::int64_t number_1 = 0;
  wire::Box<BadgeLabel> record_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeExtraValue&, const BadgeExtraValue&) = default;
};

struct BadgeExtraList {
  bool flag_1 = false;
  std::vector<BadgeExtraItem> entries_2;
  wire::Box<BadgeExtraValue> record_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeExtraList&, const BadgeExtraList&) = default;
};

struct BadgeCompositeExtra {
  bool flag_1 = false;
  wire::Box<BadgeExtraImage> record_3;
  wire::Box<BadgeExtraList> record_4;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeCompositeExtra&, const BadgeCompositeExtra&) = default;
};

struct BadgeImage {
  wire::Box<WebcastImage> image_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeImage&, const BadgeImage&) = default;
};

struct BadgeText {
  std::string string_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeText&, const BadgeText&) = default;
};

struct BadgeString {
  std::string string_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeString&, const BadgeString&) = default;
};

// Image, text and styling together.
struct BadgeComposite {
  wire::Box<WebcastImage> image_2;
  wire::Box<BadgeText> record_3;  // a second text, read only by the search text
  std::string string_4;           // the badge text
  wire::Box<BadgeCompositeExtra> record_7;
  wire::Box<BadgeLabel> record_11;  // its string_2 is the badge colour
  wire::Box<BadgeLabel> record_12;
  bool flag_13 = false;
  bool flag_14 = false;
  std::int32_t number_15 = 0;
  std::int32_t number_16 = 0;
  std::int32_t number_17 = 0;
  std::int32_t number_18 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const BadgeComposite&, const BadgeComposite&) = default;
};

// A badge shown beside a viewer's name. The four display parts share one slot: the one read last
// wins, and a badge may hold none.
struct WebcastBadge {
  std::int32_t number_1 = 0;
  wire::Box<BadgeImage> image_part;          // display
  wire::Box<BadgeText> text_part;            // display
  wire::Box<BadgeString> string_part;        // display
  wire::Box<BadgeComposite> composite_part;  // display
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastBadge&, const WebcastBadge&) = default;
};

// Badge kinds that mean something here.
inline constexpr std::uint64_t kBadgeKindModerator = 1;
inline constexpr std::uint64_t kBadgeKindSubscriber = 4;
inline constexpr std::uint64_t kBadgeKindSubscriberAlt = 7;
inline constexpr std::uint64_t kBadgeKindGifter = 8;
inline constexpr std::uint64_t kBadgeKindTeam = 10;

// The badge's kind: the last value of field 3 when it arrived as a varint; none otherwise.
std::optional<std::uint64_t> badge_kind(const WebcastBadge& badge);

// The badge's level, 1 to 50, read from field 5 of the record carried in field 12; none otherwise.
std::optional<std::uint32_t> badge_level(const WebcastBadge& badge);

// The text of the display part (text, string or composite part); none for an image part or none.
// A view into the badge.
std::optional<std::string_view> badge_text(const WebcastBadge& badge);

// The URLs of the image of an image or composite part; an empty list otherwise.
const std::vector<std::string>& badge_image_urls(const WebcastBadge& badge);

// A composite part's colour: "#" and 6 or 8 hexadecimal digits, white space trimmed; none otherwise.
std::optional<std::string> badge_color(const WebcastBadge& badge);

// The lower-cased texts and image URLs of the display part, each followed by one space; the
// super-fan mark is looked for in it.
std::string badge_search_text(const WebcastBadge& badge);

// ---- Two small carried records.

// Field 7 of the control message and field 4 of a link-layer record.
struct WebcastInfoRecord {
  std::string string_1;
  std::string string_2;
  std::string string_3;
  std::int64_t number_4 = 0;
  std::int32_t number_5 = 0;
  std::int64_t number_6 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastInfoRecord&, const WebcastInfoRecord&) = default;
};

// Fields 13 and 15 of the member message.
struct WebcastVisualRecord {
  std::int64_t number_1 = 0;
  wire::Box<WebcastImage> image_2;
  std::int64_t number_3 = 0;
  wire::Box<WebcastText> text_4;
  wire::Box<WebcastImage> image_5;
  std::int32_t number_6 = 0;
  std::int64_t number_7 = 0;
  wire::Box<WebcastImage> image_8;
  std::vector<std::int64_t> numbers_9;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastVisualRecord&, const WebcastVisualRecord&) = default;
};

}  // namespace castwell

// The user record completes TextPieceUser; every file that handles texts needs it.
#include "core/records_user.h"
