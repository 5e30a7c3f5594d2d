#include "fakes/zip_builder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace trovalen::testing {
namespace {

std::uint32_t read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}
std::uint16_t read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                << 8);
}
void write32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}
void write16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// Calls `each(offset of the record, its field offset base)` for the local header and the central
// record of `name`. Local header: signature 0x04034b50, method at +8, CRC at +14, uncompressed size
// at +22, name length at +26, name at +30. Central record: 0x02014b50, method +10, CRC +16,
// uncompressed size +24, name length +28, name +46.
template <class F>
void for_entry(std::string& zip, std::string_view name, F each) {
  int found = 0;
  for (std::size_t at = 0; at + 46 <= zip.size(); ++at) {
    const std::uint32_t signature = read32(zip, at);
    if (signature == 0x04034b50) {
      const std::uint16_t length = read16(zip, at + 26);
      if (at + 30 + length <= zip.size() && std::string_view(zip).substr(at + 30, length) == name) {
        each(at + 8, at + 14, at + 22);
        ++found;
      }
    } else if (signature == 0x02014b50) {
      const std::uint16_t length = read16(zip, at + 28);
      if (at + 46 + length <= zip.size() && std::string_view(zip).substr(at + 46, length) == name) {
        each(at + 10, at + 16, at + 24);
        ++found;
      }
    }
  }
  if (found != 2) ADD_FAILURE() << "zip patch: entry " << name << " found " << found << " times";
}

}  // namespace

std::string make_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) throw std::runtime_error("zip buffer");
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip open");
  for (const ZipEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.name.ends_with('/') && entry.data.empty()) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      void* copy = std::malloc(entry.data.size() + 1);
      std::memcpy(copy, entry.data.data(), entry.data.size());
      zip_source_t* data = zip_source_buffer(archive, copy, entry.data.size(), 1);
      index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index < 0) zip_source_free(data);
    }
    if (index < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(archive));
    const auto i = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(archive, i, entry.method == ZipMethod::store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    zip_file_set_mtime(archive, i, 1'700'000'000, 0);
    if (entry.unix_mode) zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, *entry.unix_mode << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip close");
  std::string bytes;
  zip_stat_t stat;
  zip_source_stat(buffer, &stat);
  if (zip_source_open(buffer) == 0) {
    bytes.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), bytes.size());
    bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return bytes;
}

void write_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
  const std::string bytes = make_zip(entries);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void patch_uncompressed_size(std::string& zip, std::string_view name, std::uint32_t size) {
  for_entry(zip, name, [&](std::size_t, std::size_t, std::size_t size_at) { write32(zip, size_at, size); });
}

void patch_crc(std::string& zip, std::string_view name, std::uint32_t crc) {
  for_entry(zip, name, [&](std::size_t, std::size_t crc_at, std::size_t) { write32(zip, crc_at, crc); });
}

void patch_method(std::string& zip, std::string_view name, std::uint16_t method) {
  for_entry(zip, name, [&](std::size_t method_at, std::size_t, std::size_t) { write16(zip, method_at, method); });
}

}  // namespace trovalen::testing
