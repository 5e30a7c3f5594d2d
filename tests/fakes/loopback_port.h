// A port of 127.0.0.1 that was free a moment ago, for a server a test starts (or has the program
// start) where other tests may listen at the same time.
#pragma once

#include "overlay/deployment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>

namespace trovalen::testing {

// The ports the program takes or reaches on this computer when nothing else is said: its overlay
// server's, and those of the programs it talks to here (TIK360's widget channel and its debugging
// port, a Minecraft server's RCON and ServerTap). A test's server there would meet a program of the
// machine's own (a streamer-developer's running copy of this one), or the program under test,
// started without a port of its own, would answer in its place.
inline constexpr std::array<std::uint16_t, 5> kProgramDefaultPorts = {overlay::kDefaultOverlayPort, 8082, 9333, 25575,
                                                                      4567};

namespace loopback_port_internal {

inline bool is_program_default(std::uint16_t port) {
  return std::find(kProgramDefaultPorts.begin(), kProgramDefaultPorts.end(), port) != kProgramDefaultPorts.end();
}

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

// The first of `draw`'s ports (64 tries) that is no default of the program and that `free` finds
// free, else one the system picks that is no default either; 0 when none could be had.
inline std::uint16_t pick_port(const std::function<std::uint16_t()>& draw,
                               const std::function<bool(std::uint16_t&)>& free) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::uint16_t port = draw();
    if (port != 0 && !is_program_default(port) && free(port)) return port;
  }
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::uint16_t any = 0;
    if (!free(any)) return 0;
    if (!is_program_default(any)) return any;
  }
  return 0;
}

}  // namespace loopback_port_internal

// Taken below the system's range of ephemeral ports: a port of that range that a probe let go can
// be given to any connection the machine opens before the server binds it (the server then cannot
// listen for as long as that connection lasts). The interface's page tests pick theirs from the
// upper part of the space below the range, these from the lower part, so that the two seldom meet.
// Never one of the program's default ports (kProgramDefaultPorts).
inline std::uint16_t unused_loopback_port() {
  using namespace loopback_port_internal;
  const unsigned low = ephemeral_range_start();
  const unsigned top = low < 20000 ? low : 20000;
  const unsigned first = top > 9024 ? top - 8000 : 1024;
  thread_local std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<unsigned> in_range(first, first < top ? top - 1 : first);
  const auto draw = [&]() -> std::uint16_t { return first < top ? static_cast<std::uint16_t>(in_range(pick)) : 0; };
  return pick_port(draw, can_bind);
}

}  // namespace trovalen::testing
