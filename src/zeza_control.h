// The live control channel: requests to the live task (join an account, stop the connection or
// the waiting). Many producers (commands, auto-connect) send without waiting; the live task is
// the only receiver.
#pragma once

#include "async/channel.h"

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <variant>

namespace trovalen {

// One request to the live task.
struct ZezaControl {
  // Join this account's live (the live task switches to it).
  struct Connect {
    std::string username;
    friend bool operator==(const Connect&, const Connect&) = default;
  };
  // Stop the connection or the waiting.
  struct Disconnect {
    friend bool operator==(const Disconnect&, const Disconnect&) = default;
  };

  std::variant<Connect, Disconnect> request;
  friend bool operator==(const ZezaControl&, const ZezaControl&) = default;
};

// Requests waiting for the live task beyond this many are refused.
inline constexpr std::size_t kZezaControlCapacity = 32;

using ZezaControlChannel = async::Channel<ZezaControl>;

// The reason texts of a refused send.
inline constexpr std::string_view kControlFullText = "no available capacity";
inline constexpr std::string_view kControlClosedText = "channel closed";

// Puts one request on the channel without waiting. Fails with "no available capacity" when the
// channel is full and "channel closed" when the live task's receiving end is gone; the request
// is then dropped.
[[nodiscard]] inline std::expected<void, std::string> send_zeza_control(const ZezaControlChannel& channel,
                                                                      ZezaControl request) {
  switch (channel.try_send(std::move(request))) {
    case async::SendResult::Ok:
      return {};
    case async::SendResult::Full:
      return std::unexpected(std::string(kControlFullText));
    case async::SendResult::Closed:
      break;
  }
  return std::unexpected(std::string(kControlClosedText));
}

}  // namespace trovalen
