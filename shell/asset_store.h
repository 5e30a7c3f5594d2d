// The interface files compiled into the program: one read-only table of Brotli-compressed
// entries keyed by their path in the interface folder ("/index.html", "/runtime/shell.js"),
// sorted so that a lookup is a binary search. Pages carry the content-security policy in a
// <meta> tag added when the table is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::shell {

// One entry of the table, as the build step writes it.
struct AssetRecord {
  std::string_view key;
  std::string_view content_type;
  std::uint64_t offset = 0;    // where its compressed bytes start in the blob
  std::uint64_t size = 0;      // compressed size
  std::uint64_t raw_size = 0;  // size once decompressed
};

// An entry found by key: its type and size, and the compressed bytes.
struct AssetRef {
  std::string_view key;
  std::string_view content_type;
  std::size_t raw_size = 0;
  std::span<const unsigned char> compressed;
};

// Nothing when no entry has exactly that key (case-sensitive, with its leading "/").
[[nodiscard]] std::optional<AssetRef> find_asset(std::string_view key);

// Decompresses an entry into `out`, which holds exactly `raw_size` bytes; false when the stored
// bytes are damaged.
[[nodiscard]] bool decompress_asset(const AssetRef& asset, std::span<char> out);

// The entry's decompressed bytes (one allocation); nothing when absent or damaged.
[[nodiscard]] std::optional<std::string> read_asset(std::string_view key);

// Every key, in table order.
[[nodiscard]] std::vector<std::string_view> asset_keys();

// The digests of the table's script files in the policy's source form ("'sha256-...'").
[[nodiscard]] std::span<const std::string_view> asset_script_hashes();

namespace generated {
// Provided by the file the build step writes.
std::span<const AssetRecord> asset_records();
const unsigned char* asset_blob();
std::span<const std::string_view> script_hashes();
}  // namespace generated

}  // namespace trovalen::shell
