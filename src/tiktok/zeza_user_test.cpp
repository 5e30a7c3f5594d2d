#include "tiktok/internal/zeza_user.h"

#include "tiktok/test_records.h"

#include <gtest/gtest.h>

namespace trovalen::tiktok {
namespace {

using namespace testing;
namespace cw = castwell;

using testing::kOwner;

std::optional<ZezaUser> convert(const cw::WebcastUser& u, const cw::ViewerStatusFlags* flags = nullptr,
                                bool owner_known = true) {
  return convert_zeza_user(u, flags, owner_known, kOwner, gifts::CdnImageUrlCache{});
}

TEST(ZezaUserTest, NamesAndIds) {
  EXPECT_FALSE(convert(user(0, "")));
  auto unnamed = convert(user(5, ""));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->id, "5");
  EXPECT_EQ(unnamed->nick, "");
  EXPECT_FALSE(unnamed->handle);

  auto by_handle = convert(user(-9, "", "lea.92"));
  ASSERT_TRUE(by_handle);
  EXPECT_EQ(by_handle->id, "-9");
  EXPECT_EQ(by_handle->nick, "lea.92");
  EXPECT_EQ(by_handle->handle, "lea.92");

  // Names are used as given (neither trimmed nor cleaned); a name without an id gives id "0".
  auto raw = convert(user(0, "  Zoé\u200b "));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->nick, "  Zoé\u200b ");
  EXPECT_EQ(raw->id, "0");
}

TEST(ZezaUserTest, AvatarFallsThroughMediumLargeThumb) {
  cw::WebcastUser u = user(1, "a");
  u.avatar_1.emplace().url_list = {" ", ""};  // medium: blank only
  u.avatar_2.emplace().url_list = {"\t", " https://x/large.jpg"};
  u.avatar_3.emplace().url_list = {"https://x/thumb.jpg"};
  EXPECT_EQ(convert(u)->avatar, " https://x/large.jpg");  // not trimmed, not checked
  u.avatar_2.reset();
  EXPECT_EQ(convert(u)->avatar, "https://x/thumb.jpg");
  u.avatar_3.reset();
  EXPECT_FALSE(convert(u)->avatar);
}

TEST(ZezaUserTest, FanClubCountsOnlyForThisStreamer) {
  struct Case {
    std::int64_t club_owner;
    std::int32_t level;
    std::int32_t status;
    bool owner_known;
    std::optional<std::uint32_t> team_level;
  };
  const std::vector<Case> cases = {
      {kOwner, 3, 1, true, 3},       //
      {kOwner, 73, 1, true, 50},     // capped
      {kOwner + 1, 3, 1, true, {}},  // another streamer's club
      {kOwner, 3, 2, true, {}},      // status 2
      {kOwner, 0, 1, true, {}},      // no level
      {kOwner, 3, 1, false, {}},     // streamer unknown
  };
  for (const auto& c : cases) {
    cw::WebcastUser u = user(1, "a");
    club(u, c.club_owner, c.level, " Les\u0007 Loups ", c.status);
    auto out = convert(u, nullptr, c.owner_known);
    EXPECT_EQ(out->team_level, c.team_level) << c.club_owner << "/" << c.level << "/" << c.status;
    if (c.team_level) {
      EXPECT_EQ(out->team_name, "Les Loups");
    } else {
      EXPECT_FALSE(out->team_name);
      EXPECT_FALSE(out->team_badge);
    }
  }

  // A name longer than 24 characters is cut; one that cleans to nothing gives no name.
  cw::WebcastUser u = user(1, "a");
  club(u, kOwner, 4, std::string(30, 'x'));
  EXPECT_EQ(convert(u)->team_name, std::string(24, 'x'));
  club(u, kOwner, 4, "\u200b \u0001");
  EXPECT_EQ(convert(u)->team_level, 4u);
  EXPECT_FALSE(convert(u)->team_name);
}

TEST(ZezaUserTest, FanTeamBadgeDecidesTheLevel) {
  // The badge's level record wins over a matching club; the badge text names the team.
  cw::WebcastUser u = user(1, "a");
  club(u, kOwner, 30, "Club");
  cw::WebcastBadge team = combined_badge(10, {cdn("team.png")}, "Meute", "");
  with_level_text(team, " 12 ");
  u.badges = {team};
  auto out = convert(u);
  EXPECT_EQ(out->team_level, 12u);
  EXPECT_EQ(out->team_name, "Meute");
  EXPECT_EQ(out->team_badge, cdn("team.png"));

  // Without a text the club names it; without a club, nothing does.
  u.badges = {image_badge(10, {cdn("team.png")})};
  with_level_text(u.badges[0], "+9");
  EXPECT_EQ(convert(u)->team_name, "Club");
  EXPECT_EQ(convert(u)->team_level, 9u);
  u.team.reset();
  EXPECT_EQ(convert(u)->team_level, 9u);
  EXPECT_FALSE(convert(u)->team_name);
}

TEST(ZezaUserTest, FanTeamLevelFromTheBadgePicture) {
  struct Case {
    std::string file;
    std::optional<std::uint32_t> level;
  };
  const std::vector<Case> cases = {
      {"fans_badge_icon_lv7.png", 7},   {"fans_badge_icon_lv50_v2.png", 50}, {"fans_badge_icon_lv0.png", {}},
      {"fans_badge_icon_lv51.png", {}}, {"fans_badge_icon_lv.png", {}},      {"fans_badge_icon_lv99999999999.png", {}},
  };
  for (const auto& c : cases) {
    cw::WebcastUser u = user(1, "a");
    u.badges = {image_badge(10, {cdn(c.file)})};
    EXPECT_EQ(convert(u)->team_level, c.level) << c.file;
  }
  // The first picture that names a usable level decides.
  cw::WebcastUser u = user(1, "a");
  u.badges = {image_badge(10, {cdn("fans_badge_icon_lv0.png"), cdn("fans_badge_icon_lv21.png")})};
  EXPECT_EQ(convert(u)->team_level, 21u);
}

