#include "core/records_user.h"

#include "core/internal/text_rules.h"

#include <algorithm>
#include <string>

namespace castwell {

CASTWELL_SCHEMA(UserFollowInfo, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, follow_status),
                CW_FIELD(4, number_4))

CASTWELL_SCHEMA(UserTeamData, CW_FIELD(1, name), CW_FIELD(2, level), CW_FIELD(3, status), CW_FIELD(5, numbers_5),
                CW_FIELD(6, owner_id))

CASTWELL_SCHEMA(UserTeam, CW_FIELD(1, data))

CASTWELL_SCHEMA(UserRoleFlags, CW_FIELD(1, flag_1), CW_FIELD(2, moderator), CW_FIELD(3, flag_3), CW_FIELD(4, number_4))

CASTWELL_SCHEMA(UserSubscriberImages, CW_FIELD(3, image_3), CW_FIELD(4, image_4))

CASTWELL_SCHEMA(UserSubscriberInfo, CW_FIELD(1, flag_1), CW_FIELD(2, flag_2), CW_FIELD(3, record_3),
                CW_FIELD(4, flag_4), CW_FIELD(5, number_5), CW_FIELD(6, flag_6), CW_FIELD(7, subscriber),
                CW_FIELD(9, flag_9), CW_FIELD(10, flag_10))

CASTWELL_SCHEMA(UserRecord23A, CW_FIELD(1, image_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, string_4))

CASTWELL_SCHEMA(UserRecord23, CW_FIELD(2, image_2), CW_FIELD(3, string_3), CW_FIELD(4, image_4), CW_FIELD(5, string_5),
                CW_FIELD(6, number_6), CW_FIELD(7, image_7), CW_FIELD(13, string_13), CW_FIELD(14, entries_14),
                CW_FIELD(15, number_15), CW_FIELD(16, image_16), CW_FIELD(17, image_17), CW_FIELD(18, image_18),
                CW_FIELD(19, image_19), CW_FIELD(20, image_20), CW_FIELD(21, number_21), CW_FIELD(22, string_22),
                CW_FIELD(23, image_23), CW_FIELD(24, image_24), CW_FIELD(25, number_25), CW_FIELD(1001, string_1001),
                CW_FIELD(1002, image_1002), CW_FIELD(1003, image_1003))

CASTWELL_SCHEMA(UserRecord25, CW_FIELD(1, image_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3), CW_FIELD(4, image_4),
                CW_FIELD(7, string_7), CW_FIELD(8, string_8))

CASTWELL_SCHEMA(UserRecord33, CW_FIELD(1, numbers_1), CW_FIELD(2, strings_2))

CASTWELL_SCHEMA(UserRecord42, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7),
                CW_FIELD(8, number_8), CW_FIELD(9, number_9), CW_FIELD(10, image_10), CW_FIELD(11, image_11),
                CW_FIELD(12, image_12), CW_FIELD(13, image_13))

CASTWELL_SCHEMA(UserRecord44, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6))

CASTWELL_SCHEMA(UserRecord49, CW_FIELD(1, image_1), CW_FIELD(2, image_2))

CASTWELL_SCHEMA(UserRecord53, CW_FIELD(1, string_1), CW_FIELD(2, string_2), CW_FIELD(3, image_3))

CASTWELL_SCHEMA(UserRecord62, CW_FIELD(1, image_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(UserRecord66, CW_FIELD(1, flag_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3), CW_FIELD(4, image_4),
                CW_FIELD(5, number_5))

CASTWELL_SCHEMA(UserRecord1041, CW_FIELD(1, number_1), CW_FIELD(2, string_2), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, number_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7),
                CW_FIELD(8, number_8), CW_FIELD(9, number_9), CW_FIELD(10, number_10), CW_FIELD(12, number_12),
                CW_FIELD(13, number_13))

CASTWELL_SCHEMA(UserRecord1045, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, number_3),
                CW_FIELD(4, string_4), CW_FIELD(5, string_5), CW_FIELD(6, flag_6), CW_FIELD(7, flag_7),
                CW_FIELD(8, number_8), CW_FIELD(9, number_9))

CASTWELL_SCHEMA(UserRecord1047E, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3),
                CW_FIELD(4, string_4), CW_FIELD(5, strings_5), CW_FIELD(6, string_6), CW_FIELD(7, strings_7),
                CW_FIELD(8, string_8))

