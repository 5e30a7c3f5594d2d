#include "bridges/rcon_protocol.h"

#include "async/deadline.h"
#include "base/text.h"
#include "bridges/internal/io.h"
#include "net/name_resolver.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include <array>
#include <vector>

namespace trovalen::bridges {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

using internal::kTuple;
using internal::throw_if_cancelled;

void put_i32(std::string& out, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::int32_t get_i32(const unsigned char* p) {
  std::uint32_t v =
      std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  return static_cast<std::int32_t>(v);
}

RconFailure unreachable(std::string message) { return RconFailure{std::move(message), RconFailureKind::Unreachable}; }
RconFailure transport(std::string message) { return RconFailure{std::move(message), RconFailureKind::Transport}; }
RconFailure protocol(std::string message) { return RconFailure{std::move(message), RconFailureKind::Protocol}; }

const RconFailure& read_timeout() {
  static const RconFailure failure = unreachable("serveur RCON injoignable (lecture: délai dépassé)");
  return failure;
}

asio::awaitable<std::expected<RconPacket, RconFailure>> read_packet_unbounded(tcp::socket& stream,
                                                                              std::optional<std::uint8_t> first) {
  std::array<unsigned char, 4> size_bytes{};
  std::size_t have = 0;
  if (first) size_bytes[have++] = *first;
  auto [ec, n] = co_await asio::async_read(stream, asio::buffer(size_bytes.data() + have, 4 - have), kTuple);
  throw_if_cancelled(ec);
  if (ec) {
    if (ec == asio::error::eof) co_return std::unexpected(transport("connexion RCON perdue (connexion fermée)"));
    co_return std::unexpected(transport(fmt::format("connexion RCON perdue ({})", io_failure_text(ec))));
  }
  std::int32_t size = get_i32(size_bytes.data());
  if (size < 10 || size > 65536)
    co_return std::unexpected(protocol(fmt::format("paquet RCON invalide (longueur {})", size)));
  std::vector<unsigned char> buffer(static_cast<std::size_t>(size), 0);
  auto [ec2, n2] = co_await asio::async_read(stream, asio::buffer(buffer), kTuple);
  throw_if_cancelled(ec2);
  if (ec2) {
    std::string why = ec2 == asio::error::eof ? std::string("connexion fermée") : io_failure_text(ec2);
    co_return std::unexpected(transport(fmt::format("paquet RCON incomplet ({})", why)));
  }
  RconPacket packet;
  packet.request_id = get_i32(buffer.data());
  packet.type = get_i32(buffer.data() + 4);
  packet.body.assign(reinterpret_cast<const char*>(buffer.data()) + 8, buffer.size() - 10);
  co_return packet;
}

asio::awaitable<boost::system::error_code> write_all(tcp::socket& stream, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto [ec, n] = co_await stream.async_write_some(asio::buffer(bytes.data() + done, bytes.size() - done), kTuple);
    throw_if_cancelled(ec);
    if (ec) co_return ec;
    if (n == 0) co_return boost::system::errc::make_error_code(boost::system::errc::io_error);
    done += n;
  }
  co_return boost::system::error_code();
}

asio::awaitable<std::pair<boost::system::error_code, std::size_t>> read_one_byte(tcp::socket& stream,
                                                                                 std::uint8_t& byte) {
  auto [ec, n] = co_await asio::async_read(stream, asio::buffer(&byte, 1), kTuple);
  throw_if_cancelled(ec);
  co_return std::pair<boost::system::error_code, std::size_t>(ec, n);
}

}  // namespace

bool is_connection_closed(const boost::system::error_code& ec) noexcept {
  return ec == asio::error::connection_reset || ec == asio::error::connection_aborted ||
         ec == asio::error::broken_pipe || ec == asio::error::eof;
}

std::string io_failure_text(const boost::system::error_code& ec) {
  if (is_connection_closed(ec)) return "connexion fermée";
  if (ec == asio::error::connection_refused) return "connexion refusée";
  if (ec == asio::error::timed_out) return "délai dépassé";
  if (ec == asio::error::host_unreachable) return "host unreachable";
  if (ec == asio::error::network_unreachable) return "network unreachable";
  if (ec == boost::system::errc::address_not_available) return "address not available";
  if (ec == boost::system::errc::invalid_argument || ec == asio::error::host_not_found ||
      ec == asio::error::host_not_found_try_again) {
    return "invalid input parameter";
  }
  if (ec == boost::system::errc::io_error) return "write zero";
  return "uncategorized error";
}

std::expected<std::string, RconFailure> encode_rcon_packet(std::int32_t request_id, std::int32_t type,
                                                           std::string_view body) {
  if (body.size() > kRconMaxBody) return std::unexpected(protocol("commande RCON trop longue"));
  std::string out;
  out.reserve(body.size() + 14);
  put_i32(out, static_cast<std::int32_t>(body.size() + 10));
  put_i32(out, request_id);
  put_i32(out, type);
  out.append(body);
  out.append(2, '\0');
  return out;
}

asio::awaitable<std::expected<void, RconFailure>> write_rcon_packet(tcp::socket& stream, std::int32_t request_id,
                                                                    std::int32_t type, std::string_view body,
                                                                    RconTimeout timeout) {
  auto bytes = encode_rcon_packet(request_id, type, body);
  if (!bytes) co_return std::unexpected(bytes.error());
  auto written = co_await async::with_deadline(write_all(stream, *bytes), timeout);
  if (!written) co_return std::unexpected(unreachable("serveur RCON injoignable (écriture: délai dépassé)"));
  if (*written)
    co_return std::unexpected(transport(fmt::format("connexion RCON perdue ({})", io_failure_text(*written))));
  co_return std::expected<void, RconFailure>();
}

