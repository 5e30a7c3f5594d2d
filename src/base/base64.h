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

}  // namespace trovalen
