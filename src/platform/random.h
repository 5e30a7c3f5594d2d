// Cryptographic randomness from the operating system's generator (on Linux, getrandom).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace trovalen::platform {

// Why the system's generator gave no bytes.
struct RandomError {
  std::string detail;  // the system's text
};

// Fills the whole of `out` with random bytes, or fails.
[[nodiscard]] std::expected<void, RandomError> fill_random_bytes(std::span<std::byte> out);

// A uniformly random 64-bit number.
[[nodiscard]] std::expected<std::uint64_t, RandomError> random_u64();

}  // namespace trovalen::platform
