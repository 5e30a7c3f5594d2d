#include "core/zeza_client_websocket.h"

#include "async/runtime.h"
#include "core/protocol.h"
#include "core/test_bytes.h"
#include "core/test_events.h"
#include "fakes/fake_webcast_peer.h"
#include "fakes/log_capture.h"
#include "fakes/scoped_trust_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace castwell {
namespace {

namespace p = protocol;
using testing::EventLog;
using testing::FakeWebcastPeer;
using testing::FakeWebcastServer;
using testing::Fields;
using testing::message_entry;
using testing::messages_frame;
using testing::sent_frames;
using trovalen::testing::FakeCertificates;
using trovalen::testing::FakeWebcastServerOptions;
using trovalen::testing::LogCapture;
using Kind = WebcastEventKind;
using namespace std::chrono_literals;

// Waits until `count` log lines of that level contain `text`.
bool wait_for_log(const LogCapture& logs, spdlog::level::level_enum level, std::string_view text, std::size_t count = 1,
                  std::chrono::milliseconds timeout = 10s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (logs.find(level, text).size() < count) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A connected client against a fake peer. Members are destroyed runtime first, so no task of the
// client outlives the log or the peer.
class SocketLive : public ::testing::Test {
 protected:
  // Starts the peer, then connects a client with `handlers` (the event log when empty).
  void start(FakeWebcastServerOptions options = {}, const std::function<void(NetworkSettings&)>& tweak = {},
             std::vector<WebcastEventHandler> handlers = {}) {
    peer = std::make_unique<FakeWebcastPeer>(std::move(options));
    ClientSettings settings = peer->client_settings();
    if (tweak) {
      tweak(settings.network);
    }
    if (handlers.empty()) {
      handlers.push_back(events.handler());
    }
    ZezaClient client = build_zeza_client(std::move(settings), std::move(handlers));
    closer.emplace(client.closer());
    auto result = runtime.run_blocking(connect_zeza(std::move(client)));
    ASSERT_TRUE(result) << client_error_message(result.error());
    ASSERT_TRUE(peer->server().wait_for_connections(1, 5s));
  }

  FakeWebcastServer& server() { return peer->server(); }

  std::unique_ptr<FakeWebcastPeer> peer;
  EventLog events;
  LogCapture logs;
  std::optional<ClientCloser> closer;
  trovalen::async::Runtime runtime;
};

TEST_F(SocketLive, TheFirstHeartbeatFollowsTheEntryFrameAtOnceAndTheNextKeepThePeriod) {
  // Margins of half a period, so that a loaded machine's scheduling delays cannot decide.
  start({}, [](NetworkSettings& n) { n.heartbeat_period = 1200ms; });
  ASSERT_TRUE(server().wait_for_messages(3, 5s));
  const auto frames = sent_frames(server());
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0].frame.payload_type, "im_enter_room");
  EXPECT_EQ(wire::encode(frames[1].frame), heartbeat_frame(7123));
  EXPECT_EQ(wire::encode(frames[2].frame), heartbeat_frame(7123));
  EXPECT_LT(frames[1].at - frames[0].at, 600ms) << "the first heartbeat does not wait a period";
  EXPECT_GE(frames[2].at - frames[1].at, 600ms);
  EXPECT_TRUE(wait_for_log(logs, spdlog::level::info, "Heartbeat sent", 2));
  EXPECT_EQ(logs.find(spdlog::level::info, "Heartbeat sent").front().target, "castwell::core::zeza_client_websocket");
  EXPECT_EQ(logs.find(spdlog::level::info, "Websocket connected").size(), 1u);
}

TEST_F(SocketLive, ResponsesAskingForItAreAcknowledgedWithTheirFrameIdAndExtension) {
  start();
  server().push(
      messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 1).bytes)}, true, "x", 5));
  server().push(messages_frame({}, true, "", 0));
  server().push(messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 2).bytes)}, false));
  ASSERT_TRUE(events.wait_for(Kind::Response, 3));
  ASSERT_TRUE(events.wait_for(Kind::Like, 2));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (sent_frames(server(), "ack").size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  const auto acks = sent_frames(server(), "ack");
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(testing::to_hex(wire::encode(acks[0].frame)), "10 05 3A 03 61 63 6B 42 01 78");
  EXPECT_EQ(testing::to_hex(wire::encode(acks[1].frame)), "3A 03 61 63 6B");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sent_frames(server(), "ack").size(), 2u) << "a response that asks for nothing is not acknowledged";
}

