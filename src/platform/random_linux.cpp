#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace trovalen::platform {

std::expected<void, RandomError> fill_random_bytes(std::span<std::byte> out) {
  // A large request may be filled in parts, and a signal may interrupt the wait for a generator
  // not yet seeded at boot.
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(RandomError{std::strerror(errno)});
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

std::expected<std::uint64_t, RandomError> random_u64() {
  std::uint64_t value = 0;
  if (auto filled = fill_random_bytes(std::as_writable_bytes(std::span(&value, 1))); !filled) {
    return std::unexpected(std::move(filled.error()));
  }
  return value;
}

}  // namespace trovalen::platform
