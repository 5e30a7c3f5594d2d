// Byte strings for the codec tests: hex text to bytes and back, and a builder of wire fields.
#pragma once

#include "core/wire.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace castwell::testing {

// "08 96 01" -> the three bytes; spaces are ignored.
inline std::string hex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size();) {
    if (h[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// The bytes as upper-case hex pairs separated by spaces.
inline std::string to_hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Appends wire fields one after another: Fields().varint(2, 42).len(15, Fields().varint(5, 7)).bytes
struct Fields {
  std::string bytes;

  Fields& varint(std::uint32_t number, std::uint64_t value) {
    wire::put_tag(bytes, number, wire::kVarint);
    wire::put_varint(bytes, value);
    return *this;
  }
  Fields& len(std::uint32_t number, std::string_view value) {
    wire::put_tag(bytes, number, wire::kLen);
    wire::put_varint(bytes, value.size());
    bytes.append(value);
    return *this;
  }
  Fields& len(std::uint32_t number, const Fields& nested) { return len(number, nested.bytes); }
  Fields& raw(std::string_view more) {
    bytes.append(more);
    return *this;
  }
};

}  // namespace castwell::testing
