// A text built into the program (a trusted public key) kept as two tables computed while
// compiling, a mask and the text xor-ed with it, so that it appears whole only once it is put
// together at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trovalen {

template <std::size_t N>
struct MaskedText {
  std::array<std::uint8_t, N> mask{};
  std::array<std::uint8_t, N> masked{};

  // The text again.
  [[nodiscard]] std::string unmask() const {
    std::string text(N, '\0');
    for (std::size_t i = 0; i < N; ++i) text[i] = static_cast<char>(masked[i] ^ mask[i]);
    return text;
  }
};

// The two tables of `text`; `seed` varies the mask between texts.
template <std::size_t N>
consteval MaskedText<N> mask_text(std::string_view text, std::uint64_t seed) {
  MaskedText<N> out;
  std::uint64_t state = seed == 0 ? 0x9E3779B97F4A7C15ull : seed;
  for (std::size_t i = 0; i < N; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    out.mask[i] = static_cast<std::uint8_t>(state >> 24);
    out.masked[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ out.mask[i]);
  }
  return out;
}

}  // namespace trovalen
