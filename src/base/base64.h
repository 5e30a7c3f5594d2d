// Base64 in its standard alphabet, as data URLs and signature files carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

// The bytes of standard Base64 with canonical padding: a multiple of four characters, "=" only
// at the end, and no stray bits in the last group. Anything else (white space and the empty text
// included) gives nothing.
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text);

// The bytes in standard Base64 with padding (the empty text for no bytes).
[[nodiscard]] std::string encode_base64(std::string_view bytes);

// Appends the encoding to `out`, for callers that build a larger text such as a data URL.
void append_base64(std::string& out, std::string_view bytes);

}  // namespace trovalen
