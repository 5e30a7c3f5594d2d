#include "fakes/fake_rcon_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace trovalen::testing {

struct FakeRconServer::State {
  int listener = -1;
  std::uint16_t port = 0;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::string password;
  FakeRconHandler handler;
  std::vector<std::string> commands;
  std::vector<int> open;
  std::size_t connections = 0;
  std::size_t authentications = 0;
  bool stopping = false;
  std::thread acceptor;
  std::vector<std::thread> sessions;
};

namespace {

void put_i32(std::string& out, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::int32_t get_i32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

std::string packet(std::int32_t id, std::int32_t type, const std::string& body) {
  std::string out;
  put_i32(out, static_cast<std::int32_t>(body.size() + 10));
  put_i32(out, id);
  put_i32(out, type);
  out += body;
  out.append(2, '\0');
  return out;
}

bool read_exact(int fd, unsigned char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::recv(fd, data + done, n - done, 0);
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

void serve(const std::shared_ptr<FakeRconServer::State>& state, int fd) {
  bool echo = true;
  while (true) {
    std::array<unsigned char, 4> size_bytes{};
    if (!read_exact(fd, size_bytes.data(), 4)) break;
    std::int32_t size = get_i32(size_bytes.data());
    if (size < 10 || size > 65536) break;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    if (!read_exact(fd, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size())) break;
    std::int32_t id = get_i32(reinterpret_cast<const unsigned char*>(buffer.data()));
    std::int32_t type = get_i32(reinterpret_cast<const unsigned char*>(buffer.data()) + 4);
    std::string body = buffer.substr(8, buffer.size() - 10);
    if (type == 3) {
      std::string password;
      {
        std::lock_guard lock(state->mutex);
        password = state->password;
      }
      bool ok = body == password;
      // As the real servers do: an empty response value, then the authentication answer.
      if (!write_all(fd, packet(id, 0, "") + packet(ok ? id : -1, 2, ""))) break;
      if (ok) {
        std::lock_guard lock(state->mutex);
        ++state->authentications;
      }
      continue;
    }
    if (type == 0) {  // the client's end marker
      if (echo && !write_all(fd, packet(id, 0, ""))) break;
      continue;
    }
    FakeRconAnswer answer;
    {
      std::unique_lock lock(state->mutex);
      state->commands.push_back(body);
      state->changed.notify_all();
      FakeRconHandler handler = state->handler;
      lock.unlock();
      if (handler) answer = handler(body);
    }
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    if (answer.close) break;
    if (answer.silent) continue;
    echo = answer.echo_end_marker;
    if (!answer.raw.empty()) {
      if (!write_all(fd, answer.raw)) break;
      continue;
    }
    std::string out;
    for (const auto& part : answer.parts) out += packet(id, 0, part);
    if (!write_all(fd, out)) break;
  }
  ::shutdown(fd, SHUT_RDWR);
}

}  // namespace

FakeRconServer::FakeRconServer(std::string password) : state_(std::make_shared<State>()) {
  state_->password = std::move(password);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  state_->listener = fd;
  state_->port = ntohs(addr.sin_port);
  state_->acceptor = std::thread([state = state_] {
    while (true) {
      int client = ::accept(state->listener, nullptr, nullptr);
      std::lock_guard lock(state->mutex);
      if (client < 0 || state->stopping) {
        if (client >= 0) ::close(client);
        return;
      }
      ++state->connections;
      state->open.push_back(client);
      state->sessions.emplace_back([state, client] { serve(state, client); });
    }
  });
}

FakeRconServer::~FakeRconServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    for (int fd : state_->open) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(state_->listener, SHUT_RDWR);
  state_->acceptor.join();
  for (auto& t : state_->sessions) t.join();
  for (int fd : state_->open) ::close(fd);
  ::close(state_->listener);
}

std::uint16_t FakeRconServer::port() const { return state_->port; }

void FakeRconServer::set_handler(FakeRconHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

void FakeRconServer::set_password(std::string password) {
  std::lock_guard lock(state_->mutex);
  state_->password = std::move(password);
}

void FakeRconServer::drop_connections() {
  std::lock_guard lock(state_->mutex);
  for (int fd : state_->open) ::shutdown(fd, SHUT_RDWR);
}

std::vector<std::string> FakeRconServer::commands() const {
  std::lock_guard lock(state_->mutex);
  return state_->commands;
}

std::size_t FakeRconServer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

std::size_t FakeRconServer::authentications() const {
  std::lock_guard lock(state_->mutex);
  return state_->authentications;
}

bool FakeRconServer::wait_for_commands(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->commands.size() >= n; });
}

}  // namespace trovalen::testing