TEST_F(SocketLive, MalformedFramesAreDroppedAndTheConnectionGoesOn) {
  start();
  server().push(std::string("\xFF\xFF\xFF", 3));  // not a push frame
  server().push_text("hello");                    // not binary
  WebcastPushFrame bad_payload;
  bad_payload.payload = std::string("\x0F", 1);  // wire type 7
  server().push(wire::encode(bad_payload));
  server().push(testing::compressed_frame());
  server().push(testing::compressed_frame());
  server().push(messages_frame({message_entry(std::string(p::kMethodChat), Fields().len(3, "still here").bytes)}));
  ASSERT_TRUE(events.wait_for(Kind::Chat));
  EXPECT_EQ(events.count(Kind::Response), 1u);
  EXPECT_EQ(events.count(Kind::Disconnected), 0u);
  EXPECT_EQ(events.entries().back().detail, "still here");
  EXPECT_EQ(logs.find(spdlog::level::warn, "compressed").size(), 1u) << "reported once per connection";
  EXPECT_EQ(server().closed_count(), 0u);
}

TEST_F(SocketLive, EventsFollowTheFramesAndEveryHandlerSeesEachInRegistrationOrder) {
  start({}, {}, {events.handler("a"), events.handler("b")});
  const std::string cut_gift = Fields().varint(2, 5).bytes + std::string(
                                                                 "\x2A\x10"
                                                                 "abc",
                                                                 5);
  server().push(messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 1).bytes),
                                message_entry(std::string(p::kMethodGift), cut_gift),
                                message_entry(std::string(p::kMethodChat), Fields().len(3, "c").bytes)}));
  server().push(messages_frame(
      {message_entry("Mystery", "\x08\x01"), message_entry(std::string(p::kMethodLike), Fields().varint(2, 2).bytes)}));
  ASSERT_TRUE(events.wait_for(Kind::Like, 4));
  std::vector<std::string> seen;
  for (const auto& entry : events.entries()) {
    seen.push_back(fmt::format("{}/{}", static_cast<int>(entry.kind), entry.detail));
  }
  const auto k = [](Kind kind) { return std::to_string(static_cast<int>(kind)); };
  EXPECT_EQ(seen, (std::vector<std::string>{
                      k(Kind::Connected) + "/a:",
                      k(Kind::Connected) + "/b:",
                      k(Kind::Response) + "/a:3",
                      k(Kind::Response) + "/b:3",
                      k(Kind::Like) + "/a:1",
                      k(Kind::Like) + "/b:1",
                      k(Kind::Chat) + "/a:c",
                      k(Kind::Chat) + "/b:c",
                      k(Kind::Response) + "/a:2",
                      k(Kind::Response) + "/b:2",
                      k(Kind::UnknownMethod) + "/a:Mystery",
                      k(Kind::UnknownMethod) + "/b:Mystery",
                      k(Kind::Like) + "/a:2",
                      k(Kind::Like) + "/b:2",
                  }));
}

TEST_F(SocketLive, APeerThatClosesEndsTheConnectionOnce) {
  start();
  server().close();
  ASSERT_TRUE(events.wait_for(Kind::Disconnected));
  EXPECT_TRUE(wait_for_log(logs, spdlog::level::info, "Heartbeat task stopped"));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(events.count(Kind::Disconnected), 1u);
  EXPECT_EQ(events.entries().back().state, ClientState::Disconnected) << "the state changes before the event";
  EXPECT_EQ(logs.find(spdlog::level::info, "Castwell: DISCONNECTED").size(), 1u);
  EXPECT_TRUE(logs.find(spdlog::level::err, "Failed to send heartbeat").empty());
  EXPECT_EQ(logs.find(spdlog::level::warn, "Websocket connection ended: the server closed it").size(), 1u);
}

// A peer that stops in the middle of a message kept the connection "connected" for ever while
// heartbeats still went out. Between messages the wait has no limit.
TEST_F(SocketLive, AMessageStalledPartWayEndsTheConnectionButAQuietPeerDoesNot) {
  start({}, [](NetworkSettings& n) { n.message_stall_limit = 300ms; });
  std::this_thread::sleep_for(900ms);
  server().push(messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 1).bytes)}));
  ASSERT_TRUE(events.wait_for(Kind::Like));
  EXPECT_EQ(events.count(Kind::Disconnected), 0u);

  server().push_first_part(std::string(100, 'x'));
  ASSERT_TRUE(events.wait_for(Kind::Disconnected));
  EXPECT_EQ(logs.find(spdlog::level::warn,
                      "Websocket connection ended: a message stopped part way: nothing more of it came within 300 ms")
                .size(),
            1u);
  EXPECT_TRUE(wait_for_log(logs, spdlog::level::info, "Heartbeat task stopped"));
  EXPECT_TRUE(server().wait_for_closed(1, 5s));
}

