#include "core/zeza_client.h"

#include "async/runtime.h"
#include "core/protocol.h"
#include "core/test_events.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/log_capture.h"
#include "fakes/scoped_trust_store.h"
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace castwell {
namespace {

namespace p = protocol;
using testing::EventLog;
using testing::FakeWebcastPeer;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::LogCapture;
using Kind = WebcastEventKind;
using namespace std::chrono_literals;

// ----- settings, state, answers -----------------------------------------------------------------

TEST(ZezaClientTest, DefaultsAndStateLines) {
  const ClientSettings settings = default_client_settings("");
  EXPECT_EQ(settings.unique_id, "");
  EXPECT_EQ(settings.language, "en-US");
  EXPECT_TRUE(settings.sign_api_key.empty());
  EXPECT_EQ(settings.params.size(), 32u);
  EXPECT_EQ(settings.headers.size(), 7u);
  EXPECT_TRUE(settings.cookies.empty());
  EXPECT_EQ(settings.timeout, 3s);
  EXPECT_FALSE(settings.signer);
  EXPECT_TRUE(settings.reserved_switch_1 && settings.reserved_switch_2);
  EXPECT_EQ(settings.network.heartbeat_period, 9s);
  EXPECT_EQ(settings.network.heartbeat_send_limit, 5s);
  EXPECT_FALSE(settings.network.loopback_test_mode);

  LogCapture logs;
  ZezaClient client = build_zeza_client(default_client_settings("x"), {});
  EXPECT_EQ(client.state(), ClientState::Disconnected);
  set_state(client, ClientState::Disconnected);
  set_state(client, ClientState::Connecting);
  EXPECT_EQ(client.state(), ClientState::Connecting);
  EXPECT_EQ(logs.find(spdlog::level::info, "Castwell: DISCONNECTED").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::info, "Castwell: CONNECTING").size(), 1u);
  EXPECT_EQ(logs.lines().back().target, "castwell::core::zeza_client");

  EXPECT_EQ(client_error_message(ClientError::HostNotOnline),
            "Zeza stream for host is not online!, current status HostOffline");
  EXPECT_EQ(fmt::format("{}", ClientError::PushFrameParseFailed), "Unable to parse bytes to Push Frame!");

  auto empty = parse_webcast_response("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, WebcastResponse{});
  EXPECT_FALSE(parse_webcast_response("\x1F\x8B"));
}

TEST(ZezaClientTest, UserAnswerFieldsAreCheckedInOrder) {
  const std::string data = R"("data":{"user":{"roomId":"7","status":2},"zezaRoom":{"startTime":5}})";
  struct Case {
    std::string text;
    std::optional<ClientError> error;
  };
  const std::vector<Case> cases = {
      {"not json", ClientError::JsonParseFailed},
      {"[1]", ClientError::UserMessageFieldMissing},
      {"{" + data + "}", ClientError::UserMessageFieldMissing},
      {R"({"message":"user_not_found",)" + data + "}", ClientError::UserNotFound},
      {R"({"message":"params_error",)" + data + "}", ClientError::ParamsError},
      {R"({"message":"ok"})", ClientError::UserDataFieldMissing},
      {R"({"message":"ok","data":{}})", ClientError::UserFieldMissing},
      {R"({"message":"ok","data":{"user":{"status":2}}})", ClientError::RoomIdMissing},
      {R"({"message":"ok","data":{"user":{"roomId":"7"}}})", ClientError::UserStatusFieldMissing},
      {R"({"message":"ok","data":{"user":{"roomId":"7","status":2.0}}})", ClientError::UserStatusFieldMissing},
      {R"({"message":"ok","data":{"user":{"roomId":"7","status":18446744073709551615}}})",
       ClientError::UserStatusFieldMissing},
      {R"({"message":"ok","data":{"user":{"roomId":"7","status":2}}})", ClientError::ZezaRoomFieldMissing},
      {R"({"message":"ok","data":{"user":{"roomId":"7","status":2},"zezaRoom":{}}})",
       ClientError::StartTimeFieldMissing},
      {R"({"message":"ok",)" + data + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto info = parse_user_info(c.text);
    if (c.error) {
      ASSERT_FALSE(info) << c.text;
      EXPECT_EQ(info.error(), *c.error) << c.text;
    } else {
      ASSERT_TRUE(info) << c.text;
      EXPECT_EQ(info->room_id, "7");
      EXPECT_EQ(info->status, UserZezaStatus::Zeza);
      EXPECT_EQ(info->start_time, 5);
      EXPECT_EQ(info->raw, c.text);
    }
  }
  auto statuses = [](int status) {
    return parse_user_info(R"({"message":"","data":{"user":{"roomId":"1","status":)" + std::to_string(status) +
                           R"(},"zezaRoom":{"startTime":0}}})")
        ->status;
  };
  EXPECT_EQ(statuses(3), UserZezaStatus::Status3);
  EXPECT_EQ(statuses(4), UserZezaStatus::Offline);
  EXPECT_EQ(statuses(0), UserZezaStatus::Other);
}

TEST(ZezaClientTest, RoomAnswerFieldsAreCheckedInOrder) {
  struct Case {
    std::string text;
    std::optional<ClientError> error;
  };
  const std::vector<Case> cases = {
      {"{", ClientError::JsonParseFailed},
      {R"({"data":[]})", ClientError::ZezaDataFieldMissing},
      {R"({"data":{}})", ClientError::ZezaStatusFieldMissing},
      {R"({"data":{"status":2}})", ClientError::TitleFieldMissing},
      {R"({"data":{"status":2,"title":"t"}})", ClientError::UserCountFieldMissing},
      {R"({"data":{"status":2,"title":"t","user_count":1}})", ClientError::StatsFieldMissing},
      {R"({"data":{"status":2,"title":"t","user_count":1,"stats":{}}})", ClientError::LikeCountMissing},
      {R"({"data":{"status":2,"title":"t","user_count":1,"stats":{"like_count":1}}})",
       ClientError::TotalUserFieldMissing},
      {R"({"data":{"status":9,"title":"t","user_count":1,"stats":{"like_count":1,"total_user":3}}})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto info = parse_room_info(c.text);
    if (c.error) {
      ASSERT_FALSE(info) << c.text;
      EXPECT_EQ(info.error(), *c.error) << c.text;
    } else {
      ASSERT_TRUE(info) << c.text;
      EXPECT_EQ(info->status, HostStatus::HostNotFound);
      EXPECT_EQ(info->total_user, 3);
    }
  }
}

// ----- connecting against the fake ---------------------------------------------------------------

// A fake peer, an event log and a runtime; the runtime goes first so no task outlives the log.
struct ConnectFlow : ::testing::Test {
  FakeWebcastPeer peer;
  EventLog events;
  trovalen::async::Runtime runtime;

  std::expected<void, ClientError> connect(ClientSettings settings) {
    return runtime.run_blocking(connect_zeza(build_zeza_client(std::move(settings), {events.handler()})));
  }
  std::expected<void, ClientError> connect(ZezaClient client) {
    return runtime.run_blocking(connect_zeza(std::move(client)));
  }
};

TEST_F(ConnectFlow, TheWholeSequenceReachesTheWebSocketWithTheSignedAddressAndCookie) {
  LogCapture logs;
  ClientSettings settings = peer.client_settings("streamer");
  ZezaClient client = build_zeza_client(settings, {events.handler()});
  const ClientCloser closer = client.closer();
  ASSERT_TRUE(connect(std::move(client)));
  ASSERT_TRUE(peer.server().wait_for_messages(1, 5s));
  ASSERT_TRUE(events.wait_for(Kind::Connected));

  const auto user = peer.requests_to(testing::user_lookup_path());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_NE(user[0].target.find("uniqueId=streamer"), std::string::npos);
  EXPECT_NE(user[0].target.find("sourceType=54"), std::string::npos);
  EXPECT_EQ(user[0].header("User-Agent"), std::string(p::kDefaultUserAgent));
  const auto room = peer.requests_to(testing::room_info_path());
  ASSERT_EQ(room.size(), 1u);
  EXPECT_NE(room[0].target.find("room_id=7123"), std::string::npos);
  const auto sign = peer.requests_to(testing::kFakeSignPath);
  ASSERT_EQ(sign.size(), 1u);
  EXPECT_NE(sign[0].target.find("client=castwell-client"), std::string::npos);
  EXPECT_NE(sign[0].target.find("uuc=1"), std::string::npos);
  const std::string sign_query = "&" + sign[0].target.substr(sign[0].target.find('?') + 1) + "&";
  EXPECT_NE(sign_query.find("&apiKey=&"), std::string::npos) << "an empty key is still sent";
  EXPECT_NE(sign[0].target.find("url=http%3A%2F%2F127.0.0.1"), std::string::npos);
  const auto fetch = peer.requests_to(testing::fetch_path());
  ASSERT_EQ(fetch.size(), 1u);
  EXPECT_EQ(fetch[0].target, testing::fetch_path() + "?signed=1");
  EXPECT_FALSE(fetch[0].header("Cookie"));

  const auto handshakes = peer.server().handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  const auto& h = handshakes[0];
  EXPECT_TRUE(h.target.starts_with(std::string(testing::kFakePushPath) + "?"));
  for (const char* expected :
       {"room_id=7123", "cursor=cursor-1", "internal_ext=ext-1", "wrss=w-1", "resp_content_type=protobuf"}) {
    EXPECT_NE(h.target.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(h.values("cookie"), (std::vector<std::string>{"ttwid=abc; Path=/; HttpOnly"}));
  EXPECT_EQ(h.values("sec-websocket-key").size(), 2u);
  EXPECT_EQ(h.values("sec-websocket-key")[1], std::string(p::kWsKeyValue));
  EXPECT_EQ(h.values("host").size(), 2u);
  EXPECT_EQ(h.values("host")[1], "127.0.0.1") << "the appended Host carries no port";
  EXPECT_EQ(h.values("user-agent"), (std::vector<std::string>{std::string(p::kWsUserAgent)}));
  EXPECT_EQ(h.values("origin"), (std::vector<std::string>{settings.network.site_root}));
  // The request line, the WebSocket client's own five lines, then the thirteen appended headers in
  // their order, in lower case.
  std::vector<std::string> names;
  for (const auto& [name, value] : h.headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Connection", "Upgrade", "Sec-WebSocket-Version",
                                             "Sec-WebSocket-Key", "host", "upgrade", "connection", "cache-control",
                                             "accept", "sec-websocket-key", "user-agent", "referer", "origin",
                                             "accept-language", "accept-encoding", "cookie", "sec-websocket-version"}));
  EXPECT_EQ(h.values("connection")[0], "Upgrade");
  EXPECT_EQ(h.values("sec-websocket-version")[0], "13");
  EXPECT_EQ(h.values("sec-websocket-key")[0].size(), 24u) << "a fresh key of 16 bytes in base 64";

  const auto enter = testing::sent_frames(peer.server(), "im_enter_room");
  ASSERT_EQ(enter.size(), 1u);
  EXPECT_EQ(wire::encode(enter[0].frame), enter_room_frame(7123));
  EXPECT_EQ(events.entries().front().state, ClientState::Connected);
  EXPECT_EQ(logs.find(spdlog::level::info, "Getting live connections information's").size(), 1u);
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.message.find("signed=1"), std::string::npos) << "no signed address in the log: " << line.message;
  }
  closer.close();
  ASSERT_TRUE(events.wait_for(Kind::Disconnected));
}

TEST_F(ConnectFlow, LookUpFailuresReturnTheirErrorAndLeaveTheDocumentedState) {
  struct Case {
    std::string name;
    std::function<void(FakeWebcastPeer&)> script;
    ClientError error;
    ClientState state;
  };
  const std::vector<Case> cases = {
      {"user 404", [](FakeWebcastPeer& f) { f.set_user_answer(FakeHttpResponse::text("{}", 404)); },
       ClientError::HttpRequestFailed, ClientState::Connecting},
      {"user not found",
       [](FakeWebcastPeer& f) { f.set_user_answer(FakeHttpResponse::text(R"({"message":"user_not_found"})")); },
       ClientError::UserNotFound, ClientState::Connecting},
      {"offline",
       [](FakeWebcastPeer& f) { f.set_user_answer(FakeHttpResponse::text(testing::user_answer_json("7", 4))); },
       ClientError::HostNotOnline, ClientState::Disconnected},
      {"empty room id",
       [](FakeWebcastPeer& f) { f.set_user_answer(FakeHttpResponse::text(testing::user_answer_json("", 2))); },
       ClientError::HostNotOnline, ClientState::Disconnected},
      {"room 500", [](FakeWebcastPeer& f) { f.set_room_answer(FakeHttpResponse::text("", 500)); },
       ClientError::HttpRequestFailed, ClientState::Connecting},
      {"room without title",
       [](FakeWebcastPeer& f) { f.set_room_answer(FakeHttpResponse::text(R"({"data":{"status":2}})")); },
       ClientError::TitleFieldMissing, ClientState::Connecting},
      {"room ended",
       [](FakeWebcastPeer& f) { f.set_room_answer(FakeHttpResponse::text(testing::room_answer_json(4))); },
       ClientError::HostNotOnline, ClientState::Disconnected},
      {"sign without user agent",
       [](FakeWebcastPeer& f) { f.set_sign_answer(FakeHttpResponse::text(R"({"signedUrl":"http://127.0.0.1:1/x"})")); },
       ClientError::UrlSigningFailed, ClientState::Connecting},
      {"sign 403", [](FakeWebcastPeer& f) { f.set_sign_answer(FakeHttpResponse::text("no", 403)); },
       ClientError::UrlSigningFailed, ClientState::Connecting},
      {"no cookie",
       [](FakeWebcastPeer& f) {
         WebcastResponse first;
         first.socket_url = f.server().ws_url(testing::kFakePushPath);
         f.set_fetch_answer(FakeHttpResponse::text(wire::encode(first)));
       },
       ClientError::HeaderNotReceived, ClientState::Connecting},
      {"unreadable first answer",
       [](FakeWebcastPeer& f) {
         FakeHttpResponse answer = FakeHttpResponse::text("\x1F\x8B\x08\x00");
         answer.headers.emplace_back("Set-Cookie", "a=b");
         f.set_fetch_answer(answer);
       },
       ClientError::PushFrameParseFailed, ClientState::Connecting},
      {"no push server", [](FakeWebcastPeer& f) { f.set_first_response(WebcastResponse{}); },
       ClientError::InvalidWebSocketHost, ClientState::Connecting},
      {"refused upgrade",
       [](FakeWebcastPeer& f) {
         WebcastResponse first;
         first.socket_url = "ws://127.0.0.1:1/closed-port";
         f.set_first_response(first);
       },
       ClientError::WebSocketConnectFailed, ClientState::Disconnected},
  };
  for (const auto& c : cases) {
    FakeWebcastPeer fresh;
    c.script(fresh);
    // connect_zeza owns the client, so its last state is read from the state lines.
    LogCapture logs;
    auto result = connect(build_zeza_client(fresh.client_settings(), {}));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    const auto lines = logs.find(spdlog::level::info, "Castwell: ");
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines.back().message, fmt::format("Castwell: {}", client_state_text(c.state))) << c.name;
  }
}

TEST_F(ConnectFlow, AnOfflineRoomLogsItsOwnStatusButReportsTheFixedMessage) {
  LogCapture logs;
  peer.set_room_answer(FakeHttpResponse::text(testing::room_answer_json(0)));
  auto result = connect(peer.client_settings());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::HostNotOnline);
  EXPECT_EQ(logs.find(spdlog::level::err, "Zeza stream for host is not online!, current status HostNotFound").size(),
            1u);
}

TEST_F(ConnectFlow, AFirstFetchAnswerIsUsedWhateverItsStatusAndRouteParametersWin) {
  WebcastResponse first;
  first.socket_url = peer.server().ws_url(testing::kFakePushPath);
  first.cursor = "from-answer";
  first.socket_params = {{"cursor", "from-route"}};
  FakeHttpResponse answer = FakeHttpResponse::text(wire::encode(first), 404);
  answer.headers.emplace_back("Set-Cookie", "k=v");
  peer.set_fetch_answer(answer);
  ASSERT_TRUE(connect(peer.client_settings()));
  // The fake notes the upgrade just after answering it, so the client may be connected first.
  ASSERT_TRUE(peer.server().wait_for_connections(1, 5s));
  const auto handshakes = peer.server().handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  EXPECT_NE(handshakes[0].target.find("cursor=from-route"), std::string::npos);
  EXPECT_EQ(handshakes[0].target.find("from-answer"), std::string::npos);
}

// A first fetch whose body failed part way reported "HTTP request failed" instead of an unreadable
// push frame, and a look-up body that failed after some bytes was thrown away instead of ending
// where it failed.
TEST_F(ConnectFlow, BodiesThatFailPartWayEndThereOrFailAsUnreadableFrames) {
  // Both look-up answers stop after their JSON text (the announced body is longer): they are used.
  const std::string user = testing::user_answer_json();
  FakeHttpResponse cut_user = FakeHttpResponse::text(user + std::string(64, ' '), 200, "application/json");
  cut_user.cut_after_body_bytes = user.size();
  peer.set_user_answer(cut_user);
  const std::string room = testing::room_answer_json();
  FakeHttpResponse cut_room = FakeHttpResponse::text(room + std::string(64, ' '), 200, "application/json");
  cut_room.cut_after_body_bytes = room.size();
  peer.set_room_answer(cut_room);
  ZezaClient client = build_zeza_client(peer.client_settings(), {events.handler()});
  const ClientCloser closer = client.closer();
  auto connected = connect(std::move(client));
  ASSERT_TRUE(connected) << client_error_message(connected.error());
  closer.close();
  ASSERT_TRUE(events.wait_for(Kind::Disconnected));

  WebcastResponse first;
  first.socket_url = "ws://127.0.0.1:1/never";
  first.cursor = "cursor";
  const std::string frame = wire::encode(first);
  struct Case {
    std::string name;
    std::function<void(FakeWebcastPeer&)> script;
    ClientError error;
  };
  const std::vector<Case> cases = {
      {"user answer failing before its first byte",
       [&](FakeWebcastPeer& f) {
         FakeHttpResponse answer = FakeHttpResponse::text(user, 200, "application/json");
         answer.cut_after_body_bytes = 0;
         f.set_user_answer(answer);
       },
       ClientError::HttpRequestFailed},
      {"first fetch failing half way",
       [&](FakeWebcastPeer& f) {
         FakeHttpResponse answer = FakeHttpResponse::text(frame, 200, "application/protobuf");
         answer.headers.emplace_back("Set-Cookie", "a=b");
         answer.cut_after_body_bytes = frame.size() / 2;
         f.set_fetch_answer(answer);
       },
       ClientError::PushFrameParseFailed},
      {"first fetch failing before its first byte",
       [&](FakeWebcastPeer& f) {
         FakeHttpResponse answer = FakeHttpResponse::text(frame, 200, "application/protobuf");
         answer.headers.emplace_back("Set-Cookie", "a=b");
         answer.cut_after_body_bytes = 0;
         f.set_fetch_answer(answer);
       },
       ClientError::PushFrameParseFailed},
      {"first fetch failing without a cookie",
       [&](FakeWebcastPeer& f) {
         FakeHttpResponse answer = FakeHttpResponse::text(frame, 200, "application/protobuf");
         answer.cut_after_body_bytes = frame.size() / 2;
         f.set_fetch_answer(answer);
       },
       ClientError::HeaderNotReceived},
  };
  for (const auto& c : cases) {
    FakeWebcastPeer fresh;
    c.script(fresh);
    auto result = connect(build_zeza_client(fresh.client_settings(), {}));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

TEST_F(ConnectFlow, AClientThatIsNotDisconnectedDoesNothing) {
  LogCapture logs;
  ZezaClient client = build_zeza_client(peer.client_settings(), {});
  set_state(client, ClientState::Connected);
  EXPECT_TRUE(connect(std::move(client)));
  EXPECT_TRUE(peer.http().requests().empty());
  EXPECT_EQ(logs.find(spdlog::level::warn, "Client already connected!").size(), 1u);
}

TEST_F(ConnectFlow, SignedAddressesAndPushServersOffThePlatformAreRefused) {
  // The signed address would receive the request and hand back the platform's cookies.
  peer.set_sign_answer(FakeHttpResponse::text(R"({"signedUrl":"http://198.51.100.7/fetch","User-Agent":"a"})"));
  auto refused_sign = connect(peer.client_settings());
  ASSERT_FALSE(refused_sign);
  EXPECT_EQ(refused_sign.error(), ClientError::UrlSigningFailed);
  EXPECT_TRUE(peer.requests_to(testing::fetch_path()).empty());

  FakeWebcastPeer other;
  for (const std::string server : {"ws://push.example.org/ws", "ws://push.tiktok.com/ws",
                                   "wss://tiktok.com.evil.test/ws", "wss://webcast.tiktok.com:8443/ws"}) {
    WebcastResponse first;
    first.socket_url = server;
    other.set_first_response(first);
    auto refused_push = connect(other.client_settings());
    ASSERT_FALSE(refused_push) << server;
    EXPECT_EQ(refused_push.error(), ClientError::InvalidWebSocketHost) << server;
  }
  EXPECT_EQ(other.server().connection_count(), 0u);
}

// close() did not stop a connect under way: the room look-up, the signing request (the streamer's
// quota) and the first fetch still went out after it.
TEST_F(ConnectFlow, CloseWhileConnectingSendsNoFurtherRequest) {
  struct Case {
    std::string closed_during;
    std::vector<std::string> never_asked;
  };
  const std::vector<Case> cases = {
      {testing::user_lookup_path(),
       {testing::room_info_path(), std::string(testing::kFakeSignPath), testing::fetch_path()}},
      {testing::room_info_path(), {std::string(testing::kFakeSignPath), testing::fetch_path()}},
      {std::string(testing::kFakeSignPath), {testing::fetch_path()}},
      {testing::fetch_path(), {}},
  };
  for (const auto& c : cases) {
    FakeWebcastPeer fresh;
    ZezaClient client = build_zeza_client(fresh.client_settings(), {events.handler()});
    const ClientCloser closer = client.closer();
    fresh.before_answer(c.closed_during, [closer] { closer.close(); });
    LogCapture logs;
    auto result = connect(std::move(client));
    ASSERT_FALSE(result) << c.closed_during;
    EXPECT_EQ(result.error(), ClientError::WebSocketConnectFailed) << c.closed_during;
    EXPECT_EQ(fresh.requests_to(c.closed_during).size(), 1u) << c.closed_during;
    for (const auto& path : c.never_asked) {
      EXPECT_TRUE(fresh.requests_to(path).empty()) << c.closed_during << " then " << path;
    }
    EXPECT_EQ(fresh.server().connection_count(), 0u) << c.closed_during;
    const auto lines = logs.find(spdlog::level::info, "Castwell: ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().message, "Castwell: DISCONNECTED") << c.closed_during;
  }

  // An installed signer is not interrupted, but nothing is opened once it answers.
  ClientSettings settings = peer.client_settings();
  std::optional<ClientCloser> closer;
  const std::string url = peer.server().ws_url("/direct?room_id=42");
  settings.signer = std::make_shared<const ConnectionSigner>(
      [&closer, url](std::string) -> boost::asio::awaitable<std::expected<ConnectionData, ClientError>> {
        closer->close();
        ConnectionData data;
        data.websocket_url = boost::urls::url(url);
        co_return data;
      });
  ZezaClient client = build_zeza_client(std::move(settings), {events.handler()});
  closer.emplace(client.closer());
  auto result = connect(std::move(client));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::WebSocketConnectFailed);
  EXPECT_EQ(peer.server().connection_count(), 0u);
  EXPECT_EQ(events.count(Kind::Connected), 0u);
}

// An explicit default port (443) on the signed address or on the push server was refused though
// the adapter's signer accepts it, and the address an installed signer returned was not checked by
// the client at all. An accepted address is not connected to: the client is closed while the step
// before it is answered, so the run ends as a cancelled connect right after the check.
TEST_F(ConnectFlow, TheDefaultPortIsAcceptedAndEveryWebSocketAddressIsCheckedByTheClient) {
  struct Case {
    std::string address;
    bool accepted;
  };
  const auto run = [&](FakeWebcastPeer& fresh, ClientSettings settings, const std::optional<std::string>& closed_during,
                       std::optional<ClientCloser>& closer) {
    ZezaClient client = build_zeza_client(std::move(settings), {});
    closer.emplace(client.closer());
    if (closed_during) {
      fresh.before_answer(*closed_during, [stop = *closer] { stop.close(); });
    }
    return connect(std::move(client));
  };

  const std::vector<Case> signed_addresses = {
      {"https://webcast.tiktok.com:443/webcast/im/fetch/?signed=1", true},
      {"https://webcast.tiktok.com:0443/webcast/im/fetch/?signed=1", true},
      {"https://webcast.tiktok.com/webcast/im/fetch/?signed=1", true},
      {"https://webcast.tiktok.com:8443/webcast/im/fetch/?signed=1", false},
  };
  for (const auto& c : signed_addresses) {
    FakeWebcastPeer fresh;
    fresh.set_sign_answer(FakeHttpResponse::text(R"({"signedUrl":")" + c.address + R"(","User-Agent":"a"})"));
    std::optional<ClientCloser> closer;
    LogCapture logs;
    auto result = run(fresh, fresh.client_settings(), std::string(testing::kFakeSignPath), closer);
    ASSERT_FALSE(result) << c.address;
    EXPECT_EQ(result.error(), c.accepted ? ClientError::WebSocketConnectFailed : ClientError::UrlSigningFailed)
        << c.address;
    EXPECT_EQ(logs.find(spdlog::level::warn, "Signed URL refused").size(), c.accepted ? 0u : 1u) << c.address;
  }

  const std::vector<Case> push_servers = {
      {"wss://webcast16-ws.tiktok.com:443/webcast/im/push/v2/", true},
      {"wss://webcast16-ws.tiktok.com/webcast/im/push/v2/", true},
      {"wss://webcast16-ws.tiktok.com:8443/webcast/im/push/v2/", false},
  };
  for (const auto& c : push_servers) {
    FakeWebcastPeer fresh;
    WebcastResponse first;
    first.socket_url = c.address;
    fresh.set_first_response(first);
    std::optional<ClientCloser> closer;
    auto result = run(fresh, fresh.client_settings(), testing::fetch_path(), closer);
    ASSERT_FALSE(result) << c.address;
    EXPECT_EQ(result.error(), c.accepted ? ClientError::WebSocketConnectFailed : ClientError::InvalidWebSocketHost)
        << c.address;
  }

  const std::vector<Case> signer_addresses = {
      {"wss://webcast16-ws.tiktok.com:443/webcast/im/push/v2/?room_id=7", true},
      {"wss://webcast16-ws.useast1a.tiktok.com/webcast/im/push/v2/", true},
      {"wss://webcast16-ws.tiktok.com:8443/ws", false},
      {"ws://webcast16-ws.tiktok.com/ws", false},
      {"wss://push.example.org/ws", false},
      {"wss://tiktok.com.evil.test/ws", false},
      {"wss://user@webcast16-ws.tiktok.com/ws", false},
  };
  for (const auto& c : signer_addresses) {
    std::optional<ClientCloser> closer;
    ClientSettings settings = peer.client_settings();
    settings.signer = std::make_shared<const ConnectionSigner>(
        [&closer,
         address = c.address](std::string) -> boost::asio::awaitable<std::expected<ConnectionData, ClientError>> {
          closer->close();
          ConnectionData data;
          data.cookies = "a=1";
          data.websocket_url = boost::urls::url(address);
          co_return data;
        });
    LogCapture logs;
    auto result = run(peer, std::move(settings), std::nullopt, closer);
    ASSERT_FALSE(result) << c.address;
    EXPECT_EQ(result.error(), c.accepted ? ClientError::WebSocketConnectFailed : ClientError::InvalidWebSocketHost)
        << c.address;
    EXPECT_EQ(logs.find(spdlog::level::warn, "WebSocket server refused").size(), c.accepted ? 0u : 1u) << c.address;
  }
  EXPECT_EQ(peer.server().connection_count(), 0u);
}

TEST_F(ConnectFlow, WithoutTheLoopbackTestModePlainAddressesAreNeverUsed) {
  ClientSettings settings = peer.client_settings();
  settings.network.loopback_test_mode = false;
  auto result = connect(settings);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::HttpRequestFailed);
  EXPECT_TRUE(peer.http().requests().empty());
}

TEST_F(ConnectFlow, AnInstalledSignerReplacesTheSigningRequest) {
  std::vector<std::string> asked;
  std::mutex asked_mutex;
  const std::string url = peer.server().ws_url("/direct?room_id=42");
  ClientSettings settings = peer.client_settings();
  settings.signer = std::make_shared<const ConnectionSigner>(
      [&, url](std::string room_id) -> boost::asio::awaitable<std::expected<ConnectionData, ClientError>> {
        {
          std::lock_guard lock(asked_mutex);
          asked.push_back(room_id);
        }
        ConnectionData data;
        data.cookies = "a=1; b=2";
        data.websocket_url = boost::urls::url(url);
        data.timeout = 2s;
        co_return data;
      });
  ASSERT_TRUE(connect(settings));
  EXPECT_EQ(asked, (std::vector<std::string>{"7123"}));
  EXPECT_TRUE(peer.requests_to(testing::kFakeSignPath).empty());
  ASSERT_TRUE(peer.server().wait_for_messages(1, 5s));
  EXPECT_EQ(peer.server().handshakes()[0].values("cookie"), (std::vector<std::string>{"a=1; b=2"}));
  const auto enter = testing::sent_frames(peer.server(), "im_enter_room");
  ASSERT_EQ(enter.size(), 1u);
  EXPECT_EQ(wire::encode(enter[0].frame), enter_room_frame(42));

  ClientSettings failing = peer.client_settings();
  failing.signer = std::make_shared<const ConnectionSigner>(
      [](std::string) -> boost::asio::awaitable<std::expected<ConnectionData, ClientError>> {
        co_return std::unexpected(ClientError::UrlSigningFailed);
      });
  auto result = connect(failing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::UrlSigningFailed);
}

// The look-ups trusted only the roots carried in the program, like the WebSocket; the client's
// requests trust the operating system's store. The settings keep no test anchor here.
TEST(ClientTrust, LookUpsTrustTheSystemStore) {
  trovalen::testing::FakeHttpServerOptions options;
  options.tls = true;
  trovalen::testing::FakeHttpServer server(options);
  server.route("GET", "/api-zeza/user/room",
               [](const trovalen::testing::FakeHttpRequest&) { return FakeHttpResponse::text("answer"); });
  NetworkSettings network;
  network.loopback_test_mode = true;  // https to 127.0.0.1, and nothing else changed
  WebcastRequest request;
  request.with_url(server.url("/api-zeza/user/room"));
  trovalen::async::Runtime runtime;

  EXPECT_FALSE(runtime.run_blocking(send_request(request, network)));
  {
    trovalen::testing::ScopedSystemTrustStore store(server.root_pem());
    EXPECT_EQ(runtime.run_blocking(send_request(request, network)), "answer");
  }
}

// A look-up that got no answer failed as a bare HttpRequestFailed: the owner could not tell the
// streamer that the network, not the platform, was at fault. The settings' hook now hears why.
TEST(ClientLookUps, ALookUpWithoutAnswerTellsTheSettingsWhy) {
  FakeWebcastPeer peer;
  std::vector<trovalen::net::HttpErrorKind> heard;
  std::vector<bool> refused;
  NetworkSettings network = peer.network();
  network.on_transfer_failure = [&](const trovalen::net::HttpError& error) {
    heard.push_back(error.kind);
    refused.push_back(error.connection_refused);
  };
  trovalen::async::Runtime runtime;

  const std::uint16_t closed_port = trovalen::testing::closed_loopback_port();
  WebcastRequest nowhere;
  nowhere.with_url("http://127.0.0.1:" + std::to_string(closed_port) + std::string(testing::room_info_path()));
  EXPECT_FALSE(runtime.run_blocking(send_request(nowhere, network)));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], trovalen::net::HttpErrorKind::connect);
  EXPECT_TRUE(refused[0]);

  // A server that answered, even with an error status, is no network failure.
  peer.set_room_answer(FakeHttpResponse::text("down", 500));
  WebcastRequest answered;
  answered.with_url(peer.http().url(testing::room_info_path()));
  EXPECT_FALSE(runtime.run_blocking(send_request(answered, network)));
  EXPECT_EQ(heard.size(), 1u);
}

// ----- the library's blocking pool --------------------------------------------------------------

boost::asio::awaitable<void> send_and_drop(WebcastRequest request, NetworkSettings network) {
  co_await send_request(std::move(request), std::move(network));
}

// Without a blocking pool in the settings the transfers ran on one pool for the whole process,
// whose jobs still touched the caller's io_context after the caller had seen the answer and
// destroyed its runtime (a race ThreadSanitizer reported), or, for a request the caller abandoned,
// long after that io_context was gone.
TEST(LibraryPool, ATransferNeverOutlivesTheCallersIoContext) {
  FakeWebcastPeer peer;
  WebcastRequest request;
  request.with_url(peer.http().url(testing::room_info_path()));
  for (int i = 0; i < 5; ++i) {
    trovalen::async::Runtime runtime;
    EXPECT_TRUE(runtime.run_blocking(send_request(request, peer.network()))) << i;
  }

  FakeHttpResponse slow = FakeHttpResponse::text(testing::room_answer_json());
  slow.header_delay = 1500ms;
  peer.set_room_answer(slow);
  const std::size_t asked = peer.http().requests().size();
  const std::uint64_t sent = peer.http().body_bytes_sent();
  {
    trovalen::async::Runtime runtime;
    runtime.spawn(send_and_drop(request, peer.network()));
    ASSERT_TRUE(peer.http().wait_for_requests(asked + 1, 5s));
  }
  // The runtime's destruction waited for the transfer: the slow answer has gone out (the fake
  // counts it a moment after writing it).
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (peer.http().body_bytes_sent() == sent && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GT(peer.http().body_bytes_sent(), sent);
}

}  // namespace
}  // namespace castwell
