#include "core/messages_interaction.h"

#include "core/test_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace castwell {
namespace {

using testing::Fields;
using testing::hex;

TEST(InteractionMessages, RealisticChatRoundTrips) {
  WebcastChatMessage m;
  MessageCommon& c = m.common.emplace();
  c.message_id = 7'300'000'000'000'000'001;
  c.create_time_ms = 1'718'000'000'000;
  WebcastUser& u = m.user.emplace();
  u.user_id = 42;
  u.nickname = "Maël";
  u.badges.emplace_back().text_part.emplace().string_3 = "Fan";
  m.text = "Salut tout le monde 👋";
  m.entries_13.emplace_back().emote.emplace().image_2.emplace().url_list = {"https://e/1.png"};
  ViewerStatusFlags& f = m.status_flags.emplace();
  f.follower_4 = true;
  f.moderator = true;
  m.map_19 = {{7, "sept"}, {-1, ""}};
  m.number_16 = -2;

  auto back = wire::decode<WebcastChatMessage>(wire::encode(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
}

TEST(InteractionMessages, DecodingCases) {
  EXPECT_FALSE(wire::decode<WebcastLikeMessage>(hex("10 80 80 80 80 08")));  // count 2147483648

  auto like = wire::decode<WebcastLikeMessage>(hex("10 FD FF FF FF FF FF FF FF FF 01 18 0A 20 05"));
  ASSERT_TRUE(like);
  EXPECT_EQ(like->count, -3);
  EXPECT_EQ(like->total, 10);
  wire::UnknownValue v;
  ASSERT_TRUE(like->unknown.lookup(4, v));  // field 4 is not a like field
  EXPECT_EQ(v.number, 5u);

  auto member = wire::decode<WebcastMemberMessage>(Fields().len(1, Fields().varint(2, 9)).bytes);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->common->message_id, 9);
  EXPECT_FALSE(member->user);

  auto empty = wire::decode<WebcastSubNotifyMessage>("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, WebcastSubNotifyMessage{});

  auto sub = wire::decode<WebcastSubNotifyMessage>(hex("20 81 80 80 80 10"));  // months 4294967297
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->months, 4'294'967'297);

  // Chat text sent as a varint: not the text field; the message still decodes.
  auto chat = wire::decode<WebcastChatMessage>(hex("18 05"));
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->text, "");
  EXPECT_TRUE(chat->unknown.lookup(3, v));

  EXPECT_FALSE(wire::decode<WebcastChatMessage>(Fields().len(3, hex("FF FE")).bytes));
  EXPECT_FALSE(wire::decode<WebcastChatMessage>(Fields().len(2, Fields().len(38, hex("C0 AF"))).bytes));
  EXPECT_FALSE(wire::decode<WebcastEmoteChatMessage>(Fields().len(3, Fields().varint(3, 1ull << 31)).bytes));
}

TEST(InteractionMessages, ChatMapEntries) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<wire::Int32StringMap> map;  // none: the message fails
  };
  auto entry = [](std::string body) { return Fields().len(19, body).bytes; };
  const Case cases[] = {
      {"repeated key keeps the later value",
       entry(Fields().varint(1, 7).len(2, "a").bytes) + entry(Fields().varint(1, 7).len(2, "b").bytes),
       wire::Int32StringMap{{7, "b"}}},
      {"entry without value", entry(Fields().varint(1, 3).bytes), wire::Int32StringMap{{3, ""}}},
      {"entry without key", entry(Fields().len(2, "z").bytes), wire::Int32StringMap{{0, "z"}}},
      {"negative key", entry(hex("08 FF FF FF FF FF FF FF FF FF 01 12 01 6E")), wire::Int32StringMap{{-1, "n"}}},
      {"key and value repeated inside one entry",
       entry(Fields().varint(1, 1).len(2, "x").varint(1, 2).len(2, "y").bytes), wire::Int32StringMap{{2, "y"}}},
      {"other fields inside an entry are dropped", entry(Fields().varint(1, 4).len(3, "q").raw(hex("23 24")).bytes),
       wire::Int32StringMap{{4, ""}}},
      {"key out of int32 range", entry(hex("08 80 80 80 80 08")), std::nullopt},
      {"value not UTF-8", entry(hex("08 01 12 01 FF")), std::nullopt},
      {"field number 0 inside an entry", entry(hex("00 01")), std::nullopt},
      {"wire type 7 inside an entry", entry(hex("0F")), std::nullopt},
      {"stray group end inside an entry", entry(hex("0C")), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = wire::decode<WebcastChatMessage>(c.bytes);
    ASSERT_EQ(m.has_value(), c.map.has_value());
    if (m) {
      EXPECT_EQ(m->map_19, *c.map);
      EXPECT_TRUE(m->unknown.empty());
    }
  }
}

TEST(InteractionMessages, SocialActionFromDisplayTextKey) {
  struct Case {
    std::string key;
    std::optional<SocialAction> action;
  };
  const Case cases[] = {
      {"ABC_FOLLOW_1", SocialAction::Follow},
      {"pm_main_follow_message_viewer_2", SocialAction::Follow},
      {"share_then_follow", SocialAction::Follow},
      {"pm_mt_guidance_share", SocialAction::Share},
      {"SHARE", SocialAction::Share},
      {"folLow", SocialAction::Follow},
      {"fol low", std::nullopt},
      {"", std::nullopt},
      {"pm_mt_like", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(social_action_of_key(c.key), c.action);
    WebcastSocialMessage m;
    m.common.emplace().display_text.emplace().key = c.key;
    EXPECT_EQ(social_action(m), c.action);
  }

  // The key is read through absent records; the social message's own fields play no part.
  WebcastSocialMessage bare;
  bare.number_3 = 1;
  bare.string_5 = "follow";
  EXPECT_EQ(social_action(bare), std::nullopt);
  bare.common.emplace();
  EXPECT_EQ(social_action(bare), std::nullopt);

  auto decoded = wire::decode<WebcastSocialMessage>(
      Fields().len(1, Fields().len(8, Fields().len(1, "pm_mt_msg_FOLLOW"))).varint(6, 2).bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(social_action(*decoded), SocialAction::Follow);
}

TEST(InteractionMessages, EmoteAndMemberMessagesDecodeWhole) {
  WebcastEmoteChatMessage e;
  e.user.emplace().user_id = 3;
  ChatEmote& emote = e.entries_3.emplace_back();
  emote.string_1 = "id-1";
  emote.number_7 = 2;
  e.record_4.emplace().flag_2 = true;
  e.status_flags.emplace().subscriber = true;
  auto e2 = wire::decode<WebcastEmoteChatMessage>(wire::encode(e));
  ASSERT_TRUE(e2);
  EXPECT_EQ(*e2, e);

  WebcastMemberMessage m;
  m.user.emplace().handle = "viewer";
  m.number_3 = 1;
  m.record_13.emplace().numbers_9 = {1, 300};
  m.record_15.emplace().text_4.emplace().key = "k";
  m.text_18.emplace().pieces.emplace_back().user_part.emplace().user.emplace().user_id = 8;
  m.string_23 = "x";
  auto m2 = wire::decode<WebcastMemberMessage>(wire::encode(m));
  ASSERT_TRUE(m2);
  EXPECT_EQ(*m2, m);
}

}  // namespace
}  // namespace castwell
