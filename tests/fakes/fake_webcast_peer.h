// The fake webcast service dressed for the webcast client's tests: the HTTP routes of the user and
// room look-ups, the signing request, the first fetch and the signing service's connect route with
// answers a test can replace, the client settings that point at it, and helpers to build pushed
// frames and to read back the frames the client sent. Header-only: it needs the webcast client's
// records, so only tests that link the client include it.
#pragma once

#include "core/client_settings.h"
#include "core/envelope.h"
#include "core/protocol.h"
#include "fakes/fake_webcast_server.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace castwell::testing {

using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeWebcastServer;
using trovalen::testing::FakeWebcastServerOptions;

// The paths the fake answers on (the client's bases point here).
inline constexpr std::string_view kFakeApiBasePath = "/webcast/";
inline constexpr std::string_view kFakeSignPath = "/webcast/sign_url";
inline constexpr std::string_view kFakePushPath = "/webcast/im/push/v2/";

// The signing service's connect route for a room ("/webcast/rooms/<room>/connect"): a
// WebcastResponse in Protocol Buffers with the platform's cookies in "x-set-tt-cookie".
inline constexpr std::string_view kFakeRoomId = "7123";
inline std::string sign_connect_path(std::string_view room_id = kFakeRoomId) {
  return "/webcast/rooms/" + std::string(room_id) + "/connect";
}
inline constexpr std::string_view kFakeTtCookies = "ttwid=abc; Path=/; HttpOnly, tt-target-idc=eu1";

inline std::string user_lookup_path() { return "/" + std::string(protocol::kUserLookupPath); }
inline std::string room_info_path() { return std::string(kFakeApiBasePath) + std::string(protocol::kRoomInfoPath); }
inline std::string fetch_path() { return std::string(kFakeApiBasePath) + std::string(protocol::kFetchPath); }

// A user look-up answer for a room id and a status number.
inline std::string user_answer_json(std::string_view room_id = "7123", int status = 2) {
  return "{\"message\":\"success\",\"data\":{\"user\":{\"roomId\":\"" + std::string(room_id) +
         "\",\"status\":" + std::to_string(status) + "},\"zezaRoom\":{\"startTime\":1700000000}}}";
}

// A room look-up answer for a status number.
inline std::string room_answer_json(int status = 2) {
  return "{\"data\":{\"status\":" + std::to_string(status) +
         ",\"title\":\"Live\",\"user_count\":5,\"stats\":{\"like_count\":12,\"total_user\":40},\"owner_user_id\":9}}";
}

// One message entry.
inline WebcastMessage message_entry(std::string method, std::string payload) {
  WebcastMessage message;
  message.method = std::move(method);
  message.payload = std::move(payload);
  return message;
}

// A push frame carrying `response`.
inline std::string response_frame(const WebcastResponse& response, std::int64_t frame_id = 0) {
  WebcastPushFrame frame;
  frame.frame_id = frame_id;
  frame.payload_encoding = "pb";
  frame.payload_type = "msg";
  frame.payload = wire::encode(response);
  return wire::encode(frame);
}

// A push frame whose response carries these messages.
inline std::string messages_frame(std::vector<WebcastMessage> messages, bool ack_required = false,
                                  std::string internal_ext = {}, std::int64_t frame_id = 0) {
  WebcastResponse response;
  response.messages = std::move(messages);
  response.ack_required = ack_required;
  response.internal_ext = std::move(internal_ext);
  return response_frame(response, frame_id);
}

// A push frame whose payload is gzip-compressed (only its signature matters: it cannot decode).
inline std::string compressed_frame() {
  WebcastPushFrame frame;
  frame.payload_encoding = "gzip";
  frame.payload_type = "msg";
  frame.payload = std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  return wire::encode(frame);
}

// One frame the client sent, decoded.
struct SentFrame {
  std::size_t connection = 0;
  WebcastPushFrame frame;
  std::chrono::steady_clock::time_point at;
};

// The client's binary messages that decode as push frames, in arrival order; with `type`, only
// those of that payload type ("im_enter_room", "hb", "ack").
inline std::vector<SentFrame> sent_frames(const FakeWebcastServer& server, std::string_view type = {}) {
  std::vector<SentFrame> out;
  for (const auto& message : server.messages()) {
    if (!message.binary) {
      continue;
    }
    auto frame = wire::decode<WebcastPushFrame>(message.data);
    if (frame && (type.empty() || frame->payload_type == type)) {
      out.push_back(SentFrame{message.connection, std::move(*frame), message.at});
    }
  }
  return out;
}

// The fake webcast service with the four HTTP routes installed and default answers that lead to a
// successful connection to its own WebSocket.
class FakeWebcastPeer {
 public:
  explicit FakeWebcastPeer(FakeWebcastServerOptions options = {}) : server_(std::move(options)) {
    user_ = FakeHttpResponse::text(user_answer_json(), 200, "application/json");
    room_ = FakeHttpResponse::text(room_answer_json(), 200, "application/json");
    sign_ = FakeHttpResponse::text(
        "{\"signedUrl\":\"" + server_.http().url(fetch_path()) + "?signed=1\",\"User-Agent\":\"agent\"}", 200,
        "application/json");
    WebcastResponse first;
    first.cursor = "cursor-1";
    first.internal_ext = "ext-1";
    first.socket_url = server_.ws_url(kFakePushPath);
    first.socket_params = {{"wrss", "w-1"}};
    fetch_ = FakeHttpResponse::text(wire::encode(first), 200, "application/protobuf");
    fetch_.headers.emplace_back("Set-Cookie", "ttwid=abc; Path=/; HttpOnly");
    route(user_lookup_path(), &FakeWebcastPeer::user_);
    route(room_info_path(), &FakeWebcastPeer::room_);
    route(std::string(kFakeSignPath), &FakeWebcastPeer::sign_);
    route(fetch_path(), &FakeWebcastPeer::fetch_);
    set_connect_response(first);
    route(sign_connect_path(), &FakeWebcastPeer::connect_);
  }

