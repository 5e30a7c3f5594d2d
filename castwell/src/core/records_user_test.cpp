#include "core/records_user.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;
using testing::to_hex;

WebcastImage image_of(std::vector<std::string> urls) {
  WebcastImage out;
  out.url_list = std::move(urls);
  return out;
}

// Badges as the platform sends them: kind in field 3, level record in field 12.
WebcastBadge badge(std::optional<std::uint64_t> kind) {
  WebcastBadge b;
  if (kind) b.unknown.at(3).varints.push_back(*kind);
  return b;
}
WebcastBadge& with_level(WebcastBadge& b, std::string_view text) {
  b.unknown.at(12).lens.push_back(Fields().len(5, text).bytes);
  return b;
}
WebcastBadge& with_image(WebcastBadge& b, std::vector<std::string> urls) {
  b.image_part.emplace().image_2 = wire::Box<WebcastImage>(image_of(std::move(urls)));
  return b;
}
WebcastBadge& with_text(WebcastBadge& b, std::string text) {
  b.text_part.emplace().string_3 = std::move(text);
  return b;
}
WebcastBadge& with_composite(WebcastBadge& b, std::string text, std::vector<std::string> urls, std::string color) {
  BadgeComposite& c = b.composite_part.emplace();
  c.string_4 = std::move(text);
  c.image_2 = wire::Box<WebcastImage>(image_of(std::move(urls)));
  c.record_11.emplace().string_2 = std::move(color);
  return b;
}

UserTeamData& team_data(WebcastUser& u, std::string name, std::int32_t level, std::int32_t status, std::int64_t owner) {
  UserTeamData& d = u.team.emplace().data.emplace();
  d.name = std::move(name);
  d.level = level;
  d.status = status;
  d.owner_id = owner;
  return d;
}

// Stand-ins for the application's checks: CDN URLs start with "https://cdn/"; cleaning trims
// spaces and keeps the first `max` bytes.
const LiveUserChecks kChecks{
    [](std::string_view url) { return url.starts_with("https://cdn/"); },
    [](std::string_view text, std::size_t max) {
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      return std::string(text.substr(0, max));
    },
};

constexpr std::int64_t kOwner = 555;

TEST(UserRecord, RealisticUserRoundTrips) {
  WebcastUser u;
  u.user_id = 6'800'000'000'000'000'001;
  u.nickname = "Zoé 🌸";
  u.handle = "zoe.live";
  u.avatar_1 = wire::Box<WebcastImage>(image_of({"https://cdn/a.webp", "https://cdn/b.webp"}));
  u.follow_info.emplace().follow_status = 1;
  team_data(u, "Les Zozos", 12, 1, kOwner).numbers_5 = {1, 2};
  u.team->data->unknown.at(4).lens.push_back(Fields().len(1, "https://cdn/team.png").bytes);
  u.role_flags.emplace().moderator = true;
  u.subscriber_info.emplace().record_3.emplace().image_4 = wire::Box<WebcastImage>(image_of({"https://s"}));
  u.record_23.emplace().entries_14.emplace_back().string_4 = "x";
  u.record_33.emplace().numbers_1 = {-1, 300};
  u.numbers_60 = {5};
  u.users_45.emplace_back().nickname = "inner";
  u.users_45.back().users_45.emplace_back().user_id = 9;
  with_level(with_text(u.badges.emplace_back(badge(10)), "Zozos"), "12");
  with_composite(u.badges.emplace_back(badge(8)), "7", {"https://cdn/grade.png"}, "#A1B2C3");
  u.flag_1002 = true;
  u.flag_1040 = true;
  u.record_1047.emplace().record_4.emplace().record_4.emplace().record_1.emplace().record_2.emplace().strings_7 = {
      "deep"};
  u.flag_1048 = true;
  u.unknown.at(2000).varints.push_back(1);

  std::string bytes = wire::encode(u);
  auto back = wire::decode<WebcastUser>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, u);
  EXPECT_EQ(wire::encode(*back), bytes);
}