TEST_F(SocketLive, CloseEndsAStalledConnectionAndItsHeartbeatPromptly) {
  start();  // heartbeats every minute: only close() can end this connection
  server().stall(true);
  closer->close();
  ASSERT_TRUE(events.wait_for(Kind::Disconnected));
  EXPECT_TRUE(wait_for_log(logs, spdlog::level::info, "Heartbeat task stopped"));
  server().stall(false);
  EXPECT_TRUE(server().wait_for_closed(1, 5s));
  EXPECT_TRUE(logs.find(spdlog::level::err, "heartbeat").empty());
  EXPECT_TRUE(closer->closed());
  EXPECT_EQ(logs.find(spdlog::level::info, "Websocket connection ended: closed by this program").size(), 1u);
}

TEST_F(SocketLive, AClientClosedBeforeItsConnectionIsUpNeverConnects) {
  peer = std::make_unique<FakeWebcastPeer>();
  ZezaClient client = build_zeza_client(peer->client_settings(), {events.handler()});
  client.close();
  auto result = runtime.run_blocking(connect_zeza(std::move(client)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::WebSocketConnectFailed);
  EXPECT_EQ(events.count(Kind::Connected), 0u);
  EXPECT_EQ(server().connection_count(), 0u);
}

TEST_F(SocketLive, AHeartbeatThatCannotBeSentInTimeEndsTheConnection) {
  FakeWebcastServerOptions options;
  options.receive_buffer_bytes = 1024;
  start(options, [](NetworkSettings& n) {
    n.heartbeat_period = 1ms;
    n.heartbeat_send_limit = 100ms;
    n.send_buffer_bytes_for_testing = 4096;
  });
  server().stall(true);
  ASSERT_TRUE(events.wait_for(Kind::Disconnected, 1, 30s));
  EXPECT_EQ(logs.find(spdlog::level::err, "Heartbeat send timed out: ").size(), 1u);
  EXPECT_TRUE(wait_for_log(logs, spdlog::level::info, "Heartbeat task stopped"));
}

// A large frame decodes away from the strand that the heartbeat shares; its events still come in
// the order of the frames around it.
TEST_F(SocketLive, ALargeFrameDecodesAsideAndKeepsItsPlaceAmongTheFrames) {
  start();
  const std::string long_text(600 * 1024, 'x');
  server().push(messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 1).bytes)}));
  server().push(messages_frame({message_entry(std::string(p::kMethodChat), Fields().len(3, long_text).bytes)}));
  server().push(messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 2).bytes)}));
  ASSERT_TRUE(events.wait_for(Kind::Like, 2));
  std::vector<std::string> seen;
  for (const auto& entry : events.entries()) {
    if (entry.kind == Kind::Like) seen.push_back("like " + entry.detail);
    if (entry.kind == Kind::Chat) seen.push_back(fmt::format("chat {}", entry.detail.size()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"like 1", fmt::format("chat {}", long_text.size()), "like 2"}));
  EXPECT_EQ(events.count(Kind::Disconnected), 0u);
}

// The decode "aside" was spawned on the strand's own io_context, where it started at once on the
// same thread with the strand held: an 8 MiB frame held the heartbeat for two seconds. Here the
// decode is held until two more client frames have reached the peer; only heartbeats can be
// among them, and none could leave while the strand was taken.
TEST_F(SocketLive, AHeartbeatLeavesWhileALargeFrameDecodes) {
  auto heartbeats_left = std::make_shared<std::atomic<int>>(-1);  // -1: the hook never ran
  start({}, [this, heartbeats_left](NetworkSettings& n) {
    n.heartbeat_period = 20ms;
    n.on_large_decode_for_testing = [this, heartbeats_left] {
      const std::size_t before = server().messages().size();
      heartbeats_left->store(server().wait_for_messages(before + 2, 10s) ? 1 : 0);
    };
  });
  const std::string long_text(600 * 1024, 'x');
  server().push(messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 1).bytes)}));
  server().push(messages_frame({message_entry(std::string(p::kMethodChat), Fields().len(3, long_text).bytes)}));
  server().push(messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 2).bytes)}));
  ASSERT_TRUE(events.wait_for(Kind::Like, 2, 30s));
  EXPECT_EQ(heartbeats_left->load(), 1) << "no heartbeat left while the frame decoded";
  std::vector<std::string> seen;
  for (const auto& entry : events.entries()) {
    if (entry.kind == Kind::Like) seen.push_back("like " + entry.detail);
    if (entry.kind == Kind::Chat) seen.push_back(fmt::format("chat {}", entry.detail.size()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"like 1", fmt::format("chat {}", long_text.size()), "like 2"}));
  const auto frames = sent_frames(server());
  EXPECT_TRUE(std::ranges::all_of(frames.begin() + 1, frames.end(), [](const auto& f) {
    return wire::encode(f.frame) == heartbeat_frame(7123);
  })) << "after the entry frame, only heartbeats";
}

