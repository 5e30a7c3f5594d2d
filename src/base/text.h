// Small text helpers shared by every feature: cleaning texts that come from the live or from the
// user, the hexadecimal form of 32-byte digests, ASCII letter case (the case of protocol names:
// schemes, hosts, header names, file extensions), and the comparison of TikTok user names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {

// Whether a code point is an invisible format character (Unicode general category Cf).
[[nodiscard]] bool is_format_char(char32_t code_point) noexcept;

// Cleans a text before it is stored, shown, read aloud or written: drops control characters, the line and
// paragraph separators (U+2028, U+2029) and format characters (keeping a zero-width joiner only between
// two visible non-ASCII characters, so emoji sequences stay joined), trims Unicode white space at both ends,
// then keeps at most `max_chars` code points. Invalid UTF-8 is decoded leniently: each maximal invalid
// subsequence becomes one U+FFFD. Pass SIZE_MAX for no limit. Never fails.
[[nodiscard]] std::string sanitize_text(std::string_view text, std::size_t max_chars);

// The bytes as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD, everything
// else is kept as it is. Never fails.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point (one below U+110000 that is not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

// The first `count` characters (code points) of a UTF-8 text, a view into it: each byte that is
// not a continuation byte starts a character, so a cut never splits one.
[[nodiscard]] std::string_view first_chars(std::string_view text, std::size_t count) noexcept;

// The text without Unicode white space (the White_Space property) at either end; a view into
// the input.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// The text's words (cut at Unicode white space) joined by one space: white space at either end
// goes, every inner run of it becomes a single space.
[[nodiscard]] std::string collapse_white_space(std::string_view text);

// The text without the UTF-8 byte-order mark it starts with, if it does (one mark: what an
// editor that writes one puts there); a view into the input.
[[nodiscard]] std::string_view without_byte_order_mark(std::string_view text) noexcept;

// Whether the text holds a control character: U+0000 to U+001F or U+007F to U+009F.
[[nodiscard]] bool has_control_char(std::string_view text) noexcept;

// The text in double quotes for a log line or a message, with quotes, backslashes and control
// characters escaped ("\n", "\t", "\0", "\u{1b}"), so that no outside text can break a line.
[[nodiscard]] std::string quoted_text(std::string_view text);

// How many characters of an outside text a message or a log line repeats; of a path, as many as
// the longest path the systems' usual programs take (a folder or file name is repeated whole).
inline constexpr std::size_t kExcerptChars = 80;
inline constexpr std::size_t kPathExcerptChars = 260;

// An outside text as a message or a log line repeats it: its first `max_chars` characters, then
// "…" when there were more, invalid UTF-8 as U+FFFD and control characters written as quoted_text
// writes them ("\0", "\n", "\u{1b}"), so that a NUL neither ends the sentence nor hides what
// follows it, and a text of a megabyte makes no message of a megabyte.
[[nodiscard]] std::string text_excerpt(std::string_view text, std::size_t max_chars = kExcerptChars);

// The whole text as text_excerpt shows it (for a sentence that holds outside text).
[[nodiscard]] std::string visible_text(std::string_view text);

// A sentence made of `text`: as it is when it already ends a sentence (".", "!", "?" or "…"),
// else with a full stop after it (« Fenêtre du dock non ouverte : l'interface n'est pas ouverte. »).
[[nodiscard]] std::string with_full_stop(std::string text);

// The 64 lower-case hexadecimal digits of 32 bytes, two per byte, high digit first.
[[nodiscard]] std::string digest_hex(std::span<const std::uint8_t, 32> bytes);

// The byte with an ASCII capital letter made small; every other byte unchanged (whatever the
// process's locale).
[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII capital letters made small; every other byte (UTF-8 included) unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Whether two texts are the same but for the case of their ASCII letters.
[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b) noexcept;

// Whether the text starts with `prefix` but for the case of their ASCII letters.
[[nodiscard]] bool ascii_istarts_with(std::string_view text, std::string_view prefix) noexcept;

// Whether the text ends with `suffix` but for the case of their ASCII letters.
[[nodiscard]] bool ascii_iends_with(std::string_view text, std::string_view suffix) noexcept;

// The text in lower case by the full Unicode mapping (root locale: a final capital sigma becomes
// the final form, "ẞ" becomes "ß").
[[nodiscard]] std::string to_lower_unicode(std::string_view text);
// The text in upper case by the Unicode rules (root locale): "élan" gives "ÉLAN".
[[nodiscard]] std::string to_upper_unicode(std::string_view text);

// The canonical lower-case form a chat pattern is matched against: the text in Unicode NFKC (a
// full-width or mathematical letter becomes its plain form, accents stay on their letters), each
// character lower-cased by its full mapping (İ gives "i" and a dot above), then the Greek, Cyrillic
// and small-capital letters that look like Latin ones written as those ("ТОР" gives "top",
// "ᴄᴏᴅᴇ" gives "code"). Invalid UTF-8 becomes U+FFFD first.
[[nodiscard]] std::string fold_for_matching(std::string_view text);

// The text on one line: every Unicode white-space character made a plain space, then cleaned as
// sanitize_text with no limit.
[[nodiscard]] std::string clean_single_line(std::string_view text);

// The comparison form of viewer names, banned words and message words: each character in lower
// case (its full mapping, without context), the common accented Latin letters and the ligatures
// ß, æ, œ written in plain letters, the combining marks U+0300 to U+036F dropped, the full-width
// forms U+FF01 to U+FF5E made ASCII. Every other character is kept.
[[nodiscard]] std::string fold_text(std::string_view text);

// The text in Unicode normalisation form NFKC (compatibility forms made plain: full-width "！"
// gives "!", "ﬁ" gives "fi"); the text unchanged when ICU cannot normalise it.
[[nodiscard]] std::string to_nfkc(std::string_view text);

// Whether a character is alphanumeric: a letter or a digit of any script (the Unicode properties
// Alphabetic and Numeric).
[[nodiscard]] bool is_alphanumeric(char32_t code_point);

// Whether the text holds at least one alphanumeric character.
[[nodiscard]] bool has_alphanumeric(std::string_view text);

// The words of a text: its fold_text cut at every character that is neither alphabetic nor
// numeric (Unicode properties); empty pieces left out.
[[nodiscard]] std::vector<std::string> word_tokens(std::string_view text);

// A list of words as the user keeps it: each word cleaned (as sanitize_text), cut to
// `max_word_chars` and trimmed of the white space the cut may end on; empty words and words whose fold_text repeats an
// earlier one's (letter case and accents aside) dropped, a kept word in its own spelling; at most `max_words`, the
// first ones.
[[nodiscard]] std::vector<std::string> clean_word_list(std::span<const std::string> words, std::size_t max_words,
                                                       std::size_t max_word_chars);

// Whether two user names name the same account: both trimmed of Unicode white space, stripped of
// every leading "@", lower-cased with full Unicode case mapping, then compared byte for byte.
[[nodiscard]] bool names_equal_ignore_case(std::string_view a, std::string_view b);

// The key form of a TikTok handle, as the points store's handles table keeps it: white space
// trimmed, one leading "@" removed, trimmed again, then lower-cased (full Unicode mapping). None
// when that leaves nothing or more than 64 characters, or any white space, control character
// (U+0000 to U+001F, U+007F to U+009F) or "@" inside ("@@lea" and "le a" give none).
[[nodiscard]] std::optional<std::string> normalize_handle(std::string_view handle);

}  // namespace trovalen
