// The envelope of the webcast protocol: every WebSocket binary message is one push frame whose
// payload is a response carrying the messages; and the three frames the client sends.
#pragma once

#include "core/codec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace castwell {

struct WebcastPushFrame {
  std::int64_t number_1 = 0;
  std::int64_t frame_id = 0;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  wire::StringMap map_5;
  std::string payload_encoding;
  std::string payload_type;
  std::string payload;  // bytes
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastPushFrame&, const WebcastPushFrame&) = default;
};

struct WebcastMessage {
  std::string method;
  std::string payload;  // bytes: the encoded record that `method` names
  std::int64_t number_3 = 0;
  std::int32_t number_4 = 0;
  std::int64_t number_5 = 0;
  bool flag_6 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastMessage&, const WebcastMessage&) = default;
};

struct WebcastResponse {
  std::vector<WebcastMessage> messages;
  std::string cursor;
  std::int64_t number_3 = 0;
  std::int64_t number_4 = 0;
  std::string internal_ext;
  std::int32_t number_6 = 0;
  wire::StringMap socket_params;
  std::int64_t number_8 = 0;
  bool ack_required = false;
  std::string socket_url;
  bool flag_11 = false;
  std::string string_12;
  bool flag_13 = false;
  wire::UnknownFields unknown;
  static const wire::RecordInfo& schema();
  friend bool operator==(const WebcastResponse&, const WebcastResponse&) = default;
};

// A push frame with payload encoding "pb", the given type and payload, every other field at its
// default (the enter-room and heartbeat frames).
std::string build_push_frame(std::string_view payload_type, std::string_view payload);

// The enter-room frame sent once after the WebSocket upgrade.
std::string enter_room_frame(std::int64_t room_id);

// The heartbeat frame.
std::string heartbeat_frame(std::int64_t room_id);

// The acknowledgement of a received frame whose response asked for one.
std::string ack_frame(std::int64_t frame_id, std::string_view internal_ext);

// The room number of a WebSocket address: its first `room_id` query parameter as a signed 64-bit
// decimal number (one leading sign allowed); 0 when missing or not a number.
std::int64_t room_number_of(std::string_view websocket_url);

}  // namespace castwell
