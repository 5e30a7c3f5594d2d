// The protocol's literal values, written out here rather than taken from core/protocol.h, so that a
// wrong constant fails a test instead of being compared with itself: the method names and kind
// numbers of the dispatcher, the client's error texts, the default headers and query parameters,
// the outgoing frames, and the paths, queries and headers that reach the platform.
#include "async/runtime.h"
#include "core/client_settings.h"
#include "core/envelope.h"
#include "core/protocol.h"
#include "core/test_bytes.h"
#include "core/test_events.h"
#include "core/webcast_event.h"
#include "core/zeza_client.h"
#include "fakes/fake_webcast_peer.h"
#include "http/http_request_builder.h"

#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace castwell {
namespace {

using testing::EventLog;
using testing::FakeWebcastPeer;
using testing::to_hex;
using Kind = WebcastEventKind;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

constexpr std::string_view kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.63 "
    "Safari/537.36";
constexpr std::string_view kSocketAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/89.0.4389.90 "
    "Safari/537.36";

// The 32 default query parameters. `referer` and `root_referer` hold the placeholder page this
// client chose.
const std::map<std::string, std::string>& default_params() {
  static const std::map<std::string, std::string> params = {
      {"aid", "1988"},
      {"app_language", "en-US"},
      {"app_name", "tiktok_web"},
      {"browser_language", "en"},
      {"browser_name", "Mozilla"},
      {"browser_online", "true"},
      {"browser_platform", "Win32"},
      {"browser_version",
       "5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.63 Safari/537.36"},
      {"cookie_enabled", "true"},
      {"cursor", ""},
      {"internal_ext", ""},
      {"device_platform", "web"},
      {"focus_state", "true"},
      {"from_page", "user"},
      {"history_len", "4"},
      {"is_fullscreen", "false"},
      {"is_page_visible", "true"},
      {"did_rule", "3"},
      {"fetch_rule", "1"},
      {"identity", "audience"},
      {"last_rtt", "0"},
      {"zeza_id", "12"},
      {"resp_content_type", "protobuf"},
      {"screen_height", "1152"},
      {"screen_width", "2048"},
      {"tz_name", "Europe/Berlin"},
      {"referer", "https://www.tiktok.com/"},
      {"root_referer", "https://www.tiktok.com/"},
      {"msToken", ""},
      {"version_code", "180800"},
      {"webcast_sdk_version", "1.3.0"},
      {"update_version_code", "1.3.0"},
  };
  return params;
}

// The 7 default headers; `authority` holds the placeholder host this client chose.
const std::map<std::string, std::string>& default_headers() {
  static const std::map<std::string, std::string> headers = {
      {"authority", "www.tiktok.com"},
      {"Cache-Control", "max-age=0"},
      {"Accept", "text/html,application/json,application/protobuf"},
      {"User-Agent", std::string(kBrowserAgent)},
      {"Referer", "https://www.tiktok.com/"},
      {"Origin", "https://www.tiktok.com"},
      {"Accept-Language", "en-US,en; q=0.9"},
  };
  return headers;
}

template <class Map>
std::map<std::string, std::string> sorted(const Map& map) {
  return {map.begin(), map.end()};
}

// The decoded query pairs of a request target or an address, in order.
Pairs query_of(std::string_view target) {
  Pairs out;
  auto url = boost::urls::parse_uri_reference(target);
  EXPECT_TRUE(url) << target;
  if (!url) return out;
  for (const auto& param : url->params()) out.emplace_back(param.key, param.value);
  return out;
}

std::map<std::string, std::string> query_map(std::string_view target) {
  std::map<std::string, std::string> out;
  for (auto& [key, value] : query_of(target)) {
    EXPECT_TRUE(out.emplace(key, value).second) << "a repeated key: " << key << " in " << target;
  }
  return out;
}

std::map<std::string, std::string> defaults_with(const Pairs& extra) {
  auto out = default_params();
  for (const auto& [key, value] : extra) out[key] = value;
  return out;
}

// ----- method names and event kinds --------------------------------------------------------------

TEST(ProtocolValues, EveryDocumentedMethodNameIsDispatchedToItsKindNumber) {
  struct Case {
    std::string_view method;
    int kind;
  };
  const std::vector<Case> cases = {
      {"WebcastLikeMessage", 0},
      {"WebcastQuestionNewMessage", 1},
      {"WebcastLinkMicBattlePunishFinish", 2},
      {"WebcastRankUpdateMessage", 3},
      {"WebcastLinkMicFanTicketMethod", 4},
      {"WebcastZezaIntroMessage", 5},
      {"WebcastMemberMessage", 6},
      {"WebcastChatMessage", 7},
      {"WebcastLinkMicArmies", 8},
      {"WebcastLinkLayerMessage", 9},
      {"WebcastResponse", 11},
      {"WebcastPushFrame", 12},
      {"WebcastRankTextMessage", 13},
      {"WebcastSystemMessage", 14},
      {"WebcastLinkmicBattleTaskMessage", 15},
      {"WebcastGiftMessage", 16},
      {"WebcastInRoomBannerMessage", 17},
      {"WebcastMsgDetectMessage", 18},
      {"WebcastControlMessage", 19},
      {"WebcastLinkMicMethod", 20},
      {"WebcastGoalUpdateMessage", 21},
      {"WebcastCaptionMessage", 22},
      {"WebcastHourlyRankMessage", 23},
      {"WebcastBarrageMessage", 25},
      {"WebcastSubNotifyMessage", 26},
      {"RoomVerifyMessage", 27},
      {"WebcastSocialMessage", 28},
      {"WebcastEmoteChatMessage", 29},
      {"WebcastPollMessage", 30},
      {"WebcastRoomPinMessage", 31},
      {"WebcastRoomMessage", 32},
      {"WebcastEnvelopeMessage", 33},
      {"WebcastImDeleteMessage", 36},
      {"WebcastRoomUserSeqMessage", 37},
      {"WebcastUnauthorizedMemberMessage", 38},
      {"WebcastOecZezaShoppingMessage", 39},
      {"WebcastLinkMessage", 40},
      {"WebcastLinkMicBattle", 41},
  };
  for (const auto& c : cases) {
    EventLog log;
    const ZezaClient client = build_zeza_client(default_client_settings(""), {log.handler()});
    WebcastMessage message;
    message.method = std::string(c.method);
    dispatch_webcast_message(client, std::move(message));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u) << c.method;
    EXPECT_EQ(static_cast<int>(entries[0].kind), c.kind) << c.method;
    EXPECT_NE(entries[0].kind, Kind::UnknownMethod) << c.method;
  }
}

