// The Source RCON protocol on a TCP stream the caller has connected: packets, authentication and
// one command with a reply that may come in several packets. Every failure carries the French
// text the user sees and whether no server answered, the link failed, or the server refused or
// spoke wrongly.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::bridges {

using RconTimeout = std::chrono::steady_clock::duration;

enum class RconFailureKind {
  Unreachable,  // no server answered: not connected (refused, not in time), or silent past a deadline
  Transport,    // the connection closed or was lost, an I/O failure
  Protocol,     // the command cannot be encoded, the password was refused, or a malformed answer
  Setup,        // nothing was sent: the command or the password file cannot be used
};

struct RconFailure {
  std::string message;
  RconFailureKind kind = RconFailureKind::Transport;

  bool operator==(const RconFailure&) const = default;
};

struct RconPacket {
  std::int32_t request_id = 0;
  std::int32_t type = 0;
  std::string body;
};

struct RconReply {
  std::string text;
  bool complete = true;  // every part of the reply was collected
};

// The result of running one command.
struct RunOutcome {
  enum class Kind {
    Replied,
    NotDelivered,  // the server cannot have acted on the command
    Aborted,       // any other failure
  };
  Kind kind = Kind::Replied;
  RconReply reply;
  RconFailure failure;
};

inline constexpr std::size_t kRconMaxBody = 1400;

// size, id, type, body, two zero bytes; a body over 1400 bytes is refused.
[[nodiscard]] std::expected<std::string, RconFailure> encode_rcon_packet(std::int32_t request_id, std::int32_t type,
                                                                         std::string_view body);

boost::asio::awaitable<std::expected<void, RconFailure>> write_rcon_packet(boost::asio::ip::tcp::socket& stream,
                                                                           std::int32_t request_id, std::int32_t type,
                                                                           std::string_view body, RconTimeout timeout);

// One packet under one deadline; `first_byte` is a byte of its size field already read.
boost::asio::awaitable<std::expected<RconPacket, RconFailure>> read_rcon_packet(
    boost::asio::ip::tcp::socket& stream, RconTimeout timeout, std::optional<std::uint8_t> first_byte = std::nullopt);

boost::asio::awaitable<std::expected<void, RconFailure>> rcon_authenticate(boost::asio::ip::tcp::socket& stream,
                                                                           std::string_view password,
                                                                           RconTimeout timeout);

boost::asio::awaitable<RunOutcome> rcon_run_command(boost::asio::ip::tcp::socket& stream, std::string_view command,
                                                    RconTimeout timeout);

// "connexion fermée", "connexion refusée", "délai dépassé", or the system's short description.
[[nodiscard]] std::string io_failure_text(const boost::system::error_code& error);

// Whether an I/O failure means the peer closed or dropped the connection.
[[nodiscard]] bool is_connection_closed(const boost::system::error_code& error) noexcept;

// Connects to 127.0.0.1 (or the host given) and port within `timeout`, with small writes not
// delayed: the socket, or an Unreachable failure "serveur {label} injoignable (délai dépassé)" /
// "(...)" with the failure's text.
boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, RconFailure>> connect_rcon(std::string host,
                                                                                              std::uint16_t port,
                                                                                              RconTimeout timeout,
                                                                                              std::string_view label);

}  // namespace trovalen::bridges