CASTWELL_SCHEMA(UserRecord1047D, CW_FIELD(1, record_1), CW_FIELD(2, record_2), CW_FIELD(3, number_3),
                CW_FIELD(4, string_4))

CASTWELL_SCHEMA(UserRecord1047C, CW_FIELD(1, record_1), CW_FIELD(2, flag_2))

CASTWELL_SCHEMA(UserRecord1047B, CW_FIELD(1, string_1), CW_FIELD(2, number_2))

CASTWELL_SCHEMA(UserRecord1047A, CW_FIELD(1, string_1), CW_FIELD(2, string_2), CW_FIELD(3, string_3),
                CW_FIELD(4, record_4), CW_FIELD(5, string_5), CW_FIELD(6, number_6), CW_FIELD(7, number_7),
                CW_FIELD(8, string_8), CW_FIELD(9, number_9), CW_FIELD(10, flag_10))

CASTWELL_SCHEMA(UserRecord1047, CW_FIELD(1, number_1), CW_FIELD(2, number_2), CW_FIELD(3, string_3),
                CW_FIELD(4, record_4), CW_FIELD(5, record_5))

CASTWELL_SCHEMA(WebcastUser, CW_FIELD(1, user_id), CW_FIELD(3, nickname), CW_FIELD(5, string_5), CW_FIELD(9, avatar_3),
                CW_FIELD(10, avatar_1), CW_FIELD(11, avatar_2), CW_FIELD(12, flag_12), CW_FIELD(15, number_15),
                CW_FIELD(16, number_16), CW_FIELD(17, number_17), CW_FIELD(18, number_18), CW_FIELD(19, string_19),
                CW_FIELD(21, images_21), CW_FIELD(22, follow_info), CW_FIELD(23, record_23), CW_FIELD(24, team),
                CW_FIELD(25, record_25), CW_FIELD(26, string_26), CW_FIELD(27, image_27), CW_FIELD(28, image_28),
                CW_FIELD(29, images_29), CW_FIELD(30, images_30), CW_FIELD(31, number_31), CW_FIELD(32, role_flags),
                CW_FIELD(33, record_33), CW_FIELD(34, number_34), CW_FIELD(35, number_35), CW_FIELD(37, number_37),
                CW_FIELD(38, handle), CW_FIELD(39, flag_39), CW_FIELD(40, flag_40), CW_FIELD(42, record_42),
                CW_FIELD(43, string_43), CW_FIELD(44, record_44), CW_FIELD(45, users_45), CW_FIELD(46, string_46),
                CW_FIELD(47, number_47), CW_FIELD(49, record_49), CW_FIELD(52, image_52), CW_FIELD(53, record_53),
                CW_FIELD(57, images_57), CW_FIELD(60, numbers_60), CW_FIELD(61, entries_61), CW_FIELD(62, record_62),
                CW_FIELD(63, subscriber_info), CW_FIELD(64, badges), CW_FIELD(65, numbers_65), CW_FIELD(66, record_66),
                CW_FIELD(1002, flag_1002), CW_FIELD(1003, flag_1003), CW_FIELD(1004, flag_1004),
                CW_FIELD(1005, flag_1005), CW_FIELD(1006, flag_1006), CW_FIELD(1007, flag_1007),
                CW_FIELD(1008, flag_1008), CW_FIELD(1009, flag_1009), CW_FIELD(1010, flag_1010),
                CW_FIELD(1011, record_1011), CW_FIELD(1012, image_1012), CW_FIELD(1013, string_1013),
                CW_FIELD(1016, number_1016), CW_FIELD(1017, number_1017), CW_FIELD(1018, string_1018),
                CW_FIELD(1019, number_1019), CW_FIELD(1020, number_1020), CW_FIELD(1021, number_1021),
                CW_FIELD(1022, number_1022), CW_FIELD(1023, flag_1023), CW_FIELD(1024, number_1024),
                CW_FIELD(1027, number_1027), CW_FIELD(1028, string_1028), CW_FIELD(1029, flag_1029),
                CW_FIELD(1030, flag_1030), CW_FIELD(1031, flag_1031), CW_FIELD(1032, number_1032),
                CW_FIELD(1033, flag_1033), CW_FIELD(1034, flag_1034), CW_FIELD(1035, flag_1035),
                CW_FIELD(1036, flag_1036), CW_FIELD(1037, flag_1037), CW_FIELD(1038, flag_1038),
                CW_FIELD(1039, flag_1039), CW_FIELD(1040, flag_1040), CW_FIELD(1041, record_1041),
                CW_FIELD(1043, string_1043), CW_FIELD(1044, flag_1044), CW_FIELD(1045, entries_1045),
                CW_FIELD(1046, string_1046), CW_FIELD(1047, record_1047), CW_FIELD(1048, flag_1048))
