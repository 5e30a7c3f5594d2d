#include "platform/tcp_peer.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace trovalen::platform {
namespace {

bool is_loopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
  }
  return false;
}

// Fills the diagnostics id's ports and addresses from a socket address; the port in network order.
void fill_end(const sockaddr_storage& address, __be16& port, __be32 (&ip)[4]) {
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    port = v4.sin_port;
    std::memcpy(&ip[0], &v4.sin_addr, sizeof v4.sin_addr);
  } else {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    port = v6.sin6_port;
    std::memcpy(&ip[0], &v6.sin6_addr, sizeof v6.sin6_addr);
  }
}

struct PeerQueue {
  std::uint64_t unread = 0;
  std::optional<std::uint64_t> received;  // every byte the peer's socket received
};

// The peer socket's receive queue, looked up by its address through the kernel's socket
// diagnostics (what `ss` shows as Recv-Q).
std::optional<PeerQueue> peer_queue(const sockaddr_storage& local, const sockaddr_storage& peer) {
  int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diag < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = static_cast<std::uint8_t>(peer.ss_family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_ext = 1U << (INET_DIAG_INFO - 1);
  message.request.idiag_states = ~0U;
  // Seen from the peer: its end is the source, ours the destination.
  fill_end(peer, message.request.id.idiag_sport, message.request.id.idiag_src);
  fill_end(local, message.request.id.idiag_dport, message.request.id.idiag_dst);
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<PeerQueue> out;
  alignas(nlmsghdr) std::array<char, 4096> answer{};
  if (::sendto(diag, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof message)) {
    // The kernel answers before sendto returns.
    ssize_t got = ::recv(diag, answer.data(), answer.size(), MSG_DONTWAIT);
    auto* header = reinterpret_cast<nlmsghdr*>(answer.data());
    if (got > 0 && NLMSG_OK(header, static_cast<unsigned>(got)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
      PeerQueue queue;
      queue.unread = found->idiag_rqueue;
      int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
      auto* attribute =
          reinterpret_cast<rtattr*>(reinterpret_cast<char*>(NLMSG_DATA(header)) + NLMSG_ALIGN(sizeof(inet_diag_msg)));
      for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type != INET_DIAG_INFO) continue;
        // Older kernels send a shorter record: the field is read only when it is there.
        constexpr std::size_t kEnd = offsetof(tcp_info, tcpi_bytes_received) + sizeof(std::uint64_t);
        if (RTA_PAYLOAD(attribute) < kEnd) break;
        tcp_info info{};
        std::memcpy(&info, RTA_DATA(attribute), kEnd);
        queue.received = info.tcpi_bytes_received;
      }
      out = queue;
    }
  }
  ::close(diag);
  return out;
}

}  // namespace

std::optional<PeerReading> tcp_peer_reading(int socket) {
  int queued = 0;
  if (::ioctl(socket, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  PeerReading reading;
  reading.waiting = static_cast<std::uint64_t>(queued);
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t local_size = sizeof local;
  socklen_t peer_size = sizeof peer;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
      ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 || !is_loopback(peer)) {
    return reading;
  }
  if (auto queue = peer_queue(local, peer)) {
    reading.waiting += queue->unread;
    if (queue->received && *queue->received >= queue->unread) reading.read = *queue->received - queue->unread;
  }
  return reading;
}

std::size_t tcp_send_now(int socket, std::string_view bytes) {
  for (;;) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    if (errno != EINTR) return 0;
  }
}

}  // namespace trovalen::platform
