// Cutting a text into pieces short enough for one synthesis request each: after a closing mark
// where possible, else between words, and inside a word only as a last resort.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tts {

// The chunks of a text, each non-empty, of at most `max_chars` characters (code points, at least
// 1) and without white space at either end; taken in order they hold every character of the text
// that is not white space. A chunk of whole clauses keeps the text's own spacing; one built word
// by word joins its words with single spaces.
[[nodiscard]] std::vector<std::string> chunk_text(std::string_view text, std::size_t max_chars);

}  // namespace trovalen::tts
