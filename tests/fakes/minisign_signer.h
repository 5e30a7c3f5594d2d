// A throw-away minisign signing key for tests: makes public-key texts and signature files in the
// forms the application reads, with OpenSSL's Ed25519 (no minisign program needed).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::testing {

enum class MinisignKind { kLegacy, kPrehashed };

class MinisignSigner {
 public:
  // A fresh Ed25519 key with a random 8-byte key id.
  MinisignSigner();
  // The same key for the same seed, in every run (a key that stays, as the maker's do).
  explicit MinisignSigner(std::string_view seed);
  ~MinisignSigner();
  MinisignSigner(const MinisignSigner&) = delete;
  MinisignSigner& operator=(const MinisignSigner&) = delete;

  // The key line alone: Base64 of "Ed", the key id and the public key.
  [[nodiscard]] std::string public_key_line() const;
  // The public-key file: an untrusted comment line and the key line, each ending in "\n".
  [[nodiscard]] std::string public_key_file() const;
  // The Base64 of the public-key file (152 characters).
  [[nodiscard]] std::string public_key_text() const;

  // A signature file for `data`: untrusted comment, signature line, "trusted comment: " line and
  // global signature line, each ending in "\n".
  [[nodiscard]] std::string sign(std::string_view data, std::string_view trusted_comment,
                                 MinisignKind kind = MinisignKind::kPrehashed) const;
  // The same with the trusted comment "timestamp:1700000000\tfile:<file_name>".
  [[nodiscard]] std::string sign_file(std::string_view data, std::string_view file_name,
                                      MinisignKind kind = MinisignKind::kPrehashed) const;

  [[nodiscard]] const std::array<std::uint8_t, 8>& key_id() const { return key_id_; }
  // Signs as this key but writes `key_id` into the key line and signatures.
  void set_key_id_for_testing(const std::array<std::uint8_t, 8>& key_id) { key_id_ = key_id; }

  struct Key;

 private:
  std::unique_ptr<Key> key_;
  std::array<std::uint8_t, 8> key_id_{};
};

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

}  // namespace trovalen::testing