TEST_F(SocketLive, AFailedAcknowledgementIsLoggedAndEndsTheConnectionWithoutDispatch) {
  FakeWebcastServerOptions options;
  options.receive_buffer_bytes = 1024;
  start(options, [](NetworkSettings& n) { n.send_buffer_bytes_for_testing = 4096; });
  server().stall(true);
  // An acknowledgement far larger than the socket buffers: it blocks until the peer goes away.
  server().push(messages_frame({message_entry(std::string(p::kMethodLike), Fields().varint(2, 1).bytes)}, true,
                               std::string(1024 * 1024, 'e'), 9));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events.count(Kind::Response), 0u);
  server().drop();
  ASSERT_TRUE(events.wait_for(Kind::Disconnected));
  EXPECT_EQ(logs.find(spdlog::level::err, "Failed to send ack: ").size(), 1u);
  EXPECT_EQ(events.count(Kind::Response), 0u);
  EXPECT_EQ(events.count(Kind::Like), 0u);
}

TEST_F(SocketLive, AMessageAboveTheSizeLimitEndsTheConnection) {
  start({}, [](NetworkSettings& n) { n.max_message_bytes = 4096; });
  server().push(messages_frame({message_entry("Big", std::string(10000, 'b'))}));
  ASSERT_TRUE(events.wait_for(Kind::Disconnected));
  EXPECT_EQ(events.count(Kind::Response), 0u);
}

// ----- connect_websocket on its own ------------------------------------------------------------

class SocketOpen : public ::testing::Test {
 protected:
  std::expected<void, ClientError> open(std::string url, std::string cookies = "c=1",
                                        const std::function<void(NetworkSettings&)>& tweak = {},
                                        std::chrono::milliseconds timeout = 5s) {
    ClientSettings settings = peer->client_settings();
    if (tweak) {
      tweak(settings.network);
    }
    auto client = std::make_shared<ZezaClient>(build_zeza_client(std::move(settings), {events.handler()}));
    closers.push_back(client->closer());
    ConnectionData data;
    data.cookies = std::move(cookies);
    data.websocket_url = boost::urls::url(url);
    data.timeout = timeout;
    running = std::make_shared<std::atomic<bool>>(false);
    return runtime.run_blocking(connect_websocket(std::move(data), running, client));
  }

  void TearDown() override {
    for (const auto& closer : closers) closer.close();
  }

  std::unique_ptr<FakeWebcastPeer> peer = std::make_unique<FakeWebcastPeer>();
  EventLog events;
  std::vector<ClientCloser> closers;
  std::shared_ptr<std::atomic<bool>> running;
  trovalen::async::Runtime runtime;
};

TEST_F(SocketOpen, RefusedAddressesAndHeaderValuesOpenNothing) {
  const std::string ws = peer->server().ws_url("/p?room_id=1");
  struct Case {
    std::string url;
    std::string cookies;
    bool test_mode;
    ClientError error;
  };
  const std::vector<Case> cases = {
      {"ws:///no-host", "c=1", true, ClientError::InvalidWebSocketHost},
      {ws, "a=1\nb=2", true, ClientError::ParamsError},
      {ws, "a=\x7F", true, ClientError::ParamsError},
      {ws, "c=1", false, ClientError::WebSocketConnectFailed},  // plain ws outside the test mode
      {peer->http().url("/p"), "c=1", true, ClientError::WebSocketConnectFailed},
      {"ws://127.0.0.1:1/closed", "c=1", true, ClientError::WebSocketConnectFailed},
  };
  for (const auto& c : cases) {
    auto result = open(c.url, c.cookies, [&](NetworkSettings& n) { n.loopback_test_mode = c.test_mode; });
    ASSERT_FALSE(result) << c.url;
    EXPECT_EQ(result.error(), c.error) << c.url;
    EXPECT_FALSE(running->load());
  }
  EXPECT_EQ(peer->server().handshakes().size(), 0u);
  EXPECT_EQ(events.count(Kind::Connected), 0u);
}

