// The user record: one platform account as the webcast messages present it, with the records it
// nests; and the values that the live connection derives from it for its live user (nickname,
// avatar, team and gifter standing, follower, super-fan, subscriber and moderator marks).
#pragma once

#include "core/codec.h"
#include "core/records_common.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace castwell {

struct UserFollowInfo {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t follow_status = 0;  // above 0: follows the streamer
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserFollowInfo&, const UserFollowInfo&) = default;
};

// A team (fan-club) membership. Field 4, the badge data, stays in `unknown`.
struct UserTeamData {
  std::string name;
  std::int32_t level = 0;
  std::int32_t status = 0;  // 2: the membership does not count
  std::vector<std::int64_t> numbers_5;
  std::int64_t owner_id = 0;  // the streamer whose team this is
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserTeamData&, const UserTeamData&) = default;
};

struct UserTeam {
  wire::Box<UserTeamData> data;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserTeam&, const UserTeam&) = default;
};

struct UserRoleFlags {
  bool flag_1 = false;
  bool moderator = false;
  bool flag_3 = false;
  std::int64_t number_4 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRoleFlags&, const UserRoleFlags&) = default;
};

struct UserSubscriberImages {
  wire::Box<WebcastImage> image_3;
  wire::Box<WebcastImage> image_4;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserSubscriberImages&, const UserSubscriberImages&) = default;
};

struct UserSubscriberInfo {
  bool flag_1 = false;
  bool flag_2 = false;
  wire::Box<UserSubscriberImages> record_3;
  bool flag_4 = false;
  std::int64_t number_5 = 0;
  bool flag_6 = false;
  bool subscriber = false;
  bool flag_9 = false;
  bool flag_10 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserSubscriberInfo&, const UserSubscriberInfo&) = default;
};

struct UserRecord23A {
  wire::Box<WebcastImage> image_1;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::string string_4;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord23A&, const UserRecord23A&) = default;
};

struct UserRecord23 {
  wire::Box<WebcastImage> image_2;
  std::string string_3;
  wire::Box<WebcastImage> image_4;
  std::string string_5;
  std::int64_t number_6 = 0;
  wire::Box<WebcastImage> image_7;
  std::string string_13;
  std::vector<UserRecord23A> entries_14;
  std::int64_t number_15 = 0;
  wire::Box<WebcastImage> image_16;
  wire::Box<WebcastImage> image_17;
  wire::Box<WebcastImage> image_18;
  wire::Box<WebcastImage> image_19;
  wire::Box<WebcastImage> image_20;
  std::int64_t number_21 = 0;
  std::string string_22;
  wire::Box<WebcastImage> image_23;
  wire::Box<WebcastImage> image_24;
  std::int64_t number_25 = 0;
  std::string string_1001;
  wire::Box<WebcastImage> image_1002;
  wire::Box<WebcastImage> image_1003;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord23&, const UserRecord23&) = default;
};

struct UserRecord25 {
  wire::Box<WebcastImage> image_1;
  std::int64_t number_2 = 0;
  std::string string_3;
  wire::Box<WebcastImage> image_4;
  std::string string_7;
  std::string string_8;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord25&, const UserRecord25&) = default;
};

struct UserRecord33 {
  std::vector<std::int64_t> numbers_1;
  std::vector<std::string> strings_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord33&, const UserRecord33&) = default;
};

struct UserRecord42 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::int64_t number_5 = 0;
  std::int64_t number_6 = 0;
  std::int64_t number_7 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  wire::Box<WebcastImage> image_10;
  wire::Box<WebcastImage> image_11;
  wire::Box<WebcastImage> image_12;
  wire::Box<WebcastImage> image_13;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord42&, const UserRecord42&) = default;
};

struct UserRecord44 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::int64_t number_5 = 0;
  std::int64_t number_6 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord44&, const UserRecord44&) = default;
};

struct UserRecord49 {
  wire::Box<WebcastImage> image_1;
  wire::Box<WebcastImage> image_2;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord49&, const UserRecord49&) = default;
};

struct UserRecord53 {
  std::string string_1;
  std::string string_2;
  wire::Box<WebcastImage> image_3;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord53&, const UserRecord53&) = default;
};

struct UserRecord62 {
  wire::Box<WebcastImage> image_1;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord62&, const UserRecord62&) = default;
};

struct UserRecord66 {
  bool flag_1 = false;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  wire::Box<WebcastImage> image_4;
  std::int64_t number_5 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord66&, const UserRecord66&) = default;
};

struct UserRecord1041 {
  std::int64_t number_1 = 0;
  std::string string_2;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::int64_t number_5 = 0;
  std::int64_t number_6 = 0;
  std::int64_t number_7 = 0;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  std::int64_t number_10 = 0;
  std::int64_t number_12 = 0;
  std::int64_t number_13 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord1041&, const UserRecord1041&) = default;
};

