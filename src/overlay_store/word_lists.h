// The words a word board listens for: the streamer types them as one text, and chat messages are
// compared with them word for word, whatever their case, accents, punctuation or spacing. Each
// text reduces to its key (its folded tokens); a word list's keys written together form the key
// pattern under which a board's tallies are kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

inline constexpr std::size_t kMaxWordListWords = 10;
inline constexpr std::size_t kMaxWordChars = 30;

using WordKey = std::vector<std::string>;

// The key tokens of a text: made one line and cleaned, decomposed (compatibility form), folded,
// then cut into its runs of letters and digits. Possibly none.
[[nodiscard]] WordKey word_key(std::string_view text);

// The word list of the streamer's text: pieces cut at line feeds, commas and semicolons, each
// cleaned; a piece of no character or of more than 30, without letter or digit, or with the key
// of a piece already taken is skipped. At most 10 words, in the order typed; the rest of the text
// is not read.
[[nodiscard]] std::vector<std::string> split_word_list(std::string_view text);

// The key of each word of split_word_list, in order.
[[nodiscard]] std::vector<WordKey> word_list_keys(std::string_view text);

// The key pattern: each key's tokens joined by " ", the keys joined by "|".
[[nodiscard]] std::string join_word_keys(const std::vector<WordKey>& keys);

}  // namespace trovalen::overlay_store
