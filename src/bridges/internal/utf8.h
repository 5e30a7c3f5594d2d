// Walking the code points of UTF-8 texts; an invalid sequence comes out as one U+FFFD.
#pragma once

#include <unicode/utf8.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace trovalen::bridges::internal {

// Calls `fn(code_point, bytes)` for each code point; `fn` returns false to stop.
template <class Fn>
void for_each_code_point(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto at = static_cast<std::int32_t>(0);
  while (at < length) {
    std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(data, at, length, c);
    if (c < 0) c = 0xFFFD;
    if (!fn(static_cast<char32_t>(c),
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start))))
      return;
    i = static_cast<std::size_t>(at);
  }
  (void)i;
}

inline void append_code_point(std::string& out, char32_t c) {
  char buffer[4];
  std::int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), n, 4, static_cast<UChar32>(c), error);
  if (!error) out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace trovalen::bridges::internal