struct UserRecord1045 {
  std::int64_t number_1 = 0;
  std::int64_t number_2 = 0;
  std::int64_t number_3 = 0;
  std::string string_4;
  std::string string_5;
  bool flag_6 = false;
  bool flag_7 = false;
  std::int64_t number_8 = 0;
  std::int64_t number_9 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord1045&, const UserRecord1045&) = default;
};

struct UserRecord1047E {
  std::int32_t number_1 = 0;
  std::int32_t number_2 = 0;
  std::string string_3;
  std::string string_4;
  std::vector<std::string> strings_5;
  std::string string_6;
  std::vector<std::string> strings_7;
  std::string string_8;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord1047E&, const UserRecord1047E&) = default;
};

struct UserRecord1047D {
  wire::Box<UserRecord1047E> record_1;
  wire::Box<UserRecord1047E> record_2;
  std::int64_t number_3 = 0;
  std::string string_4;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord1047D&, const UserRecord1047D&) = default;
};

struct UserRecord1047C {
  wire::Box<UserRecord1047D> record_1;
  bool flag_2 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord1047C&, const UserRecord1047C&) = default;
};

struct UserRecord1047B {
  std::string string_1;
  std::int64_t number_2 = 0;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord1047B&, const UserRecord1047B&) = default;
};

struct UserRecord1047A {
  std::string string_1;
  std::string string_2;
  std::string string_3;
  wire::Box<UserRecord1047C> record_4;
  std::string string_5;
  std::int64_t number_6 = 0;
  std::int32_t number_7 = 0;
  std::string string_8;
  std::int32_t number_9 = 0;
  bool flag_10 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord1047A&, const UserRecord1047A&) = default;
};

struct UserRecord1047 {
  std::int32_t number_1 = 0;
  std::int32_t number_2 = 0;
  std::string string_3;
  wire::Box<UserRecord1047A> record_4;
  wire::Box<UserRecord1047B> record_5;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const UserRecord1047&, const UserRecord1047&) = default;
};

// One platform account as the messages present it.
struct WebcastUser {
  std::int64_t user_id = 0;
  std::string nickname;
  std::string string_5;
  wire::Box<WebcastImage> avatar_3;  // third avatar candidate
  wire::Box<WebcastImage> avatar_1;  // first avatar candidate
  wire::Box<WebcastImage> avatar_2;  // second avatar candidate
  bool flag_12 = false;
  std::int32_t number_15 = 0;
  std::int64_t number_16 = 0;
  std::int64_t number_17 = 0;
  std::int32_t number_18 = 0;
  std::string string_19;
  std::vector<WebcastImage> images_21;
  wire::Box<UserFollowInfo> follow_info;
  wire::Box<UserRecord23> record_23;
  wire::Box<UserTeam> team;
  wire::Box<UserRecord25> record_25;
  std::string string_26;
  wire::Box<WebcastImage> image_27;
  wire::Box<WebcastImage> image_28;
  std::vector<WebcastImage> images_29;
  std::vector<WebcastImage> images_30;
  std::int64_t number_31 = 0;
  wire::Box<UserRoleFlags> role_flags;
  wire::Box<UserRecord33> record_33;
  std::int64_t number_34 = 0;
  std::int64_t number_35 = 0;
  std::int32_t number_37 = 0;
  std::string handle;
  bool flag_39 = false;
  bool flag_40 = false;
  wire::Box<UserRecord42> record_42;
  std::string string_43;
  wire::Box<UserRecord44> record_44;
  std::vector<WebcastUser> users_45;
  std::string string_46;
  std::int32_t number_47 = 0;
  wire::Box<UserRecord49> record_49;
  wire::Box<WebcastImage> image_52;
  wire::Box<UserRecord53> record_53;
  std::vector<WebcastImage> images_57;
  std::vector<std::int64_t> numbers_60;
  std::vector<UserRecord25> entries_61;
  wire::Box<UserRecord62> record_62;
  wire::Box<UserSubscriberInfo> subscriber_info;
  std::vector<WebcastBadge> badges;
  std::vector<std::int64_t> numbers_65;
  wire::Box<UserRecord66> record_66;
  bool flag_1002 = false;
  bool flag_1003 = false;
  bool flag_1004 = false;
  bool flag_1005 = false;
  bool flag_1006 = false;
  bool flag_1007 = false;
  bool flag_1008 = false;
  bool flag_1009 = false;
  bool flag_1010 = false;
  wire::Box<UserRecord42> record_1011;
  wire::Box<WebcastImage> image_1012;
  std::string string_1013;
  std::int32_t number_1016 = 0;
  std::int32_t number_1017 = 0;
  std::string string_1018;
  std::int32_t number_1019 = 0;
  std::int64_t number_1020 = 0;
  std::int32_t number_1021 = 0;
  std::int64_t number_1022 = 0;
  bool flag_1023 = false;
  std::int64_t number_1024 = 0;
  std::int32_t number_1027 = 0;
  std::string string_1028;
  bool flag_1029 = false;
  bool flag_1030 = false;
  bool flag_1031 = false;
  std::int64_t number_1032 = 0;
  bool flag_1033 = false;
  bool flag_1034 = false;
  bool flag_1035 = false;
  bool flag_1036 = false;
  bool flag_1037 = false;
  bool flag_1038 = false;
  bool flag_1039 = false;
  bool flag_1040 = false;
  wire::Box<UserRecord1041> record_1041;
  std::string string_1043;
  bool flag_1044 = false;
  std::vector<UserRecord1045> entries_1045;
  std::string string_1046;
  wire::Box<UserRecord1047> record_1047;
  bool flag_1048 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastUser&, const WebcastUser&) = default;
};
// The viewer's standing with the streamer as a chat or gift message reports it beside the user.
struct ViewerStatusFlags {
  bool flag_1 = false;
  bool subscriber = false;
  bool follower_3 = false;
  bool follower_4 = false;  // same meaning as follower_3
  bool moderator = false;
  bool flag_6 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const ViewerStatusFlags&, const ViewerStatusFlags&) = default;
};

