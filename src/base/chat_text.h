// The rules every feature applies to the texts of the live chat before it reads or shows them:
// web links found and replaced, the emoji class, and banned words matched as whole words.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trovalen {

// The pattern of a web link (case-insensitive, Unicode-aware classes and word boundaries): an
// address from its web scheme or a leading "www." up to the next white space, or a dotted name
// of letters, digits and hyphens ending in one of the 27 listed top-level names, with an
// optional path. Compiled once, on first use, and shared by every thread.
inline constexpr std::string_view kLinkPattern =
    R"((?i)\b(?:https?://|www\.)\S+|\b[a-z0-9-]+(?:\.[a-z0-9-]+)*\.)"
    R"((?:com|net|org|fr|io|gg|tv|be|ch|ca|me|co|ly|xyz|link|app|info|tk|ru|de|uk|us|eu|live|shop|site|online)\b(?:/\S*)?)";

// The text with every link replaced by one space. A text that is not valid UTF-8 is read as
// utf8_lossy gives it; an emoji ends a word for the pattern's word boundaries (so "ℹwww.a.fr" is a
// link after the emoji); a match that runs past the engine's limits counts as no link. The cost is
// linear in the text's length.
[[nodiscard]] std::string replace_links(std::string_view text);

// Whether the text holds a link.
[[nodiscard]] bool has_link(std::string_view text);

// Whether a character counts as an emoji or a pictographic symbol: the pictograph, dingbat,
// arrow, geometric and technical blocks, the variation selectors and tags, the joiner and the
// keycap mark, and a few symbols (©, ®, ™, ℹ, Ⓜ, 〰, 〽, ㊗, ㊙).
[[nodiscard]] bool is_speech_emoji(char32_t code_point) noexcept;

// The text with every emoji character removed (invalid UTF-8 bytes kept as they are).
[[nodiscard]] std::string without_speech_emoji(std::string_view text);

// The text with every emoji character replaced by one space.
[[nodiscard]] std::string emoji_to_spaces(std::string_view text);

// One banned word or phrase: its word tokens (never empty).
using BannedTokens = std::vector<std::string>;

// The banned words prepared for matching: each word's word_tokens, in order; a word that gives
// no token (only punctuation or emoji) is left out, so it never matches anything.
[[nodiscard]] std::vector<BannedTokens> banned_word_tokens(std::span<const std::string> words);

// Whether some banned entry of n tokens occurs as n consecutive words of the text: whole words
// only, a phrase the same words in a row, whatever the punctuation, case and accents.
[[nodiscard]] bool contains_banned_word(std::span<const BannedTokens> banned, std::string_view text);

// contains_banned_word, and when that is false the same test on the text without its emoji, so
// that an emoji inside a word does not hide it.
[[nodiscard]] bool tts_text_blocked(std::span<const BannedTokens> banned, std::string_view text);

// The banned words prepared for a text read on the live's path: the entries found by their first
// token, so that a text costs its own words, not the length of the list. Same answers as
// contains_banned_word and tts_text_blocked over the same entries.
class BannedWordIndex {
 public:
  BannedWordIndex() = default;
  explicit BannedWordIndex(std::vector<BannedTokens> entries);

  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] bool contains(std::string_view text) const;
  [[nodiscard]] bool blocks(std::string_view text) const;

 private:
  [[nodiscard]] bool contains_words(const std::vector<std::string>& words) const;

  std::vector<BannedTokens> entries_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_first_token_;
};

}  // namespace trovalen