TEST(UserRecord, FieldsOutsideTheSchemaAreKept) {
  // 2, 1014 and 1049 are not user fields; 1048 is.
  std::string bytes = Fields().varint(1048, 1).varint(2, 3).len(1014, "x").varint(1049, 4).varint(1, 7).bytes;
  auto u = wire::decode<WebcastUser>(bytes);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->user_id, 7);
  EXPECT_TRUE(u->flag_1048);
  wire::UnknownValue v;
  ASSERT_TRUE(u->unknown.lookup(1014, v));
  EXPECT_EQ(v.bytes, "x");
  EXPECT_TRUE(u->unknown.lookup(2, v));
  EXPECT_TRUE(u->unknown.lookup(1049, v));
  // Known fields first, in number order, then the others in order of arrival.
  EXPECT_EQ(wire::encode(*u), Fields().varint(1, 7).varint(1048, 1).varint(2, 3).len(1014, "x").varint(1049, 4).bytes);
}

TEST(UserRecord, NestedUsersCountAgainstTheDepthLimit) {
  auto nested = [](int levels) {
    std::string inner = Fields().varint(1, 1).bytes;
    for (int i = 0; i < levels; ++i) inner = Fields().len(45, inner).bytes;
    return inner;
  };
  EXPECT_TRUE(wire::decode<WebcastUser>(nested(100)));
  EXPECT_FALSE(wire::decode<WebcastUser>(nested(101)));
}

