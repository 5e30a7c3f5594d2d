// How far the program at the other end of a TCP connection is with reading what this side sent.
// A peer that is alive but no longer reads keeps its connection open for good while a small
// trickle of data fits in its buffers; only the queues of both sockets show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trovalen::platform {

struct PeerReading {
  // Sent and not yet read by the peer's program: this side's send queue, plus the peer's receive
  // queue when the peer is a socket of this machine.
  std::uint64_t waiting = 0;
  // What the peer's program has read from the connection in all, when the peer is a socket of
  // this machine; nothing otherwise.
  std::optional<std::uint64_t> read;
};

// The reading of the connected TCP socket `socket`; nothing when the system cannot tell.
[[nodiscard]] std::optional<PeerReading> tcp_peer_reading(int socket);

// Hands `bytes` to the connected socket `socket` without waiting (room in its send buffer, or
// nothing) and without a signal when the peer is gone: how many bytes it took, 0 on any error.
[[nodiscard]] std::size_t tcp_send_now(int socket, std::string_view bytes);

}  // namespace trovalen::platform