CASTWELL_SCHEMA(ViewerStatusFlags, CW_FIELD(1, flag_1), CW_FIELD(2, subscriber), CW_FIELD(3, follower_3),
                CW_FIELD(4, follower_4), CW_FIELD(5, moderator), CW_FIELD(6, flag_6))

namespace {

constexpr std::uint32_t kTeamDataBadgeField = 4;
constexpr int kTeamDataScanDepth = 4;
constexpr std::int32_t kTeamStatusNotCounting = 2;
constexpr std::string_view kTeamUrlMarker = "fans_badge_icon_lv";
constexpr std::string_view kGifterUrlMarker = "grade_badge_icon";
constexpr std::string_view kGifterLevelMarker = "_lv";

bool in_level_range(std::optional<std::uint32_t> level) { return level && *level >= 1 && *level <= kMaxTeamLevel; }

const WebcastBadge* first_badge_of_kind(const WebcastUser& user, std::uint64_t kind) {
  for (const WebcastBadge& badge : user.badges) {
    if (badge_kind(badge) == kind) return &badge;
  }
  return nullptr;
}

bool accepted(std::string_view url, const LiveUserChecks& checks) {
  return url.size() <= kMaxImageUrlBytes && checks.image_url_accepted(url);
}

std::optional<std::string> first_accepted(const std::vector<std::string>& urls, const LiveUserChecks& checks) {
  for (const std::string& url : urls) {
    if (accepted(url, checks)) return url;
  }
  return std::nullopt;
}

// The level written in an image URL: the digits right after `level_marker`, searched from where
// `anchor` is found (or from the start when there is no anchor); the first URL whose number lies in
// 1..50 gives it.
std::optional<std::uint32_t> level_in_urls(const std::vector<std::string>& urls, std::string_view anchor,
                                           std::string_view level_marker) {
  for (std::string_view url : urls) {
    std::size_t at = 0;
    if (!anchor.empty()) {
      at = url.find(anchor);
      if (at == std::string_view::npos) continue;
    }
    at = url.find(level_marker, at);
    if (at == std::string_view::npos) continue;
    auto level = internal::parse_u32(internal::leading_digits(url.substr(at + level_marker.size())));
    if (in_level_range(level)) return level;
  }
  return std::nullopt;
}

std::optional<std::string> cleaned_name(std::string_view text, const LiveUserChecks& checks) {
  std::string name = checks.clean_text(text, kTeamNameMaxChars);
  if (name.empty()) return std::nullopt;
  return name;
}

// Collects the https URLs of one embedded record; a malformed field or a group tag ends the scan
// of this record only.
void scan_team_data(std::string_view bytes, int depth, std::vector<std::string>& urls) {
  wire::Reader r(bytes);
  while (!r.at_end() && urls.size() < kMaxTeamDataUrls) {
    std::uint32_t number = 0;
    wire::WireType type = wire::kVarint;
    if (!r.read_tag(number, type) || type == wire::kGroupStart || type == wire::kGroupEnd) return;
    if (type != wire::kLen) {
      if (!r.skip(type, number)) return;
      continue;
    }
    std::string_view field;
    if (!r.read_len(field)) return;
    if (field.starts_with("https://") && wire::valid_utf8(field)) {
      urls.emplace_back(field);
    } else if (depth < kTeamDataScanDepth) {
      scan_team_data(field, depth + 1, urls);
    }
  }
}

}  // namespace

std::optional<std::string> user_nick(const WebcastUser& user) {
  if (!user.nickname.empty()) return user.nickname;
  if (!user.handle.empty()) return user.handle;
  if (user.user_id == 0) return std::nullopt;
  return std::string();
}

std::optional<std::string> user_avatar(const WebcastUser& user) {
  for (const auto* image : {&user.avatar_1, &user.avatar_2, &user.avatar_3}) {
    for (const std::string& url : image->value_or_default().url_list) {
      if (!internal::trim_space(url).empty()) return url;
    }
  }
  return std::nullopt;
}

std::vector<std::uint64_t> user_badge_kinds(const WebcastUser& user) {
  std::vector<std::uint64_t> kinds;
  for (const WebcastBadge& badge : user.badges) {
    if (auto kind = badge_kind(badge)) kinds.push_back(*kind);
  }
  return kinds;
}