TEST_F(SocketOpen, TheSetUpIsBoundedByTheConnectionTimeLimit) {
  trovalen::testing::UnacceptingListener hanging;
  const auto started = std::chrono::steady_clock::now();
  auto result = open(fmt::format("ws://127.0.0.1:{}/p", hanging.port()), "c=1", {}, 200ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::WebSocketConnectFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(running->load());
}

// A set-up time limit of 0 in the connection data (a signer that names none) made every
// connection fail at once; it means the default limit.
TEST_F(SocketOpen, AZeroSetUpLimitMeansTheDefaultLimit) {
  EXPECT_EQ(default_client_settings("").network.websocket_set_up_limit, 3s);
  ASSERT_TRUE(open(peer->server().ws_url("/p?room_id=1"), "c=1", {}, 0ms));
  EXPECT_TRUE(running->load());
  ASSERT_TRUE(events.wait_for(Kind::Connected));

  trovalen::testing::UnacceptingListener hanging;
  const auto started = std::chrono::steady_clock::now();
  auto result = open(
      fmt::format("ws://127.0.0.1:{}/p", hanging.port()), "c=1",
      [](NetworkSettings& n) { n.websocket_set_up_limit = 200ms; }, 0ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClientError::WebSocketConnectFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(SocketOpen, AnAddressWithoutARoomIdEntersRoomZeroAndAnEmptyCookieIsStillSent) {
  ASSERT_TRUE(open(peer->server().ws_url("/p?other=1"), ""));
  EXPECT_TRUE(running->load());
  ASSERT_TRUE(peer->server().wait_for_messages(2, 5s));
  const auto frames = sent_frames(peer->server());
  EXPECT_EQ(wire::encode(frames[0].frame), enter_room_frame(0));
  EXPECT_EQ(testing::to_hex(frames[1].frame.payload), "08 00");
  EXPECT_EQ(peer->server().handshakes()[0].values("cookie"), (std::vector<std::string>{""}));
  ASSERT_TRUE(events.wait_for(Kind::Connected));
  EXPECT_EQ(events.entries()[0].state, ClientState::Connected);
}

TEST_F(SocketOpen, SecureSocketsSendTheServerNameAndCheckTheCertificateName) {
  FakeWebcastServerOptions tls;
  tls.tls = true;
  peer = std::make_unique<FakeWebcastPeer>(tls);
  ASSERT_TRUE(open(peer->server().ws_url("/p?room_id=3", "localhost")));
  ASSERT_TRUE(peer->server().wait_for_messages(1, 5s));
  EXPECT_EQ(peer->server().handshakes()[0].server_name, "localhost");

  FakeWebcastServerOptions wrong_name;
  wrong_name.tls = true;
  wrong_name.certificates = FakeCertificates::generate({"other.test"}, {});
  peer = std::make_unique<FakeWebcastPeer>(wrong_name);
  auto refused = open(peer->server().ws_url("/p?room_id=3", "localhost"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ClientError::WebSocketConnectFailed);
  EXPECT_EQ(peer->server().connection_count(), 0u);
}

// wss trusted only the roots carried in the program; it must trust the operating system's store.
// The settings keep no test anchor here: the fake's root is only in the store OpenSSL reads by
// default.
TEST_F(SocketOpen, SecureSocketsTrustTheSystemStore) {
  FakeWebcastServerOptions tls;
  tls.tls = true;
  peer = std::make_unique<FakeWebcastPeer>(tls);
  const std::string url = peer->server().ws_url("/p?room_id=3", "localhost");
  const auto shipped_trust = [](NetworkSettings& n) { n.extra_root_pem_for_testing.clear(); };

  auto untrusted = open(url, "c=1", shipped_trust);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error(), ClientError::WebSocketConnectFailed);
  {
    trovalen::testing::ScopedSystemTrustStore store(peer->server().root_pem());
    auto trusted = open(url, "c=1", shipped_trust);
    ASSERT_TRUE(trusted) << client_error_message(trusted.error());
  }
  ASSERT_TRUE(peer->server().wait_for_messages(1, 5s));
  EXPECT_EQ(peer->server().connection_count(), 1u);
}

}  // namespace
}  // namespace castwell
