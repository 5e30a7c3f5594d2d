#include "core/records_common.h"

#include "core/internal/text_rules.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace castwell {

CASTWELL_SCHEMA(StringPair, CW_FIELD(1, string_1), CW_FIELD(2, string_2))

CASTWELL_SCHEMA(CommonPairEntry, CW_FIELD(1, pair), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(WebcastImage, CW_FIELD(1, url_list), CW_FIELD(9, flag_9))

CASTWELL_SCHEMA(WebcastTextAttributes, CW_FIELD(1, string_1), CW_FIELD(2, flag_2), CW_FIELD(3, flag_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, flag_7),
                CW_FIELD(8, flag_8))

CASTWELL_SCHEMA(TextPieceUser, CW_FIELD(1, user), CW_FIELD(2, flag_2))

CASTWELL_SCHEMA(TextPieceValue, CW_FIELD(1, number_1), CW_FIELD(4, number_4))

CASTWELL_SCHEMA(WebcastTextPiece, CW_FIELD(1, number_1), CW_FIELD(2, attributes), CW_FIELD(11, string_11),
                CW_ONEOF(21, user_part, 1), CW_ONEOF(22, value_part, 1), CW_FIELD(24, record_24))

CASTWELL_SCHEMA(WebcastText, CW_FIELD(1, key), CW_FIELD(2, string_2), CW_FIELD(3, attributes), CW_FIELD(4, pieces))

CASTWELL_SCHEMA(MessageCommon, CW_FIELD(1, string_1), CW_FIELD(2, message_id), CW_FIELD(3, number_3),
                CW_FIELD(4, create_time_ms), CW_FIELD(5, number_5), CW_FIELD(6, flag_6), CW_FIELD(7, string_7),
                CW_FIELD(8, display_text), CW_FIELD(9, number_9), CW_FIELD(10, number_10), CW_FIELD(11, number_11),
                CW_FIELD(12, string_12), CW_FIELD(13, string_13), CW_FIELD(14, string_14), CW_FIELD(15, string_15),
                CW_FIELD(16, string_16), CW_FIELD(17, strings_17), CW_FIELD(18, record_18), CW_FIELD(19, record_19),
                CW_FIELD(20, record_20), CW_FIELD(21, number_21), CW_FIELD(22, number_22), CW_FIELD(23, number_23),
                CW_FIELD(24, number_24), CW_FIELD(25, number_25), CW_FIELD(26, number_26))

CASTWELL_SCHEMA(BadgeLabel, CW_FIELD(1, image_1), CW_FIELD(2, string_2), CW_FIELD(3, string_3))

CASTWELL_SCHEMA(BadgeExtraImage, CW_FIELD(1, flag_1), CW_FIELD(2, image_2))

CASTWELL_SCHEMA(BadgeExtraItem, CW_FIELD(1, image_1), CW_FIELD(2, record_2))

CASTWELL_SCHEMA(BadgeExtraValue, CW_FIELD(1, number_1), CW_FIELD(3, record_3))

CASTWELL_SCHEMA(BadgeExtraList, CW_FIELD(1, flag_1), CW_FIELD(2, entries_2), CW_FIELD(3, record_3))

CASTWELL_SCHEMA(BadgeCompositeExtra, CW_FIELD(1, flag_1), CW_FIELD(3, record_3), CW_FIELD(4, record_4))

CASTWELL_SCHEMA(BadgeImage, CW_FIELD(2, image_2))

CASTWELL_SCHEMA(BadgeText, CW_FIELD(3, string_3))

CASTWELL_SCHEMA(BadgeString, CW_FIELD(2, string_2))

CASTWELL_SCHEMA(BadgeComposite, CW_FIELD(2, image_2), CW_FIELD(3, record_3), CW_FIELD(4, string_4),
                CW_FIELD(7, record_7), CW_FIELD(11, record_11), CW_FIELD(12, record_12), CW_FIELD(13, flag_13),
                CW_FIELD(14, flag_14), CW_FIELD(15, number_15), CW_FIELD(16, number_16), CW_FIELD(17, number_17),
                CW_FIELD(18, number_18))

CASTWELL_SCHEMA(WebcastBadge, CW_FIELD(1, number_1), CW_ONEOF(20, image_part, 1), CW_ONEOF(21, text_part, 1),
                CW_ONEOF(22, string_part, 1), CW_ONEOF(23, composite_part, 1))

CASTWELL_SCHEMA(WebcastInfoRecord, CW_FIELD(1, string_1), CW_FIELD(2, string_2), CW_FIELD(3, string_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6))

CASTWELL_SCHEMA(WebcastVisualRecord, CW_FIELD(1, number_1), CW_FIELD(2, image_2), CW_FIELD(3, number_3),
                CW_FIELD(4, text_4), CW_FIELD(5, image_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7),
                CW_FIELD(8, image_8), CW_FIELD(9, numbers_9))

namespace {

constexpr std::uint32_t kKindField = 3;
constexpr std::uint32_t kLevelField = 12;
constexpr std::uint32_t kLevelTextField = 5;

// Field 5 of the embedded level record, read field after field without descending: the last field 5
// decides; a malformed field or a group tag ends the scan quietly, keeping what was read.
std::optional<std::uint32_t> scan_level(std::string_view bytes) {
  wire::Reader r(bytes);
  std::optional<std::uint32_t> candidate;
  while (!r.at_end()) {
    std::uint32_t number = 0;
    wire::WireType type = wire::kVarint;
    if (!r.read_tag(number, type) || type == wire::kGroupStart || type == wire::kGroupEnd) break;
    if (number == kLevelTextField && type == wire::kLen) {
      std::string_view text;
      if (!r.read_len(text)) break;
      candidate = wire::valid_utf8(text) ? internal::parse_u32(internal::trim_space(text)) : std::nullopt;
      continue;
    }
    if (!r.skip(type, number)) break;
  }
  if (candidate && *candidate >= 1 && *candidate <= 50) return candidate;
  return std::nullopt;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Full Unicode lower-casing.
std::string lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

void add_piece(std::string& out, std::string_view piece) {
  out += lower(piece);
  out += ' ';
}

}  // namespace

std::optional<std::uint64_t> badge_kind(const WebcastBadge& badge) {
  wire::UnknownValue v;
  if (badge.unknown.lookup(kKindField, v) && v.type == wire::kVarint) return v.number;
  return std::nullopt;
}

std::optional<std::uint32_t> badge_level(const WebcastBadge& badge) {
  wire::UnknownValue v;
  if (badge.unknown.lookup(kLevelField, v) && v.type == wire::kLen) return scan_level(v.bytes);
  return std::nullopt;
}

std::optional<std::string_view> badge_text(const WebcastBadge& badge) {
  if (badge.text_part) return badge.text_part->string_3;
  if (badge.string_part) return badge.string_part->string_2;
  if (badge.composite_part) return badge.composite_part->string_4;
  return std::nullopt;
}

const std::vector<std::string>& badge_image_urls(const WebcastBadge& badge) {
  if (badge.image_part) return badge.image_part->image_2.value_or_default().url_list;
  if (badge.composite_part) return badge.composite_part->image_2.value_or_default().url_list;
  static const std::vector<std::string> none;
  return none;
}

std::optional<std::string> badge_color(const WebcastBadge& badge) {
  if (!badge.composite_part) return std::nullopt;
  std::string_view text = internal::trim_space(badge.composite_part->record_11.value_or_default().string_2);
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return std::nullopt;
  for (char c : text.substr(1)) {
    if (!is_hex_digit(c)) return std::nullopt;
  }
  return std::string(text);
}

std::string badge_search_text(const WebcastBadge& badge) {
  std::string out;
  if (badge.text_part) {
    add_piece(out, badge.text_part->string_3);
  } else if (badge.string_part) {
    add_piece(out, badge.string_part->string_2);
  } else if (badge.composite_part) {
    const BadgeComposite& c = *badge.composite_part;
    add_piece(out, c.string_4);
    add_piece(out, c.record_3.value_or_default().string_3);
    for (const std::string& url : c.image_2.value_or_default().url_list) add_piece(out, url);
  } else if (badge.image_part) {
    for (const std::string& url : badge.image_part->image_2.value_or_default().url_list) add_piece(out, url);
  }
  return out;
}

}  // namespace castwell