TEST(ProtocolValues, EventKindsKeepTheirNumbers) {
  struct Case {
    Kind kind;
    int number;
  };
  const std::vector<Case> cases = {
      {Kind::Like, 0},
      {Kind::QuestionNew, 1},
      {Kind::LinkMicBattlePunishFinish, 2},
      {Kind::RankUpdate, 3},
      {Kind::LinkMicFanTicketMethod, 4},
      {Kind::ZezaIntro, 5},
      {Kind::Member, 6},
      {Kind::Chat, 7},
      {Kind::LinkMicArmies, 8},
      {Kind::LinkLayer, 9},
      {Kind::Response, 10},
      {Kind::NestedResponse, 11},
      {Kind::PushFrame, 12},
      {Kind::RankText, 13},
      {Kind::System, 14},
      {Kind::LinkmicBattleTask, 15},
      {Kind::Gift, 16},
      {Kind::InRoomBanner, 17},
      {Kind::MsgDetect, 18},
      {Kind::Control, 19},
      {Kind::LinkMicMethod, 20},
      {Kind::GoalUpdate, 21},
      {Kind::Caption, 22},
      {Kind::HourlyRank, 23},
      {Kind::Disconnected, 24},
      {Kind::Barrage, 25},
      {Kind::SubNotify, 26},
      {Kind::RoomVerify, 27},
      {Kind::Social, 28},
      {Kind::EmoteChat, 29},
      {Kind::Poll, 30},
      {Kind::RoomPin, 31},
      {Kind::Room, 32},
      {Kind::Envelope, 33},
      {Kind::UnknownMethod, 34},
      {Kind::Connected, 35},
      {Kind::ImDelete, 36},
      {Kind::RoomUserSeq, 37},
      {Kind::UnauthorizedMember, 38},
      {Kind::OecZezaShopping, 39},
      {Kind::Link, 40},
      {Kind::LinkMicBattle, 41},
  };
  EXPECT_EQ(std::variant_size_v<WebcastEvent::Variant>, 42u);
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), c.number);
  }
  // The events the client makes itself report the same numbers.
  EXPECT_EQ(static_cast<int>(WebcastEvent(WebcastEvent::Response{}).kind()), 10);
  EXPECT_EQ(static_cast<int>(WebcastEvent(WebcastEvent::Disconnected{}).kind()), 24);
  EXPECT_EQ(static_cast<int>(WebcastEvent(WebcastEvent::UnknownMethod{}).kind()), 34);
  EXPECT_EQ(static_cast<int>(WebcastEvent(WebcastEvent::Connected{}).kind()), 35);
}

