// One console command to one game server: the interface every link client offers (ServerTap,
// RCON, or a client that refuses everything), shared by every action running on its link.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

namespace trovalen::minecraft {

// Why a command did not go through.
struct SendFailure {
  std::string message;  // French, shown as it is
  // True when our own checks or the server's answer refused the command; false when no
  // connection was made, the server did not answer in time, or its answer was cut off.
  bool answered = false;

  friend bool operator==(const SendFailure&, const SendFailure&) = default;
};

using SendResult = std::expected<std::string, SendFailure>;

class LinkClient {
 public:
  virtual ~LinkClient() = default;
  // Sends one command and gives the server's reply. Safe to call from several tasks at once;
  // cancelling the awaiting operation abandons the request.
  virtual boost::asio::awaitable<SendResult> send(std::string command) = 0;
};

// A client that refuses every command with its text.
class UnavailableClient final : public LinkClient {
 public:
  explicit UnavailableClient(std::string text) : text_(std::move(text)) {}
  boost::asio::awaitable<SendResult> send(std::string command) override;

 private:
  std::string text_;
};

}  // namespace trovalen::minecraft