TEST(UserRecord, PackedAndPlainNumbersAndBadDataFail) {
  auto u = wire::decode<WebcastUser>(hex("E2 03 02 01 02 E0 03 03"));  // field 60 packed 1, 2 then plain 3
  ASSERT_TRUE(u);
  EXPECT_EQ(u->numbers_60, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_FALSE(wire::decode<WebcastUser>(Fields().len(3, hex("FF FE")).bytes));
  EXPECT_FALSE(wire::decode<WebcastUser>(Fields().len(64, Fields().len(21, Fields().len(3, hex("C0 AF")))).bytes));
  EXPECT_FALSE(wire::decode<WebcastUser>(Fields().len(24, Fields().len(1, hex("10 80 80 80 80 08"))).bytes));
}

// ---- Live-user readings

TEST(LiveUser, NickAndAvatar) {
  struct NickCase {
    std::int64_t id;
    std::string nickname, handle;
    std::optional<std::string> nick;
  };
  const NickCase nicks[] = {
      {0, "", "", std::nullopt}, {7, "", "", ""}, {7, "", "h", "h"}, {0, "", "h", "h"}, {7, "N", "h", "N"},
  };
  for (const NickCase& c : nicks) {
    WebcastUser u;
    u.user_id = c.id;
    u.nickname = c.nickname;
    u.handle = c.handle;
    EXPECT_EQ(user_nick(u), c.nick) << c.id << " '" << c.nickname << "' '" << c.handle << "'";
  }

  WebcastUser u;
  EXPECT_EQ(user_avatar(u), std::nullopt);
  u.avatar_1 = wire::Box<WebcastImage>(image_of({"   "}));
  u.avatar_2 = wire::Box<WebcastImage>(image_of({"", "https://two"}));
  u.avatar_3 = wire::Box<WebcastImage>(image_of({"https://three"}));
  EXPECT_EQ(user_avatar(u), "https://two");
  u.avatar_2.reset();
  EXPECT_EQ(user_avatar(u), "https://three");
  u.avatar_1 = wire::Box<WebcastImage>(image_of({"\xE3\x80\x80", " https://one "}));  // ideographic space is blank
  EXPECT_EQ(user_avatar(u), " https://one ");
}

TEST(LiveUser, ClubLevel) {
  struct Case {
    const char* name;
    std::int32_t level, status;
    std::int64_t team_owner, room_owner;
    std::optional<std::uint32_t> club;
  };
  const Case cases[] = {
      {"capped at 50", 80, 1, kOwner, kOwner, 50},
      {"plain", 12, 0, kOwner, kOwner, 12},
      {"status 2", 80, 2, kOwner, kOwner, std::nullopt},
      {"room owner not known yet", 80, 1, kOwner, 0, std::nullopt},
      {"another streamer's team", 80, 1, kOwner + 1, kOwner, std::nullopt},
      {"team without owner", 80, 1, 0, kOwner, std::nullopt},
      {"level 0", 0, 1, kOwner, kOwner, std::nullopt},
      {"negative level", -4, 1, kOwner, kOwner, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebcastUser u;
    team_data(u, "T", c.level, c.status, c.team_owner);
    EXPECT_EQ(club_level(u, c.room_owner), c.club);
  }
  EXPECT_EQ(club_level(WebcastUser{}, kOwner), std::nullopt);
}

TEST(LiveUser, TeamStanding) {
  struct Case {
    const char* name;
    WebcastUser user;
    TeamStanding team;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, TeamStanding team) -> WebcastUser& {
    cases.push_back({name, WebcastUser{}, std::move(team)});
    return cases.back().user;
  };
  {
    WebcastUser& u = add("level in the badge URL beats the club", {12, "Club", "https://cdn/fans_badge_icon_lv12.png"});
    team_data(u, "Club", 30, 1, kOwner);
    with_image(u.badges.emplace_back(badge(10)), {"https://cdn/fans_badge_icon_lv12.png"});
  }
  {
    WebcastUser& u = add("lv0 falls back to the club", {30, "Club", "https://cdn/fans_badge_icon_lv0.png"});
    team_data(u, "Club", 30, 1, kOwner);
    with_image(u.badges.emplace_back(badge(10)), {"https://cdn/fans_badge_icon_lv0.png"});
  }
  {
    WebcastUser& u = add("lv51 falls back to the club", {30, "Club", "https://cdn/fans_badge_icon_lv51.png"});
    team_data(u, "Club", 30, 1, kOwner);
    with_image(u.badges.emplace_back(badge(10)), {"https://cdn/fans_badge_icon_lv51.png"});
  }
  {
    WebcastUser& u = add("badge level without text takes the club's name", {7, "Alpha", std::nullopt});
    team_data(u, "Alpha", 30, 1, kOwner);
    with_level(u.badges.emplace_back(badge(10)), "7");
  }
  {
    WebcastUser& u = add("badge text names the team, cleaned and cut", {7, "Les Supers Zozos de la n", std::nullopt});
    team_data(u, "Alpha", 30, 1, kOwner);
    with_level(with_text(u.badges.emplace_back(badge(10)), "  Les Supers Zozos de la nuit  "), "7");
  }
  {
    WebcastUser& u = add("blank badge text: club name", {7, "Alpha", std::nullopt});
    team_data(u, "Alpha", 30, 1, kOwner);
    with_level(with_text(u.badges.emplace_back(badge(10)), "   "), "7");
  }
  {
    WebcastUser& u = add("badge level but no club: no name", {7, std::nullopt, std::nullopt});
    team_data(u, "Alpha", 30, 2, kOwner);
    with_level(u.badges.emplace_back(badge(10)), "7");
  }
  {
    WebcastUser& u =
        add("later badges of kind 10 and the badge data supply the image", {7, std::nullopt, "https://cdn/second.png"});
    with_level(with_image(u.badges.emplace_back(badge(10)), {"https://other/first.png"}), "7");
    with_image(u.badges.emplace_back(badge(4)), {"https://cdn/not-a-team-badge.png"});
    with_image(u.badges.emplace_back(badge(10)), {"https://cdn/second.png"});
  }
  {
    WebcastUser& u = add("badge data image", {30, "Club", "https://cdn/data.png"});
    team_data(u, "Club", 30, 1, kOwner)
        .unknown.at(4)
        .lens.push_back(Fields().len(1, "https://other/x.png").len(2, Fields().len(3, "https://cdn/data.png")).bytes);
  }
  {
    WebcastUser& u = add("no level, no image", {std::nullopt, std::nullopt, std::nullopt});
    team_data(u, "Club", 30, 1, kOwner + 1).unknown.at(4).lens.push_back(Fields().len(1, "https://cdn/x.png").bytes);
    with_image(u.badges.emplace_back(badge(10)), {"https://cdn/no-level.png"});
  }
  {
    std::string long_url = "https://cdn/fans_badge_icon_lv9/" + std::string(2049 - 32, 'a');
    WebcastUser& u = add("a 2049-byte URL is never chosen", {9, std::nullopt, "https://cdn/ok.png"});
    with_image(u.badges.emplace_back(badge(10)), {long_url, "https://cdn/ok.png"});
    EXPECT_EQ(long_url.size(), 2049u);
  }
  {
    WebcastUser& u = add("only the first team badge gives the level", {std::nullopt, std::nullopt, std::nullopt});
    with_image(u.badges.emplace_back(badge(10)), {"https://cdn/plain.png"});
    with_level(u.badges.emplace_back(badge(10)), "5");
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(team_standing(c.user, kOwner, kChecks), c.team);
  }
}

TEST(LiveUser, TeamDataUrlScan) {
  auto data_with = [](std::string field4) {
    UserTeamData d;
    d.unknown.at(4).lens.push_back(std::move(field4));
    return d;
  };
  auto deep = [](int levels, std::string_view url) {
    std::string inner = Fields().len(1, url).bytes;
    for (int i = 0; i < levels; ++i) inner = Fields().len(2, inner).bytes;
    return inner;
  };
  EXPECT_EQ(team_data_urls(data_with(deep(4, "https://four"))), std::vector<std::string>{"https://four"});
  EXPECT_TRUE(team_data_urls(data_with(deep(5, "https://five"))).empty());

  Fields many;
  for (int i = 0; i < 10; ++i) many.len(7, "https://u" + std::to_string(i));
  auto urls = team_data_urls(data_with(many.bytes));
  ASSERT_EQ(urls.size(), 8u);
  EXPECT_EQ(urls.front(), "https://u0");
  EXPECT_EQ(urls.back(), "https://u7");

  // Numbers are skipped; short, non-https and invalid UTF-8 fields are searched as records; a
  // malformed nested record ends only its own scan.
  std::string mixed = Fields()
                          .varint(1, 5)
                          .raw(hex("15 01 02 03 04 19 01 02 03 04 05 06 07 08"))
                          .len(3, "https://")
                          .len(3, "http://plain")
                          .len(4, hex("0A 02 FF"))
                          .len(5, Fields().len(1, "https://in").raw(hex("0A 09 61")))
                          .len(6, "https://after")
                          .raw(hex("0B"))
                          .len(6, "https://never")
                          .bytes;
  EXPECT_EQ(team_data_urls(data_with(mixed)), (std::vector<std::string>{"https://", "https://in", "https://after"}));

  UserTeamData as_varint;
  as_varint.unknown.at(4).varints.push_back(1);
  EXPECT_TRUE(team_data_urls(as_varint).empty());
}

TEST(LiveUser, GifterStanding) {
  struct Case {
    const char* name;
    std::vector<WebcastBadge> badges;
    GifterStanding gifter;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, GifterStanding gifter) -> std::vector<WebcastBadge>& {
    cases.push_back({name, {}, std::move(gifter)});
    return cases.back().badges;
  };
  with_level(with_composite(add("level from field 12", {"https://cdn/g.png", "#00FF00", 33}).emplace_back(badge(8)),
                            "42", {"https://cdn/g.png"}, " #00FF00 "),
             "33");
  with_composite(add("text 42", {std::nullopt, std::nullopt, 42}).emplace_back(badge(8)), " 42 ", {}, "");
  with_composite(add("text 0 falls to the URL", {std::nullopt, std::nullopt, 23}).emplace_back(badge(8)), "0",
                 {"https://x/grade_badge_icon_lite_lv23.png"}, "");
  with_composite(add("text +9", {std::nullopt, std::nullopt, 9}).emplace_back(badge(8)), "+9", {}, "");
  with_image(add("_lv before the marker does not count", {"https://cdn/grade_badge_icon_lv4.png", std::nullopt, 4})
                 .emplace_back(badge(8)),
             {"https://x/a_lv5/grade_badge_icon.png", "https://cdn/grade_badge_icon_lv4.png"});
  with_image(add("URL level out of range", {std::nullopt, std::nullopt, std::nullopt}).emplace_back(badge(8)),
             {"https://x/grade_badge_icon_lv51.png", "https://x/grade_badge_icon_lv.png"});
  {
    auto& b = add("only the first gifter badge counts", {std::nullopt, std::nullopt, std::nullopt});
    with_composite(b.emplace_back(badge(8)), "", {}, "");
    with_level(with_composite(b.emplace_back(badge(8)), "12", {"https://cdn/second.png"}, "#FFFFFF"), "12");
  }
  add("no gifter badge", {});
  with_level(add("other kinds ignored", {}).emplace_back(badge(10)), "3");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebcastUser u;
    u.badges = c.badges;
    EXPECT_EQ(gifter_standing(u, kChecks), c.gifter);
  }
}

TEST(LiveUser, Marks) {
  ViewerStatusFlags none;
  ViewerStatusFlags f4;
  f4.follower_4 = true;
  ViewerStatusFlags f3;
  f3.follower_3 = true;
  ViewerStatusFlags sub;
  sub.subscriber = true;
  ViewerStatusFlags mod;
  mod.moderator = true;

  WebcastUser plain;
  EXPECT_FALSE(user_follow(plain, nullptr));
  EXPECT_FALSE(user_follow(plain, &none));
  EXPECT_TRUE(user_follow(plain, &f4));
  EXPECT_TRUE(user_follow(plain, &f3));
  WebcastUser follower;
  follower.follow_info.emplace().follow_status = 2;
  EXPECT_TRUE(user_follow(follower, nullptr));
  follower.follow_info->follow_status = -1;
  EXPECT_FALSE(user_follow(follower, nullptr));

  EXPECT_FALSE(user_subscriber(plain, &mod));
  EXPECT_TRUE(user_subscriber(plain, &sub));
  WebcastUser by_info;
  by_info.subscriber_info.emplace().subscriber = true;
  EXPECT_TRUE(user_subscriber(by_info, nullptr));
  for (std::uint64_t kind : {4u, 7u}) {
    WebcastUser u;
    u.badges.push_back(badge(kind));
    EXPECT_TRUE(user_subscriber(u, nullptr)) << kind;
  }

  EXPECT_FALSE(user_moderator(plain, &sub));
  EXPECT_TRUE(user_moderator(plain, &mod));
  WebcastUser by_flags;
  by_flags.role_flags.emplace().moderator = true;
  EXPECT_TRUE(user_moderator(by_flags, nullptr));
  WebcastUser by_badge;
  by_badge.badges.push_back(badge(std::nullopt));
  by_badge.badges.push_back(badge(1));
  EXPECT_TRUE(user_moderator(by_badge, nullptr));
  EXPECT_EQ(user_badge_kinds(by_badge), std::vector<std::uint64_t>{1});

  for (const char* text : {"SUPER FAN", "SuperFan", "super_fan lv3", "x super-fan"}) {
    WebcastUser u;
    u.badges.push_back(badge(std::nullopt));
    with_text(u.badges.back(), text);
    EXPECT_TRUE(user_super_fan(u)) << text;
  }
  WebcastUser by_url;
  with_image(by_url.badges.emplace_back(badge(3)), {"https://cdn/Super_Fan_badge.png"});
  EXPECT_TRUE(user_super_fan(by_url));
  WebcastUser not_fan;
  with_text(not_fan.badges.emplace_back(badge(10)), "super  fan");
  EXPECT_FALSE(user_super_fan(not_fan));
}

}  // namespace
}  // namespace castwell
