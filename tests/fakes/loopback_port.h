// A port of 127.0.0.1 that was free a moment ago, for a server a test starts (or has the program
// start) where other tests may listen at the same time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace trovalen::testing {

namespace loopback_port_internal {

// Whether a listener can take 127.0.0.1:port now (0: the system picks one; the port taken is
// written back).
inline bool can_bind(std::uint16_t& port) {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t size = sizeof address;
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  ::close(probe);
  if (bound) port = ntohs(address.sin_port);
  return bound;
}

// The first port of the system's range of ephemeral ports (the source ports of connections).
inline unsigned ephemeral_range_start() {
  unsigned low = 32768;
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned read = 0;
  if (range >> read && read > 1024) low = read;
  return low;
}

}  // namespace loopback_port_internal

// Taken below the system's range of ephemeral ports: a port of that range that a probe let go can
// be given to any connection the machine opens before the server binds it (the server then cannot
// listen for as long as that connection lasts). The interface's page tests pick theirs from the
// upper part of the space below the range, these from the lower part, so that the two seldom meet.
inline std::uint16_t unused_loopback_port() {
  using namespace loopback_port_internal;
  const unsigned low = ephemeral_range_start();
  const unsigned top = low < 20000 ? low : 20000;
  const unsigned first = top > 9024 ? top - 8000 : 1024;
  thread_local std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<unsigned> in_range(first, top - 1);
  for (int attempt = 0; attempt < 64 && first < top; ++attempt) {
    auto port = static_cast<std::uint16_t>(in_range(pick));
    if (can_bind(port)) return port;
  }
  std::uint16_t any = 0;
  return can_bind(any) ? any : 0;
}

}  // namespace trovalen::testing