// ----- error texts ------------------------------------------------------------------------------

TEST(ProtocolValues, EveryClientErrorHasItsNumberAndItsFixedText) {
  struct Case {
    ClientError error;
    int number;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {ClientError::RoomIdMissing, 0, "Room ID field is missing, contact developer"},
      {ClientError::UserFieldMissing, 1, "User field is missing"},
      {ClientError::UserDataFieldMissing, 2, "User data field is missing"},
      {ClientError::ZezaDataFieldMissing, 3, "Zeza data field is missing"},
      {ClientError::JsonParseFailed, 4, "Error parsing JSON"},
      {ClientError::UserMessageFieldMissing, 5, "User message field is missing"},
      {ClientError::ParamsError, 6, "Params error"},
      {ClientError::UserStatusFieldMissing, 7, "User status field is missing"},
      {ClientError::ZezaStatusFieldMissing, 8, "Zeza status field is missing"},
      {ClientError::TitleFieldMissing, 9, "Title field is missing"},
      {ClientError::UserCountFieldMissing, 10, "User count field is missing"},
      {ClientError::StatsFieldMissing, 11, "Stats field is missing"},
      {ClientError::LikeCountMissing, 12, "Like count is missing"},
      {ClientError::TotalUserFieldMissing, 13, "Total user field is missing"},
      {ClientError::ZezaRoomFieldMissing, 14, "Zeza room field is missing"},
      {ClientError::StartTimeFieldMissing, 15, "Start time field is missing"},
      {ClientError::UserNotFound, 16, "User not found"},
      {ClientError::HostNotOnline, 17, "Zeza stream for host is not online!, current status HostOffline"},
      {ClientError::InvalidWebSocketHost, 18, "Invalid host in WebSocket URL"},
      {ClientError::WebSocketConnectFailed, 19, "Failed to connect to WebSocket"},
      {ClientError::PushFrameReadFailed, 20, "Unable to read push frame"},
      {ClientError::WebcastResponseReadFailed, 21, "Unable to read webcast response"},
      {ClientError::AckSendFailed, 22, "Unable to send ack packet"},
      {ClientError::HttpRequestFailed, 23, "HTTP request failed"},
      {ClientError::UrlSigningFailed, 24, "URL signing failed"},
      {ClientError::HeaderNotReceived, 25, "Header was not received"},
      {ClientError::PushFrameParseFailed, 26, "Unable to parse bytes to Push Frame!"},
  };
  ASSERT_EQ(cases.size(), 27u);
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.error), c.number) << c.text;
    EXPECT_EQ(client_error_message(static_cast<ClientError>(c.number)), c.text) << c.number;
    EXPECT_EQ(fmt::format("{}", c.error), c.text) << c.number;
  }
}

// ----- defaults ---------------------------------------------------------------------------------

