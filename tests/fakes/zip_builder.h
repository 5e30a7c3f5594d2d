// Zip archives written by libzip for tests, and a patcher of their header bytes for the archives
// a writer would never make (a size that lies, a wrong CRC, an unknown method).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

enum class ZipMethod { store, deflate };

struct ZipEntry {
  std::string name;  // a name ending with "/" is a folder
  std::string data;
  ZipMethod method = ZipMethod::deflate;
  std::optional<std::uint32_t> unix_mode;  // stored as the entry's Unix mode ("S_IFLNK | 0777": a link)
};

// The archive's bytes; the same entries always give the same bytes.
[[nodiscard]] std::string make_zip(const std::vector<ZipEntry>& entries);

// The same written to `path`.
void write_zip(const std::string& path, const std::vector<ZipEntry>& entries);

// Rewrites a field of the entry `name` in both its local header and its central directory record.
void patch_uncompressed_size(std::string& zip, std::string_view name, std::uint32_t size);
void patch_crc(std::string& zip, std::string_view name, std::uint32_t crc);
void patch_method(std::string& zip, std::string_view name, std::uint16_t method);

}  // namespace trovalen::testing