std::optional<std::uint32_t> club_level(const WebcastUser& user, std::int64_t room_owner_id) {
  if (room_owner_id <= 0 || !user.team) return std::nullopt;
  const UserTeamData& data = user.team->data.value_or_default();
  if (data.owner_id == 0 || data.owner_id != room_owner_id) return std::nullopt;
  if (data.status == kTeamStatusNotCounting || data.level <= 0) return std::nullopt;
  return std::min(static_cast<std::uint32_t>(data.level), kMaxTeamLevel);
}

std::vector<std::string> team_data_urls(const UserTeamData& data) {
  std::vector<std::string> urls;
  wire::UnknownValue v;
  if (data.unknown.lookup(kTeamDataBadgeField, v) && v.type == wire::kLen) scan_team_data(v.bytes, 0, urls);
  return urls;
}

TeamStanding team_standing(const WebcastUser& user, std::int64_t room_owner_id, const LiveUserChecks& checks) {
  TeamStanding out;
  const auto club = club_level(user, room_owner_id);

  // The first team badge decides when it gives a level.
  if (const WebcastBadge* badge = first_badge_of_kind(user, kBadgeKindTeam)) {
    auto level = badge_level(*badge);
    if (!level) level = level_in_urls(badge_image_urls(*badge), {}, kTeamUrlMarker);
    if (level) {
      out.level = level;
      if (auto text = badge_text(*badge)) out.name = cleaned_name(*text, checks);
      out.badge = first_accepted(badge_image_urls(*badge), checks);
    }
  }
  if (!out.level) out.level = club;

  // The club membership names the team when the badge did not.
  if (!out.name && club) out.name = cleaned_name(user.team.value_or_default().data.value_or_default().name, checks);

  // A level without a badge image: any team badge's image, then the membership's badge data.
  if (out.level && !out.badge) {
    for (const WebcastBadge& badge : user.badges) {
      if (badge_kind(badge) != kBadgeKindTeam) continue;
      out.badge = first_accepted(badge_image_urls(badge), checks);
      if (out.badge) return out;
    }
    out.badge = first_accepted(team_data_urls(user.team.value_or_default().data.value_or_default()), checks);
  }
  return out;
}

GifterStanding gifter_standing(const WebcastUser& user, const LiveUserChecks& checks) {
  GifterStanding out;
  const WebcastBadge* badge = first_badge_of_kind(user, kBadgeKindGifter);
  if (!badge) return out;
  const auto& urls = badge_image_urls(*badge);
  out.badge = first_accepted(urls, checks);
  out.color = badge_color(*badge);
  out.level = badge_level(*badge);
  if (!out.level) {
    if (auto text = badge_text(*badge)) {
      auto level = internal::parse_u32(internal::trim_space(*text));
      if (in_level_range(level)) out.level = level;
    }
  }
  if (!out.level) out.level = level_in_urls(urls, kGifterUrlMarker, kGifterLevelMarker);
  return out;
}

bool user_follow(const WebcastUser& user, const ViewerStatusFlags* flags) {
  return user.follow_info.value_or_default().follow_status > 0 || (flags && (flags->follower_3 || flags->follower_4));
}

bool user_super_fan(const WebcastUser& user) {
  static constexpr std::string_view kMarks[] = {"super fan", "superfan", "super_fan", "super-fan"};
  for (const WebcastBadge& badge : user.badges) {
    std::string text = badge_search_text(badge);
    for (std::string_view mark : kMarks) {
      if (text.find(mark) != std::string::npos) return true;
    }
  }
  return false;
}

bool user_subscriber(const WebcastUser& user, const ViewerStatusFlags* flags) {
  if ((flags && flags->subscriber) || user.subscriber_info.value_or_default().subscriber) return true;
  auto kinds = user_badge_kinds(user);
  return std::ranges::find(kinds, kBadgeKindSubscriber) != kinds.end() ||
         std::ranges::find(kinds, kBadgeKindSubscriberAlt) != kinds.end();
}

bool user_moderator(const WebcastUser& user, const ViewerStatusFlags* flags) {
  if ((flags && flags->moderator) || user.role_flags.value_or_default().moderator) return true;
  auto kinds = user_badge_kinds(user);
  return std::ranges::find(kinds, kBadgeKindModerator) != kinds.end();
}

}  // namespace castwell