TEST(ProtocolValues, DefaultParametersAndHeadersHoldTheDocumentedValues) {
  EXPECT_EQ(sorted(http::default_webcast_params()), default_params());
  EXPECT_EQ(sorted(http::default_webcast_headers()), default_headers());
  const ClientSettings settings = default_client_settings("");
  EXPECT_EQ(sorted(settings.params), default_params());
  EXPECT_EQ(sorted(settings.headers), default_headers());
  EXPECT_EQ(settings.language, "en-US");

  // The table the parameters are built from keeps the documented listing order; browser_version,
  // referer and root_referer are derived and added after it.
  const Pairs listed = {
      {"aid", "1988"},
      {"app_language", "en-US"},
      {"app_name", "tiktok_web"},
      {"browser_language", "en"},
      {"browser_name", "Mozilla"},
      {"browser_online", "true"},
      {"browser_platform", "Win32"},
      {"cookie_enabled", "true"},
      {"cursor", ""},
      {"internal_ext", ""},
      {"device_platform", "web"},
      {"focus_state", "true"},
      {"from_page", "user"},
      {"history_len", "4"},
      {"is_fullscreen", "false"},
      {"is_page_visible", "true"},
      {"did_rule", "3"},
      {"fetch_rule", "1"},
      {"identity", "audience"},
      {"last_rtt", "0"},
      {"zeza_id", "12"},
      {"resp_content_type", "protobuf"},
      {"screen_height", "1152"},
      {"screen_width", "2048"},
      {"tz_name", "Europe/Berlin"},
      {"msToken", ""},
      {"version_code", "180800"},
      {"webcast_sdk_version", "1.3.0"},
      {"update_version_code", "1.3.0"},
  };
  EXPECT_EQ(Pairs(protocol::kDefaultParams.begin(), protocol::kDefaultParams.end()), listed);

  // Only these four defaults may be borrowed by another module, matched by their exact names.
  auto borrowed = webcast_http_headers(http::default_webcast_headers());
  std::ranges::sort(borrowed);
  EXPECT_EQ(borrowed, (Pairs{{"Accept-Language", "en-US,en; q=0.9"},
                             {"Origin", "https://www.tiktok.com"},
                             {"Referer", "https://www.tiktok.com/"},
                             {"User-Agent", std::string(kBrowserAgent)}}));

  // Where the client connects by default: the hosts are this client's choice, the webcast API's
  // path and the signing endpoint's path are fixed by the platforms.
  const NetworkSettings network;
  EXPECT_EQ(network.site_root, "https://www.tiktok.com");
  EXPECT_EQ(network.webcast_api_base, "https://webcast.tiktok.com/webcast/");
  EXPECT_EQ(network.sign_endpoint, "https://tiktok.eulerstream.com/webcast/sign_url");
  EXPECT_EQ(std::vector<std::string_view>(protocol::kHostFamilies.begin(), protocol::kHostFamilies.end()),
            (std::vector<std::string_view>{"tiktok.com", "tiktokv.com", "eulerstream.com"}));
}

// ----- frames -----------------------------------------------------------------------------------

TEST(ProtocolValues, OutgoingFramesCarryTheDocumentedTypesAndEntryValues) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string hex;
  };
  const std::vector<Case> cases = {
      // "pb", "im_enter_room", then the entry payload: room 7, 12, "audience", "0".
      {"enter room 7", enter_room_frame(7),
       "32 02 70 62 3A 0D 69 6D 5F 65 6E 74 65 72 5F 72 6F 6F 6D 42 11 "
       "08 07 20 0C 2A 08 61 75 64 69 65 6E 63 65 4A 01 30"},
      {"enter room 0", enter_room_frame(0),
       "32 02 70 62 3A 0D 69 6D 5F 65 6E 74 65 72 5F 72 6F 6F 6D 42 11 "
       "08 00 20 0C 2A 08 61 75 64 69 65 6E 63 65 4A 01 30"},
      {"heartbeat room 7", heartbeat_frame(7), "32 02 70 62 3A 02 68 62 42 02 08 07"},
      {"ack 5 x", ack_frame(5, "x"), "10 05 3A 03 61 63 6B 42 01 78"},
      {"ack 0 empty", ack_frame(0, ""), "3A 03 61 63 6B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_hex(c.bytes), c.hex) << c.name;
  }
  // The room number comes from the address's `room_id` query key, and from no other key.
  EXPECT_EQ(room_number_of("wss://push.example/ws?roomid=9&room_id=123&room_id=5"), 123);
  EXPECT_EQ(room_number_of("wss://push.example/ws?roomId=9&ROOM_ID=8"), 0);
}