TEST(ZezaUserTest, FanTeamBadgePictureCandidates) {
  // The team's badge: the first usable picture of the first fan-team badge.
  const std::string too_long = cdn(std::string(2049 - cdn("").size(), 'a'));
  ASSERT_EQ(too_long.size(), 2049u);
  cw::WebcastUser u = user(1, "a");
  u.badges = {image_badge(10, {"https://evil.example/x.png", too_long, cdn("fans_badge_icon_lv3.png")})};
  EXPECT_EQ(convert(u)->team_badge, cdn("fans_badge_icon_lv3.png"));

  // A level from the club only: the club's badge data first, then every fan-team badge's pictures.
  u = user(1, "a");
  cw::UserTeamData& data = club(u, kOwner, 5, "Club");
  const auto nested = cw::testing::Fields().len(2, cw::testing::Fields().len(7, cdn("club.png")));
  data.unknown.at(4).lens.push_back(cw::testing::Fields().len(1, "not an address").raw(nested.bytes).bytes);
  u.badges = {text_badge(10, "no level"), image_badge(10, {cdn("second.png")})};
  EXPECT_EQ(convert(u)->team_badge, cdn("club.png"));
  data.unknown = {};
  EXPECT_EQ(convert(u)->team_badge, cdn("second.png"));
  u.badges.clear();
  EXPECT_FALSE(convert(u)->team_badge);
  EXPECT_EQ(convert(u)->team_level, 5u);
}

TEST(ZezaUserTest, GifterBadge) {
  struct Case {
    cw::WebcastBadge badge;
    std::optional<std::uint32_t> level;
    std::optional<std::string> colour;
    std::optional<std::string> picture;
  };
  cw::WebcastBadge with_record = image_badge(8, {cdn("g.png")});
  with_level_text(with_record, "33");
  const std::vector<Case> cases = {
      {combined_badge(8, {cdn("g.png")}, "+12", " #a1B2c3 "), 12, "#a1B2c3", cdn("g.png")},
      {combined_badge(8, {cdn("g.png")}, "12", "#a1B2c3d4"), 12, "#a1B2c3d4", cdn("g.png")},
      {combined_badge(8, {cdn("g.png")}, "x", "#12345"), {}, {}, cdn("g.png")},
      {combined_badge(8, {}, "51", "#12345G"), {}, {}, {}},
      {text_badge(8, " 7 "), 7, {}, {}},
      {with_record, 33, {}, cdn("g.png")},
      {image_badge(8, {cdn("grade_badge_icon_lite_lv15_v2.png")}), 15, {}, cdn("grade_badge_icon_lite_lv15_v2.png")},
      {image_badge(8, {cdn("lv15_grade_badge_icon.png")}), {}, {}, cdn("lv15_grade_badge_icon.png")},
  };
  for (const auto& c : cases) {
    cw::WebcastUser u = user(1, "a");
    u.badges = {image_badge(1, {}), c.badge};
    auto out = convert(u);
    EXPECT_EQ(out->gifter_level, c.level);
    EXPECT_EQ(out->gifter_color, c.colour);
    EXPECT_EQ(out->gifter_badge, c.picture);
  }
  EXPECT_FALSE(convert(user(1, "a"))->gifter_level);
}

TEST(ZezaUserTest, Marks) {
  cw::WebcastUser plain = user(1, "a");
  auto none = convert(plain);
  EXPECT_FALSE(none->follow || none->super_fan || none->subscriber || none->moderator);

  cw::ViewerStatusFlags flags;
  flags.follower_4 = true;
  flags.subscriber = true;
  flags.moderator = true;
  auto from_flags = convert(plain, &flags);
  EXPECT_TRUE(from_flags->follow && from_flags->subscriber && from_flags->moderator);

  cw::WebcastUser marked = user(1, "a");
  marked.follow_info.emplace().follow_status = 1;
  marked.subscriber_info.emplace().subscriber = true;
  marked.role_flags.emplace().moderator = true;
  auto from_record = convert(marked);
  EXPECT_TRUE(from_record->follow && from_record->subscriber && from_record->moderator);

  cw::WebcastUser badged = user(1, "a");
  badged.badges = {badge_of_scene(7), badge_of_scene(1), text_badge(99, "SUPER FAN")};
  auto from_badges = convert(badged);
  EXPECT_TRUE(from_badges->subscriber && from_badges->moderator && from_badges->super_fan);
  EXPECT_FALSE(from_badges->follow);

  for (std::string text : {"superfan", "Super_Fan", "super-fan"}) {
    badged.badges = {text_badge(2, text)};
    EXPECT_TRUE(convert(badged)->super_fan) << text;
  }
}

TEST(ZezaUserTest, NonDigits) {
  EXPECT_FALSE(has_non_digit(""));
  EXPECT_FALSE(has_non_digit("0123"));
  EXPECT_TRUE(has_non_digit("12a"));
  EXPECT_TRUE(has_non_digit(" 1"));
}

}  // namespace
}  // namespace trovalen::tiktok
