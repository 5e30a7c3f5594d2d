#include "base/siphash.h"

#include <stdexcept>

namespace trovalen {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

std::uint64_t load_le(const std::uint8_t* p, std::size_t n) noexcept {
  std::uint64_t out = 0;
  for (std::size_t i = 0; i < n; ++i) out |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return out;
}

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  void compress(std::uint64_t m, int rounds) noexcept {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }
};

}  // namespace

SipKey SipKey::of_bytes(std::span<const std::uint8_t, 16> bytes) noexcept {
  return SipKey{load_le(bytes.data(), 8), load_le(bytes.data() + 8, 8)};
}

std::uint64_t siphash(const SipKey& key, std::span<const std::uint8_t> message, int compression_rounds,
                      int finalization_rounds) noexcept {
  State s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
          key.k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = message.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) s.compress(load_le(message.data() + at, 8), compression_rounds);
  const std::uint64_t last = (static_cast<std::uint64_t>(message.size() & 0xff) << 56) |
                             load_le(message.data() + whole, message.size() - whole);
  s.compress(last, compression_rounds);
  s.v2 ^= 0xff;
  for (int i = 0; i < finalization_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(const SipKey& key, std::span<const std::uint8_t> message) noexcept {
  return siphash(key, message, 1, 3);
}

void SipWords::add(std::uint64_t word) {
  if (size_ + 8 > bytes_.size()) throw std::length_error("SipWords: message too long");
  for (int i = 0; i < 8; ++i) bytes_[size_++] = static_cast<std::uint8_t>(word >> (8 * i));
}

}  // namespace trovalen
