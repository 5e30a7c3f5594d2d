// SipHash, the keyed 64-bit hash of short messages, in its variants by the number of compression
// and finalisation rounds. Digests made with it are stored (the dashboard's index of sent lives),
// so the output is the reference algorithm's, bit for bit, on every platform.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace trovalen {

// The 128-bit key: k0 is its first 8 bytes read little-endian, k1 the next 8.
struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  // The key of 16 bytes, as the reference takes it.
  [[nodiscard]] static SipKey of_bytes(std::span<const std::uint8_t, 16> bytes) noexcept;
};

// SipHash-c-d of `message` under `key`: `compression_rounds` rounds per 8-byte word,
// `finalization_rounds` at the end.
[[nodiscard]] std::uint64_t siphash(const SipKey& key, std::span<const std::uint8_t> message, int compression_rounds,
                                    int finalization_rounds) noexcept;

// SipHash-1-3.
[[nodiscard]] std::uint64_t siphash13(const SipKey& key, std::span<const std::uint8_t> message) noexcept;

// Builds a message of 64-bit words, each written as 8 bytes little-endian (a signed value in
// two's complement), for the digests made of numbers.
class SipWords {
 public:
  void add(std::uint64_t word);
  void add_signed(std::int64_t word) { add(static_cast<std::uint64_t>(word)); }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

 private:
  std::array<std::uint8_t, 256> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace trovalen
