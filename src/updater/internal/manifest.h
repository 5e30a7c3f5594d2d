// The update manifest: the signed JSON document that names the latest release, its release notes
// and, per platform, the package to download (address, exact size, SHA-256 and signature).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::updater {

// A release version: three decimal numbers, "1.0.94".
struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const Version&) const = default;
};

// Reads "MAJOR.MINOR.PATCH" with an optional leading "v" or "V"; each number has 1 to 9 digits.
[[nodiscard]] std::optional<Version> parse_version(std::string_view text);

// The largest package a manifest may announce.
inline constexpr std::uint64_t kMaxPackageBytes = 2'147'483'648;  // 2 GiB

// One platform's package.
struct PackageEntry {
  std::string url;        // https address of the package
  std::string file_name;  // the last segment of its path; the signature must name it
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> sha256{};
  std::string signature;  // Base64 of the minisign signature file of the package
};

struct UpdateManifest {
  std::string version;  // as written
  Version parsed_version;
  std::string notes;                    // empty when absent
  std::optional<PackageEntry> package;  // the entry of the platform asked for, if the release has one
};

// Parses a manifest:
//   {"version": "1.0.95", "notes": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "size": 123, "sha256": "<64 hex>",
//                                   "signature": "<Base64>"}}}
// `notes` and `platforms` may be absent; other keys are ignored; duplicate keys are refused.
// The error is a French sentence.
[[nodiscard]] std::expected<UpdateManifest, std::string> parse_manifest(std::string_view text,
                                                                        std::string_view platform);

// The last segment of an address's path when it is a plain file name (letters, digits, ".", "_",
// "-", "+"; not starting with "."; at most 200 bytes); nothing otherwise.
[[nodiscard]] std::optional<std::string> package_file_name(std::string_view url);

}  // namespace trovalen::updater
