#include "live_records/zeza_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen {
namespace {

using Kind = ZezaEventKind;

TEST(ZezaEventTest, JsonFormOfEachKind) {
  struct Case {
    ZezaEventKind kind;
    std::string json;
  };
  const std::vector<Case> cases = {
      {Kind::Connected{}, R"({"type":"connected"})"},
      {Kind::Disconnected{}, R"({"type":"disconnected"})"},
      {Kind::Gift{5, "Rose", 3, 1, false, true, std::nullopt},
       R"({"type":"gift","gift_id":5,"gift_name":"Rose","count":3,"diamonds":1,"streak_finished":false,"streakable":true})"},
      {Kind::Gift{7, "Lion", 1, 29999, true, false, "https://p16.tiktokcdn.com/lion.webp"},
       R"({"type":"gift","gift_id":7,"gift_name":"Lion","count":1,"diamonds":29999,"streak_finished":true,"streakable":false,"gift_image_url":"https://p16.tiktokcdn.com/lion.webp"})"},
      {Kind::Like{15, 1200}, R"({"type":"like","count":15,"total":1200})"},
      {Kind::Follow{}, R"({"type":"follow"})"},
      {Kind::Share{}, R"({"type":"share"})"},
      {Kind::Subscribe{4}, R"({"type":"subscribe","months":4})"},
      {Kind::Chat{"salut \"toi\""}, R"({"type":"chat","text":"salut \"toi\""})"},
      {Kind::Join{}, R"({"type":"join"})"},
      {Kind::RoomStats{321}, R"({"type":"room_stats","viewers":321})"},
      {Kind::ViewerTotal{18000000000000000000ULL}, R"({"type":"viewer_total","viewer_total":18000000000000000000})"},
  };
  for (const auto& c : cases) {
    ZezaEvent event;
    event.ts = 1718000000;
    event.kind = c.kind;
    EXPECT_EQ(zeza_event_json_text(event), R"({"ts":1718000000,"user":null,"kind":)" + c.json + "}") << c.json;
  }
}

TEST(ZezaEventTest, UserFieldsAppearOnlyWhenSet) {
  ZezaEvent event;
  event.ts = -3;
  event.user = ZezaUser{"42", "Léa"};
  event.kind = Kind::Join{};
  event.source_id = "99:fin";
  // All flags false, every optional field absent: exactly id, nick and a null avatar.
  EXPECT_EQ(zeza_event_json_text(event),
            R"({"ts":-3,"user":{"id":"42","nick":"Léa","avatar":null},"kind":{"type":"join"},"source_id":"99:fin"})");

  ZezaUser full{"1",    "n", "https://a/1.jpg", "handle",  true, 7,    "https://b/t.png",
                "Team", 12,  "https://b/g.png", "#ff00ff", true, true, true};
  event.user = full;
  event.source_id.reset();
  EXPECT_EQ(zeza_event_json_text(event),
            R"({"ts":-3,"user":{"id":"1","nick":"n","avatar":"https://a/1.jpg","handle":"handle","follow":true,)"
            R"("team_level":7,"team_badge":"https://b/t.png","team_name":"Team","gifter_level":12,)"
            R"("gifter_badge":"https://b/g.png","gifter_color":"#ff00ff","super_fan":true,"subscriber":true,)"
            R"("moderator":true},"kind":{"type":"join"}})");

  // The finished gift of a follower at team level 7, as the record's own example lays it out.
  ZezaUser follower{"8", "Zoé"};
  follower.follow = true;
  follower.team_level = 7;
  follower.team_name = "Fans";
  event.user = follower;
  event.kind = Kind::Gift{5655, "Rose", 1, 1, true, false, std::nullopt};
  event.source_id = "7301";
  event.simulated = true;  // never written
  EXPECT_EQ(zeza_event_json_text(event),
            R"({"ts":-3,"user":{"id":"8","nick":"Zoé","avatar":null,"follow":true,"team_level":7,"team_name":"Fans"},)"
            R"("kind":{"type":"gift","gift_id":5655,"gift_name":"Rose","count":1,"diamonds":1,)"
            R"("streak_finished":true,"streakable":false},"source_id":"7301"})");
}

TEST(ZezaEventTest, BuildTakesTimeAndSourceIdFromTheHeader) {
  const std::int64_t before = unix_seconds_now();
  struct Case {
    ZezaHeader header;
    std::optional<std::int64_t> ts;  // none: the current time
    std::optional<std::string> source_id;
  };
  const std::vector<Case> cases = {
      {{7301, 1'718'000'000'999}, 1'718'000'000, "7301"},
      {{-42, 1'999}, 1, "-42"},
      {{0, 0}, std::nullopt, std::nullopt},
      {{5, -1000}, std::nullopt, "5"},
  };
  for (const auto& c : cases) {
    const ZezaEvent event = build_zeza_event(c.header, ZezaUser{"1", "x"}, Kind::Follow{});
    if (c.ts) {
      EXPECT_EQ(event.ts, *c.ts);
    } else {
      EXPECT_GE(event.ts, before);
      EXPECT_LE(event.ts, unix_seconds_now());
    }
    EXPECT_EQ(event.source_id, c.source_id);
    EXPECT_TRUE(event.kind.is<Kind::Follow>());
    EXPECT_FALSE(event.simulated);
  }
}

}  // namespace
}  // namespace trovalen
