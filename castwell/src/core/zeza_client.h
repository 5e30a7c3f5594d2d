// The webcast client: the client object with its connection state, the room and user look-ups,
// the signed connection data and the hand-over to the WebSocket connection. Logs in English
// under "castwell::core::zeza_client".
#pragma once

#include "core/client_error.h"
#include "core/client_settings.h"
#include "core/envelope.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace castwell {

// The connection state; logged as "CONNECTING", "CONNECTED" and "DISCONNECTED".
enum class ClientState : std::uint8_t { Connecting, Connected, Disconnected };

std::string_view client_state_text(ClientState state) noexcept;

class WebcastEvent;
class ZezaClient;

// A handler of webcast events: called on the client's read loop (the Connected event on the
// connecting task), one call after the other, with the event by reference for the call only.
// Context a consumer needs travels in the function object itself.
using WebcastEventHandler = std::function<void(const ZezaClient&, const WebcastEvent&)>;

namespace internal {

// Shared by the client and the handles its owner keeps: whether the owner asked to stop, and how
// to end the connection that is up (set while one is).
class StopRecord {
 public:
  // Marks the record stopped and ends the connection that is up, if any.
  void stop();
  [[nodiscard]] bool stopped() const;
  // Registers how to end the live connection; false (nothing registered) once stopped.
  [[nodiscard]] bool attach(std::function<void()> close_connection);
  void detach();

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
  std::function<void()> close_connection_;
};

}  // namespace internal

// A handle the owner keeps to end the client's connection from outside, after the client itself
// was handed to connect_zeza.
class ClientCloser {
 public:
  // Ends the connection promptly: the read loop ends with its usual end steps (DISCONNECTED, the
  // Disconnected event) and the heartbeat stops; a connection that comes up later is refused.
  void close() const;
  [[nodiscard]] bool closed() const;

 private:
  friend class ZezaClient;
  explicit ClientCloser(std::shared_ptr<internal::StopRecord> record) : record_(std::move(record)) {}
  std::shared_ptr<internal::StopRecord> record_;
};

// The room's texts and numbers; connect_zeza writes room_info_json (the raw room-information
// answer), the others stay empty or zero.
struct RoomRecord {
  std::string text_1;
  std::string room_info_json;
  std::string text_3;
  std::string text_4;
  std::string text_5;
  std::uint64_t number_6 = 0;
  std::uint32_t number_7 = 0;
};

// The client of one connection attempt. Owned by value until connect_zeza consumes it; from a
// successful connection on it lives in shared ownership, held by the connection's tasks. The
// settings and the handler list never change after it is built.
class ZezaClient {
 public:
  ZezaClient(ClientSettings settings, std::vector<WebcastEventHandler> handlers);
  ZezaClient(ZezaClient&&) noexcept = default;
  ZezaClient& operator=(ZezaClient&&) noexcept = default;

  [[nodiscard]] const ClientSettings& settings() const { return settings_; }
  [[nodiscard]] const std::vector<WebcastEventHandler>& handlers() const { return handlers_; }
  [[nodiscard]] const RoomRecord& room() const { return room_; }
  [[nodiscard]] ClientState state() const;

  // A handle on the stop record (see ClientCloser).
  [[nodiscard]] ClientCloser closer() const { return ClientCloser(stop_); }
  void close() const { stop_->stop(); }

  // The stop record, for the connection's tasks.
  [[nodiscard]] internal::StopRecord& stop_record() const { return *stop_; }

 private:
  friend void set_state(ZezaClient& client, ClientState state);
  friend boost::asio::awaitable<std::expected<void, ClientError>> connect_zeza(ZezaClient client);

  struct StateCell {
    std::mutex mutex;
    ClientState value = ClientState::Disconnected;
  };

  ClientSettings settings_;
  std::vector<WebcastEventHandler> handlers_;
  std::shared_ptr<internal::StopRecord> stop_;
  RoomRecord room_;
  std::unique_ptr<StateCell> state_;
};

// Builds a client: DISCONNECTED, empty room record, a new stop record.
ZezaClient build_zeza_client(ClientSettings settings, std::vector<WebcastEventHandler> handlers);

// Writes the state and logs "Castwell: " and its text, both under the state lock (a repeated
// value is written and logged too).
void set_state(ZezaClient& client, ClientState state);

// Decodes one complete WebcastResponse (fresh record, nesting limit 100); nothing when the bytes
// are malformed. Empty bytes give an empty response.
std::optional<WebcastResponse> parse_webcast_response(std::string_view bytes);

// ----- look-ups ----------------------------------------------------------------------------------

enum class UserZezaStatus : std::uint8_t { Other, Offline, Status3, Zeza };

struct UserInfo {
  std::string raw;
  std::string room_id;
  UserZezaStatus status = UserZezaStatus::Other;
  std::int64_t start_time = 0;
};

// Logged as "HostNotFound", "HostOnline" and "HostOffline".
enum class HostStatus : std::uint8_t { HostNotFound, HostOnline, HostOffline };

std::string_view host_status_text(HostStatus status) noexcept;

struct RoomInfo {
  std::string raw;
  std::string title;
  std::int64_t user_count = 0;
  std::int64_t like_count = 0;
  std::int64_t total_user = 0;
  HostStatus status = HostStatus::HostNotFound;
};

// Reads the user look-up answer, stopping at the first missing or mistyped field.
[[nodiscard]] std::expected<UserInfo, ClientError> parse_user_info(std::string text);

// Reads the room look-up answer, stopping at the first missing or mistyped field.
[[nodiscard]] std::expected<RoomInfo, ClientError> parse_room_info(std::string text);

// Sends one request built from `request`: the body as text (invalid UTF-8 replaced by U+FFFD), or
// nothing on a refused request, a transport failure, the time limit or a status outside 200-299. A
// body that fails after some bytes ends there; one that fails before any byte gives nothing.
boost::asio::awaitable<std::optional<std::string>> send_request(WebcastRequest request, NetworkSettings network);

// Finds the streamer's live room, obtains the signed connection (from the settings' signer, or by
// signing through the signing service and fetching the first answer here) and connects the
// WebSocket. Success once the WebSocket is up; the connection's tasks then deliver the events.
// The signed address and the WebSocket address, whoever signed them, must be https and wss on the
// platform's hosts, with no port but 443 and no credentials. A client closed meanwhile sends no
// further request and fails with WebSocketConnectFailed.
boost::asio::awaitable<std::expected<void, ClientError>> connect_zeza(ZezaClient client);

}  // namespace castwell
