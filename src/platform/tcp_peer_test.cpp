#include "platform/tcp_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace trovalen::platform {
namespace {

// A connected pair of loopback sockets.
struct Pair {
  int sender = -1;
  int receiver = -1;
  Pair() {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    sender = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
    receiver = ::accept(listener, nullptr, nullptr);
    ::close(listener);
  }
  ~Pair() {
    ::close(sender);
    ::close(receiver);
  }
};

TEST(TcpPeer, TellsWhatTheLocalPeerHasNotReadYet) {
  Pair pair;
  ASSERT_GE(pair.receiver, 0);
  auto idle = tcp_peer_reading(pair.sender);
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->waiting, 0u);
  ASSERT_TRUE(idle->read) << "socket diagnostics answer for a local peer";
  EXPECT_EQ(*idle->read, 0u);

  std::string data(1000, 'x');
  ASSERT_EQ(::send(pair.sender, data.data(), data.size(), 0), 1000);
  auto sent = tcp_peer_reading(pair.sender);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->waiting, 1000u);
  EXPECT_EQ(sent->read, 0u);

  char piece[400];
  ASSERT_EQ(::recv(pair.receiver, piece, sizeof piece, MSG_WAITALL), 400);
  auto part = tcp_peer_reading(pair.sender);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->waiting, 600u);
  EXPECT_EQ(part->read, 400u);
  EXPECT_FALSE(tcp_peer_reading(-1));
}

}  // namespace
}  // namespace trovalen::platform
