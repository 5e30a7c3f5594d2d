// Verification of detached minisign signatures with Ed25519 (OpenSSL): public keys, signature
// files, whole-buffer and streamed checks, and the "file:" fields of the trusted comment that
// bind a signature to one file name. Shared by every download that must come from the maker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::minisign {

// The two kinds of signature: "Ed" signs the data itself, "ED" signs its BLAKE2b-512 digest.
enum class Algorithm { kLegacy, kPrehashed };

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  Algorithm algorithm = Algorithm::kPrehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

enum class ErrorCode {
  kBadKey,            // the key text cannot be read
  kBadSignature,      // the signature text cannot be read (unknown algorithm included)
  kKeyMismatch,       // signed with another key
  kLegacyRefused,     // a legacy "Ed" signature where only prehashed ones are accepted
  kInvalidSignature,  // the data does not match the signature
  kInvalidGlobal,     // the trusted comment does not match its signature (edited afterwards)
  kWrongFile,         // the trusted comment names no file, or another file
  kReadError,         // the file to verify cannot be opened or read
};

// A refusal: its kind and one French sentence for the user or the log.
struct Error {
  ErrorCode code = ErrorCode::kBadSignature;
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

enum class LegacyPolicy { kRefuse, kAllow };

// Reads a public key from the text of a minisign public-key file (an untrusted comment line, not
// examined, then the key line) or from the key line alone: Base64 of "Ed", the key id and the
// 32-byte Ed25519 key. White space around the text is ignored.
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view text);

// Reads a public key from the Base64 encoding (standard alphabet, canonical padding) of the
// UTF-8 text of a public-key file, the form keys are handed around in (152 characters).
[[nodiscard]] Result<PublicKey> decode_public_key_text(std::string_view base64_text);

// Reads the text of a minisign signature file: an untrusted comment line (not examined), the
// signature line (Base64 of the algorithm, the key id and the 64-byte signature), the line
// "trusted comment: ..." and the global signature line. White space around the text is ignored.
[[nodiscard]] Result<Signature> parse_signature(std::string_view text);

// Reads a signature from the Base64 encoding of the UTF-8 text of a signature file.
[[nodiscard]] Result<Signature> decode_signature_text(std::string_view base64_text);

// Checks that the signature may be used with the key: same key id, and prehashed unless
// `legacy` allows the legacy kind.
[[nodiscard]] Result<void> check_usable(const PublicKey& key, const Signature& signature, LegacyPolicy legacy);

// Verifies `data` as a whole: key id, kind, the signature, then the global signature over the
// signature and the trusted comment.
[[nodiscard]] Result<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data,
                                  LegacyPolicy legacy);
[[nodiscard]] Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data,
                                  LegacyPolicy legacy);

// Verifies data fed piece by piece (prehashed signatures only): create refuses another key id or
// a legacy signature before any data is read; finish checks the signature over the BLAKE2b-512
// digest, then the global signature.
class StreamVerifier {
 public:
  [[nodiscard]] static Result<StreamVerifier> create(const PublicKey& key, const Signature& signature);

  StreamVerifier(StreamVerifier&&) noexcept;
  StreamVerifier& operator=(StreamVerifier&&) noexcept;
  ~StreamVerifier();

  void update(std::span<const std::uint8_t> data);
  [[nodiscard]] Result<void> finish();

  struct State;

 private:
  explicit StreamVerifier(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Streams a whole file through a StreamVerifier in reads of kFileReadBytes.
inline constexpr std::size_t kFileReadBytes = 1'048'576;
[[nodiscard]] Result<void> verify_file(const PublicKey& key, const Signature& signature,
                                       const std::filesystem::path& path);

// The fields of a trusted comment (cut at each TAB) that begin with "file:", without that prefix,
// in order.
[[nodiscard]] std::vector<std::string_view> signed_file_names(std::string_view trusted_comment);

// Succeeds when one "file:" field of the trusted comment equals `file_name` byte for byte.
[[nodiscard]] Result<void> check_signed_file(const Signature& signature, std::string_view file_name);

}  // namespace trovalen::minisign
