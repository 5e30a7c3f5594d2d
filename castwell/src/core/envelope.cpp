#include "core/envelope.h"

#include "core/protocol.h"

#include <charconv>

namespace castwell {

CASTWELL_SCHEMA(WebcastPushFrame, CW_FIELD(1, number_1), CW_FIELD(2, frame_id), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, map_5), CW_FIELD(6, payload_encoding), CW_FIELD(7, payload_type),
                CW_BYTES(8, payload))

CASTWELL_SCHEMA(WebcastMessage, CW_FIELD(1, method), CW_BYTES(2, payload), CW_FIELD(3, number_3), CW_FIELD(4, number_4),
                CW_FIELD(5, number_5), CW_FIELD(6, flag_6))

CASTWELL_SCHEMA(WebcastResponse, CW_FIELD(1, messages), CW_FIELD(2, cursor), CW_FIELD(3, number_3),
                CW_FIELD(4, number_4), CW_FIELD(5, internal_ext), CW_FIELD(6, number_6), CW_FIELD(7, socket_params),
                CW_FIELD(8, number_8), CW_FIELD(9, ack_required), CW_FIELD(10, socket_url), CW_FIELD(11, flag_11),
                CW_FIELD(12, string_12), CW_FIELD(13, flag_13))

namespace {

void put_len(std::string& out, std::uint32_t number, std::string_view bytes) {
  wire::put_tag(out, number, wire::kLen);
  wire::put_varint(out, bytes.size());
  out.append(bytes);
}

// The room number is written even when it is 0, so these payloads are built by hand.
std::string room_payload(std::int64_t room_id) {
  std::string out;
  wire::put_tag(out, 1, wire::kVarint);
  wire::put_varint(out, static_cast<std::uint64_t>(room_id));
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query-component decoding: "+" is a space and "%XX" a byte.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::string build_push_frame(std::string_view payload_type, std::string_view payload) {
  WebcastPushFrame frame;
  frame.payload_encoding = std::string(protocol::kFrameEncodingPb);
  frame.payload_type = std::string(payload_type);
  frame.payload = std::string(payload);
  return wire::encode(frame);
}

std::string enter_room_frame(std::int64_t room_id) {
  std::string payload = room_payload(room_id);
  wire::put_tag(payload, 4, wire::kVarint);
  wire::put_varint(payload, protocol::kEnterRoomZezaId);
  put_len(payload, 5, protocol::kEnterRoomIdentity);
  put_len(payload, 9, protocol::kEnterRoomString9);
  return build_push_frame(protocol::kFrameTypeEnterRoom, payload);
}

std::string heartbeat_frame(std::int64_t room_id) {
  return build_push_frame(protocol::kFrameTypeHeartbeat, room_payload(room_id));
}

std::string ack_frame(std::int64_t frame_id, std::string_view internal_ext) {
  WebcastPushFrame frame;
  frame.frame_id = frame_id;
  frame.payload_type = std::string(protocol::kFrameTypeAck);
  frame.payload = std::string(internal_ext);
  return wire::encode(frame);
}

std::int64_t room_number_of(std::string_view url) {
  auto q = url.find('?');
  if (q == std::string_view::npos) return 0;
  std::string_view query = url.substr(q + 1);
  if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = pair.find('=');
    std::string name = percent_decode(pair.substr(0, eq));
    if (name != protocol::kRoomIdQueryKey) continue;
    std::string value = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
    std::string_view digits = value;
    if (!digits.empty() && digits.front() == '+') {
      digits.remove_prefix(1);
      if (!digits.empty() && digits.front() == '-') return 0;  // one sign only
    }
    if (digits.empty() || digits == "-") return 0;
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return n;
  }
  return 0;
}

}  // namespace castwell
