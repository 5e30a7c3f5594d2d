// The webcast client's failures: one value per failure, each with its fixed message. Errors carry
// no further data; operations of the client return either their result or one ClientError.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

namespace castwell {

enum class ClientError : std::uint8_t {
  RoomIdMissing,
  UserFieldMissing,
  UserDataFieldMissing,
  ZezaDataFieldMissing,
  JsonParseFailed,
  UserMessageFieldMissing,
  ParamsError,
  UserStatusFieldMissing,
  ZezaStatusFieldMissing,
  TitleFieldMissing,
  UserCountFieldMissing,
  StatsFieldMissing,
  LikeCountMissing,
  TotalUserFieldMissing,
  ZezaRoomFieldMissing,
  StartTimeFieldMissing,
  UserNotFound,
  HostNotOnline,
  InvalidWebSocketHost,
  WebSocketConnectFailed,
  PushFrameReadFailed,
  WebcastResponseReadFailed,
  AckSendFailed,
  HttpRequestFailed,
  UrlSigningFailed,
  HeaderNotReceived,
  PushFrameParseFailed,
};

// The name under which other modules know the same type.
using WebcastClientError = ClientError;

// The fixed message of an error.
std::string_view client_error_message(ClientError error) noexcept;

}  // namespace castwell

template <>
struct fmt::formatter<castwell::ClientError> : fmt::formatter<std::string_view> {
  auto format(castwell::ClientError error, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(castwell::client_error_message(error), ctx);
  }
};
