// SHA-256 digests and their text form: exactly 64 lower-case hexadecimal digits, two per byte,
// high digit first, in digest order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trovalen::packages {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A SHA-256 computed over data given piece by piece.
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest of everything given; the object is spent afterwards.
  [[nodiscard]] Sha256Digest finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

[[nodiscard]] Sha256Digest sha256(std::string_view bytes);

// The digest text of the SHA-256 of `bytes`: always 64 lower-case characters.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// The 32 bytes of a digest text; nothing for any other text (upper-case digits included).
[[nodiscard]] std::optional<Sha256Digest> sha256_from_hex(std::string_view text);

}  // namespace trovalen::packages