  FakeWebcastServer& server() { return server_; }
  trovalen::testing::FakeHttpServer& http() { return server_.http(); }

  // Replace an answer (takes effect for the next request).
  void set_user_answer(FakeHttpResponse answer) { set(&FakeWebcastPeer::user_, std::move(answer)); }
  void set_room_answer(FakeHttpResponse answer) { set(&FakeWebcastPeer::room_, std::move(answer)); }
  void set_sign_answer(FakeHttpResponse answer) { set(&FakeWebcastPeer::sign_, std::move(answer)); }
  void set_fetch_answer(FakeHttpResponse answer) { set(&FakeWebcastPeer::fetch_, std::move(answer)); }
  // The first fetch's answer with another first response (the Set-Cookie header kept).
  void set_first_response(const WebcastResponse& first) {
    FakeHttpResponse answer = FakeHttpResponse::text(wire::encode(first), 200, "application/protobuf");
    answer.headers.emplace_back("Set-Cookie", "ttwid=abc; Path=/; HttpOnly");
    set_fetch_answer(std::move(answer));
  }

  // The signing service's connect answer (the default leads to this peer's WebSocket).
  void set_connect_answer(FakeHttpResponse answer) { set(&FakeWebcastPeer::connect_, std::move(answer)); }
  // A 200 answer carrying `response`, with these cookies in "x-set-tt-cookie" (none when empty).
  void set_connect_response(const WebcastResponse& response, std::string_view tt_cookies = kFakeTtCookies) {
    FakeHttpResponse answer = FakeHttpResponse::text(wire::encode(response), 200, "application/x-protobuf");
    if (!tt_cookies.empty()) {
      answer.headers.emplace_back("x-set-tt-cookie", std::string(tt_cookies));
    }
    set_connect_answer(std::move(answer));
  }
  // The connect answer that leads to this peer's WebSocket, as built at start.
  WebcastResponse default_connect_response() const {
    WebcastResponse first;
    first.cursor = "cursor-1";
    first.internal_ext = "ext-1";
    first.socket_url = server_.ws_url(kFakePushPath);
    first.socket_params = {{"wrss", "w-1"}};
    return first;
  }

  // Runs `action` on the fake's thread when a request for `path` arrives, before it is answered
  // (for a test that acts at a precise step of a connection, e.g. closes the client).
  void before_answer(std::string_view path, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    before_answer_[std::string(path)] = std::move(action);
  }

  // The requests that arrived on one path.
  std::vector<FakeHttpRequest> requests_to(std::string_view path) const {
    std::vector<FakeHttpRequest> out;
    for (auto& request : server_.http().requests()) {
      if (request.path == path) {
        out.push_back(request);
      }
    }
    return out;
  }

  // Where a client finds this peer, in the loopback test mode. The heartbeat is slow unless a
  // test shortens it.
  NetworkSettings network() const {
    NetworkSettings network;
    network.site_root = server_.http().url("");
    network.webcast_api_base = server_.http().url(kFakeApiBasePath);
    network.sign_endpoint = server_.http().url(kFakeSignPath);
    network.heartbeat_period = std::chrono::seconds(60);
    network.heartbeat_send_limit = std::chrono::seconds(5);
    network.loopback_test_mode = true;
    network.extra_root_pem_for_testing = server_.root_pem();
    return network;
  }

  ClientSettings client_settings(std::string unique_id = "streamer") const {
    ClientSettings settings = default_client_settings(std::move(unique_id));
    settings.network = network();
    return settings;
  }

 private:
  void route(const std::string& path, FakeHttpResponse FakeWebcastPeer::*answer) {
    server_.http().route("GET", path, [this, path, answer](const FakeHttpRequest&) {
      std::function<void()> action;
      {
        std::lock_guard lock(mutex_);
        if (auto found = before_answer_.find(path); found != before_answer_.end()) {
          action = found->second;
        }
      }
      if (action) {
        action();
      }
      std::lock_guard lock(mutex_);
      return this->*answer;
    });
  }
  void set(FakeHttpResponse FakeWebcastPeer::*slot, FakeHttpResponse answer) {
    std::lock_guard lock(mutex_);
    this->*slot = std::move(answer);
  }

  // The answers outlive the server, whose thread reads them.
  mutable std::mutex mutex_;
  FakeHttpResponse user_;
  FakeHttpResponse room_;
  FakeHttpResponse sign_;
  FakeHttpResponse fetch_;
  FakeHttpResponse connect_;
  std::map<std::string, std::function<void()>> before_answer_;
  FakeWebcastServer server_;
};

}  // namespace castwell::testing