asio::awaitable<std::expected<RconPacket, RconFailure>> read_rcon_packet(tcp::socket& stream, RconTimeout timeout,
                                                                         std::optional<std::uint8_t> first_byte) {
  auto packet = co_await async::with_deadline(read_packet_unbounded(stream, first_byte), timeout);
  if (!packet) co_return std::unexpected(read_timeout());
  co_return std::move(*packet);
}

asio::awaitable<std::expected<void, RconFailure>> rcon_authenticate(tcp::socket& stream, std::string_view password,
                                                                    RconTimeout timeout) {
  auto sent = co_await write_rcon_packet(stream, 1, 3, password, timeout);
  if (!sent) co_return std::unexpected(sent.error());
  for (int i = 0; i < 4; ++i) {
    auto packet = co_await read_rcon_packet(stream, timeout);
    if (!packet) co_return std::unexpected(packet.error());
    if (packet->type != 2) continue;
    if (packet->request_id == 1) co_return std::expected<void, RconFailure>();
    if (packet->request_id == -1) co_return std::unexpected(protocol("mot de passe RCON refusé"));
    co_return std::unexpected(protocol("réponse d'authentification RCON invalide"));
  }
  co_return std::unexpected(protocol("réponse d'authentification RCON manquante"));
}

asio::awaitable<RunOutcome> rcon_run_command(tcp::socket& stream, std::string_view command, RconTimeout timeout) {
  auto aborted = [](RconFailure failure) { return RunOutcome{RunOutcome::Kind::Aborted, {}, std::move(failure)}; };
  auto sent = co_await write_rcon_packet(stream, 2, 2, command, timeout);
  if (!sent) co_return RunOutcome{RunOutcome::Kind::NotDelivered, {}, sent.error()};

  // The first byte alone: a connection found closed before any answer means the server did not
  // act on the command, while a silent server may have.
  std::uint8_t byte = 0;
  auto first = co_await async::with_deadline(read_one_byte(stream, byte), timeout);
  if (!first) co_return aborted(read_timeout());
  if (first->first) {
    const boost::system::error_code& ec = first->first;
    RconFailure failure = transport(fmt::format("connexion RCON perdue ({})", io_failure_text(ec)));
    if (is_connection_closed(ec)) co_return RunOutcome{RunOutcome::Kind::NotDelivered, {}, std::move(failure)};
    co_return aborted(std::move(failure));
  }
  std::optional<RconPacket> reply_part;
  for (int i = 0; i < 4 && !reply_part; ++i) {
    auto packet = co_await read_rcon_packet(stream, timeout, i == 0 ? std::optional<std::uint8_t>(byte) : std::nullopt);
    if (!packet) co_return aborted(packet.error());
    if (packet->request_id == 2) {
      reply_part = std::move(*packet);
    } else if (packet->request_id == -1) {
      co_return aborted(protocol("mot de passe RCON refusé"));
    }
  }
  if (!reply_part) co_return aborted(protocol("réponse RCON manquante"));

  RconReply reply{std::move(reply_part->body), true};
  if (reply.text.size() >= 4000) {
    auto marker = co_await write_rcon_packet(stream, 3, 0, {}, timeout);
    if (!marker) co_return aborted(marker.error());
    reply.complete = false;
    for (int i = 0; i < 64; ++i) {
      auto packet = co_await read_rcon_packet(stream, timeout);
      if (!packet) {
        // The end of the reply's tail may be lost or late: the parts read so far stand.
        if (packet.error().kind != RconFailureKind::Protocol) break;
        co_return aborted(packet.error());
      }
      if (packet->request_id == 2) {
        if (reply.text.size() + packet->body.size() <= 65536) reply.text += packet->body;
      } else if (packet->request_id == 3) {
        reply.complete = true;
        break;
      }
    }
  }
  reply.text = utf8_lossy(reply.text);
  co_return RunOutcome{RunOutcome::Kind::Replied, std::move(reply), {}};
}

asio::awaitable<std::expected<tcp::socket, RconFailure>> connect_rcon(std::string host, std::uint16_t port,
                                                                      RconTimeout timeout, std::string_view label) {
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  auto attempt = [&]() -> asio::awaitable<boost::system::error_code> {
    net::NameResolver resolver(executor);
    auto [rec, endpoints] = co_await resolver.async_resolve(host, std::to_string(port), kTuple);
    throw_if_cancelled(rec);
    if (rec) co_return rec;
    if (endpoints.empty()) co_return boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    auto [cec, endpoint] = co_await asio::async_connect(socket, endpoints, kTuple);
    throw_if_cancelled(cec);
    co_return cec;
  };
  auto op = attempt();
  auto connected = co_await async::with_deadline(std::move(op), timeout);
  if (!connected) co_return std::unexpected(unreachable(fmt::format("serveur {} injoignable (délai dépassé)", label)));
  if (*connected) {
    co_return std::unexpected(
        unreachable(fmt::format("serveur {} injoignable ({})", label, io_failure_text(*connected))));
  }
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  co_return std::move(socket);
}

}  // namespace trovalen::bridges