// ---- Values derived from a user record for the live user.

// What the team and gifter readings need from the application; both must be set.
struct LiveUserChecks {
  // The platform's image-URL check. Only URLs of at most kMaxImageUrlBytes are offered to it, and
  // an accepted URL is kept exactly as received.
  std::function<bool(std::string_view url)> image_url_accepted;
  // Cleans a display text, keeping at most `max_chars` characters (used for team names).
  std::function<std::string(std::string_view text, std::size_t max_chars)> clean_text;
};

inline constexpr std::size_t kMaxImageUrlBytes = 2048;
inline constexpr std::size_t kTeamNameMaxChars = 24;
inline constexpr std::uint32_t kMaxTeamLevel = 50;
// At most this many URLs are dug out of a team membership's badge data.
inline constexpr std::size_t kMaxTeamDataUrls = 8;

// The live user's nickname: `nickname`, else `handle`; the empty text when both are empty but the
// user has an id; none when both are empty and `user_id` is 0, which means "no live user".
std::optional<std::string> user_nick(const WebcastUser& user);

// The first URL of avatar_1, then avatar_2, then avatar_3 that is not blank, as received.
std::optional<std::string> user_avatar(const WebcastUser& user);

// The kinds of the user's badges that have one, in badge order.
std::vector<std::uint64_t> user_badge_kinds(const WebcastUser& user);

// The fan-club level of a membership that counts in this room: the room owner is known
// (`room_owner_id` above 0) and owns the team, the status is not 2 and the level is above 0;
// capped at kMaxTeamLevel.
std::optional<std::uint32_t> club_level(const WebcastUser& user, std::int64_t room_owner_id);

// The https URLs found in the badge data (field 4) of a team membership, in the order found, at
// most kMaxTeamDataUrls, searched down to four nested records deep.
std::vector<std::string> team_data_urls(const UserTeamData& data);

// The viewer's team (fan-club) level, name and badge image.
struct TeamStanding {
  std::optional<std::uint32_t> level;
  std::optional<std::string> name;
  std::optional<std::string> badge;
  friend bool operator==(const TeamStanding&, const TeamStanding&) = default;
};

// Read from the first team badge (its level, else a level in its image URLs), else from the club
// membership; `room_owner_id` is the room owner's user id, 0 or below while unknown.
TeamStanding team_standing(const WebcastUser& user, std::int64_t room_owner_id, const LiveUserChecks& checks);

// The viewer's gifter badge image, colour and level, all from the first gifter badge.
struct GifterStanding {
  std::optional<std::string> badge;
  std::optional<std::string> color;
  std::optional<std::uint32_t> level;
  friend bool operator==(const GifterStanding&, const GifterStanding&) = default;
};

GifterStanding gifter_standing(const WebcastUser& user, const LiveUserChecks& checks);

// The live user's marks. `flags` are the message's status flags, nullptr when it carries none.
bool user_follow(const WebcastUser& user, const ViewerStatusFlags* flags);
bool user_super_fan(const WebcastUser& user);
bool user_subscriber(const WebcastUser& user, const ViewerStatusFlags* flags);
bool user_moderator(const WebcastUser& user, const ViewerStatusFlags* flags);

}  // namespace castwell