// ----- what reaches the platform ----------------------------------------------------------------

// The runtime goes last so that it is destroyed first and no task outlives the log or the peer.
struct ProtocolValuesOnTheWire : ::testing::Test {
  FakeWebcastPeer peer;
  EventLog events;
  trovalen::async::Runtime runtime;
};

TEST_F(ProtocolValuesOnTheWire, LookUpsSigningAndUpgradeUseTheDocumentedPathsQueriesAndHeaders) {
  const ClientSettings settings = peer.client_settings("streamer");
  const std::string site_root = settings.network.site_root;
  ZezaClient client = build_zeza_client(settings, {events.handler()});
  const ClientCloser closer = client.closer();
  ASSERT_TRUE(runtime.run_blocking(connect_zeza(std::move(client))));
  ASSERT_TRUE(events.wait_for(Kind::Connected));

  // The user look-up: the site root, then "/api-zeza/user/room".
  const auto user = peer.requests_to("/api-zeza/user/room");
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(query_map(user[0].target), defaults_with({{"uniqueId", "streamer"}, {"sourceType", "54"}}));
  for (const auto& [name, value] : default_headers()) {
    EXPECT_EQ(user[0].header(name), value) << name;
  }

  // The room look-up: the webcast API base (path "/webcast/"), then "room/info".
  const auto room = peer.requests_to("/webcast/room/info");
  ASSERT_EQ(room.size(), 1u);
  EXPECT_EQ(query_map(room[0].target), defaults_with({{"room_id", "7123"}}));

  // The signing request names the fetch address, "im/fetch" on the webcast API base.
  const auto sign = peer.requests_to("/webcast/sign_url");
  ASSERT_EQ(sign.size(), 1u);
  auto sign_query = query_map(sign[0].target);
  const std::string fetch_address = sign_query["url"];
  sign_query.erase("url");
  EXPECT_EQ(sign_query, defaults_with({{"client", "castwell-client"}, {"uuc", "1"}, {"apiKey", ""}}));
  auto fetch_url = boost::urls::parse_absolute_uri(fetch_address);
  ASSERT_TRUE(fetch_url) << fetch_address;
  EXPECT_EQ(fetch_url->path(), "/webcast/im/fetch");
  EXPECT_EQ(query_map(fetch_address), defaults_with({{"room_id", "7123"}}));

  // The WebSocket address: the push server, the four connection parameters, the route
  // parameters, over the defaults.
  const auto handshakes = peer.server().handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  const auto& h = handshakes[0];
  EXPECT_EQ(query_map(h.target), defaults_with({{"room_id", "7123"},
                                                {"cursor", "cursor-1"},
                                                {"resp_content_type", "protobuf"},
                                                {"internal_ext", "ext-1"},
                                                {"wrss", "w-1"}}));
  // The thirteen appended upgrade headers, names as sent (lower case). The key is a fixed text of
  // three lower-case letters, this client's choice.
  const Pairs upgrade = {
      {"host", "127.0.0.1"},
      {"upgrade", "websocket"},
      {"connection", "keep-alive"},
      {"cache-control", "max-age=0"},
      {"accept", "text/html,application/json,application/protobuf"},
      {"sec-websocket-key", "cwk"},
      {"user-agent", std::string(kSocketAgent)},
      {"referer", site_root + "/"},
      {"origin", site_root},
      {"accept-language", "en-US,en;q=0.9"},
      {"accept-encoding", "gzip, deflate"},
      {"cookie", "ttwid=abc; Path=/; HttpOnly"},
      {"sec-websocket-version", "13"},
  };
  for (const auto& header : upgrade) {
    EXPECT_EQ(std::ranges::count(h.headers, header), 1) << header.first << ": " << header.second;
  }

  closer.close();
  ASSERT_TRUE(events.wait_for(Kind::Disconnected));
}

}  // namespace
}  // namespace castwell
