// The check of a downloaded package before it is trusted: a detached minisign signature of the
// prehashed kind (legacy signatures are refused) by one of the accepted keys, bound to the
// package's file name by a "file:" field of its trusted comment, and, for a package file, its exact
// size and SHA-256, all read in one pass. Failures are kinds with their details; the feature that
// shows one words it.
#pragma once

#include "packages/digests.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trovalen::packages {

enum class CheckFailureKind {
  no_key,             // the list of accepted keys is empty
  bad_key,            // a key text is not Base64 of a minisign public-key file
  bad_signature,      // the signature text is not Base64 of a minisign signature file
  other_key,          // signed with another key, or a legacy signature
  unreadable,         // the file cannot be opened or read (`detail`: the system's text)
  wrong_size,         // the file does not hold the expected size (`count` bytes read)
  wrong_digest,       // its SHA-256 differs from the expected one
  invalid_signature,  // the signature or the global signature over the trusted comment fails
  wrong_file,         // no "file:" field of the trusted comment names the expected file
};

struct CheckFailure {
  CheckFailureKind kind = CheckFailureKind::invalid_signature;
  std::string detail;
  std::uint64_t count = 0;  // wrong_size: the bytes the file holds
};

// What the package must be besides signed.
struct PackageExpectation {
  std::string file_name;               // named by the trusted comment, byte for byte
  std::optional<std::uint64_t> size;   // exact size, checked before the signature
  std::optional<Sha256Digest> sha256;  // exact digest, checked before the signature
};

// The read size of the one pass over a package file.
inline constexpr std::size_t kCheckReadBytes = 1'048'576;

// Checks `file` against each key in turn until one accepts it. When every key refuses, the
// failure is the first one that is not `other_key` (a package that matched a key but failed a
// later check reports that check), else the first.
[[nodiscard]] std::expected<void, CheckFailure> check_package_file(std::span<const std::string> key_texts,
                                                                   std::string_view signature_text,
                                                                   const std::filesystem::path& file,
                                                                   const PackageExpectation& expected);

// Checks `data` held whole against one key; every refusal of the signature itself (another key
// and the legacy kind included) is `invalid_signature`.
[[nodiscard]] std::expected<void, CheckFailure> check_signed_bytes(std::string_view key_text,
                                                                   std::string_view signature_text,
                                                                   std::string_view data, std::string_view file_name);

}  // namespace trovalen::packages
