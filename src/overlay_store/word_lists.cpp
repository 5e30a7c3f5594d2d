#include "overlay_store/word_lists.h"

#include "base/text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

namespace trovalen::overlay_store {
namespace {

// The compatibility decomposition, so that "ﬁ", "²" or a full-width letter compare as their
// plain forms and accents come apart from their letters.
std::string decomposed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status) || nfkd == nullptr) return std::string(text);
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString result = nfkd->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  result.toUTF8String(out);
  return out;
}

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

WordKey word_key(std::string_view text) { return word_tokens(decomposed(clean_single_line(text))); }

std::vector<std::string> split_word_list(std::string_view text) {
  std::vector<std::string> words;
  std::vector<WordKey> keys;
  while (words.size() < kMaxWordListWords) {
    const std::size_t cut = text.find_first_of("\n,;");
    const std::string_view piece = text.substr(0, cut);
    std::string word = sanitize_text(piece, std::numeric_limits<std::size_t>::max());
    const std::size_t length = code_points(word);
    if (length > 0 && length <= kMaxWordChars) {
      WordKey key = word_key(word);
      if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
        keys.push_back(std::move(key));
        words.push_back(std::move(word));
      }
    }
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return words;
}

std::vector<WordKey> word_list_keys(std::string_view text) {
  std::vector<WordKey> keys;
  for (const auto& word : split_word_list(text)) keys.push_back(word_key(word));
  return keys;
}

std::string join_word_keys(const std::vector<WordKey>& keys) {
  std::string pattern;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) pattern += '|';
    for (std::size_t j = 0; j < keys[i].size(); ++j) {
      if (j > 0) pattern += ' ';
      pattern += keys[i][j];
    }
  }
  return pattern;
}

}  // namespace trovalen::overlay_store
