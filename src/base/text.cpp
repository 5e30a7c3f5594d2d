#include "base/text.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace trovalen {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

struct FormatRange {
  char32_t first;
  char32_t last;
};

// Unicode general category Cf, sorted.
constexpr std::array<FormatRange, 21> kFormatRanges{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

constexpr bool is_control(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// What sanitize_text drops before anything else: the control characters, among them the line
// feed, the carriage return and the next line (U+0085), and the two other line breaks, the line
// and paragraph separators (U+2028, U+2029). A page draws none of them as a line break in a name.
constexpr bool is_dropped(char32_t c) noexcept { return is_control(c) || c == 0x2028 || c == 0x2029; }

// Unicode White_Space, leaving out the ones that are also control characters (those never reach
// the checks below).
constexpr bool is_space(char32_t c) noexcept {
  if (c < 0x80) return c == 0x20;
  if (c < 0x1680) return c == 0xA0;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// A character that lets a joiner survive beside it: not ASCII, not a format character, not space.
bool joins(char32_t c) noexcept { return c >= 0x80 && !is_format_char(c) && !is_space(c); }

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes consumed
  bool invalid;        // the bytes were not valid UTF-8 (code_point is U+FFFD)
};

// Decodes one character from `n` > 0 bytes. An invalid sequence consumes its maximal valid
// prefix (at least one byte) and yields U+FFFD, as the Unicode standard recommends.
inline Decoded decode(const unsigned char* p, std::size_t n) noexcept {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, false};
  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 < 0xC2) {
    return {kReplacementChar, 1, true};
  } else if (b0 < 0xE0) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;   // overlong
    if (b0 == 0xED) high = 0x9F;  // surrogates
  } else if (b0 < 0xF5) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;   // overlong
    if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {kReplacementChar, 1, true};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= n) return {kReplacementChar, i, true};
    const unsigned char b = p[i];
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) return {kReplacementChar, i, true};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, false};
}

inline bool is_ascii_printable(unsigned char b) noexcept { return b >= 0x20 && b < 0x7F; }

// Collects the surviving characters, trimming leading white space on the way and keeping at most
// `max` characters; trailing white space is cut at the end unless visible text follows the cut.
class Collector {
 public:
  Collector(std::size_t max_chars, std::size_t input_size) : max_(max_chars) {
    out_.reserve(max_chars >= input_size ? input_size : std::min(input_size, max_chars * 4));
  }

  // True once the result cannot change any more.
  bool done() const noexcept { return past_limit_; }
  bool last_joins() const noexcept { return last_joins_; }

  void add(std::string_view bytes, bool space, bool joins) {
    if (count_ == 0 && space) return;  // leading white space: trimmed
    last_joins_ = joins;
    if (count_ < max_) {
      out_.append(bytes);
      ++count_;
      if (!space) kept_end_ = out_.size();
    } else if (!space) {
      past_limit_ = true;
    }
  }

  // A run of printable ASCII characters, spaces included (one byte each).
  void add_ascii_run(std::string_view run) {
    if (count_ == 0) {
      const std::size_t first = run.find_first_not_of(' ');
      if (first == std::string_view::npos) return;  // leading white space: trimmed
      run.remove_prefix(first);
    }
    last_joins_ = false;
    const std::size_t room = max_ - count_;
    if (run.size() > room) {
      if (run.find_first_not_of(' ', room) != std::string_view::npos) past_limit_ = true;
      run = run.substr(0, room);
    }
    out_.append(run);
    count_ += run.size();
    const std::size_t last = run.find_last_not_of(' ');
    if (last != std::string_view::npos) kept_end_ = out_.size() - run.size() + last + 1;
  }

  std::string finish() && {
    // With visible text after the cut, the trimmed text was longer than the limit, so the cut
    // keeps exactly `max` characters, white space included; otherwise trailing space goes.
    if (!past_limit_) out_.resize(kept_end_);
    return std::move(out_);
  }

 private:
  std::string out_;
  std::size_t max_;
  std::size_t count_ = 0;     // characters kept so far
  std::size_t kept_end_ = 0;  // bytes up to the last kept character that is not white space
  bool last_joins_ = false;   // the last character put out (even past the limit) joins
  bool past_limit_ = false;   // a visible character was put out after the limit was reached
};

}  // namespace

bool is_format_char(char32_t c) noexcept {
  if (c < 0x00AD) return false;
  if (c < 0x0600) return c == 0x00AD;
  if (c > 0x1D17A && c < 0xE0001) return false;  // emoji and most scripts
  for (const FormatRange& r : kFormatRanges) {
    if (c < r.first) return false;
    if (c <= r.last) return true;
  }
  return false;
}

std::string sanitize_text(std::string_view text, std::size_t max_chars) {
  if (max_chars == 0 || text.empty()) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  Collector out(max_chars, n);

  // The next character after `from` once control characters are dropped, if any.
  auto next_joins = [&](std::size_t from) {
    while (from < n) {
      const Decoded d = decode(p + from, n - from);
      if (!is_dropped(d.code_point)) return joins(d.code_point);
      from += d.length;
    }
    return false;
  };

  std::size_t i = 0;
  while (i < n && !out.done()) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (is_ascii_printable(b)) {
        std::size_t j = i + 1;
        while (j < n && is_ascii_printable(p[j])) ++j;
        out.add_ascii_run(text.substr(i, j - i));
        i = j;
      } else {
        ++i;  // the other ASCII bytes are control characters
      }
      continue;
    }
    const Decoded d = decode(p + i, n - i);
    const std::size_t at = i;
    i += d.length;
    const char32_t c = d.code_point;
    if (d.invalid) {
      out.add(kReplacementUtf8, false, true);
    } else if (is_dropped(c)) {
      continue;
    } else if (c == kZeroWidthJoiner) {
      if (out.last_joins() && next_joins(i)) out.add(text.substr(at, d.length), false, false);
    } else if (is_format_char(c)) {
      continue;
    } else {
      const bool space = is_space(c);
      out.add(text.substr(at, d.length), space, !space);
    }
  }
  return std::move(out).finish();
}

namespace {

// The byte length of the White_Space character that starts `text`, 0 when there is none.
std::size_t leading_space_length(std::string_view t) noexcept {
  if (t.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(t[0]);
  if (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (t.size() >= 2 && b0 == 0xC2) {
    const auto b1 = static_cast<unsigned char>(t[1]);
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (t.size() < 3) return 0;
  const auto b1 = static_cast<unsigned char>(t[1]);
  const auto b2 = static_cast<unsigned char>(t[2]);
  char32_t c = 0;
  if (b0 >= 0xE1 && b0 <= 0xE3 && b1 >= 0x80 && b1 <= 0xBF && b2 >= 0x80 && b2 <= 0xBF) {
    c = (char32_t{b0 & 0x0Fu} << 12) | (char32_t{b1 & 0x3Fu} << 6) | (b2 & 0x3Fu);
  }
  return c != 0 && is_space(c) ? 3 : 0;
}

// The byte length of the White_Space character that ends `text`, 0 when there is none.
std::size_t trailing_space_length(std::string_view t) noexcept {
  for (std::size_t length : {1u, 2u, 3u}) {
    if (t.size() >= length && leading_space_length(t.substr(t.size() - length)) == length) return length;
  }
  return 0;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Decoded d = decode(p + i, bytes.size() - i);
    if (d.invalid) {
      out += kReplacementUtf8;
    } else {
      out.append(bytes.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

std::string_view first_chars(std::string_view text, std::size_t count) noexcept {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == count) return text.substr(0, i);
    ++chars;
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  while (std::size_t n = leading_space_length(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
  return text;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  while (!text.empty()) {
    if (const std::size_t n = leading_space_length(text)) {
      space = !out.empty();
      text.remove_prefix(n);
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(text.front());
    text.remove_prefix(1);
  }
  return out;
}

std::string_view without_byte_order_mark(std::string_view text) noexcept {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  return text;
}

std::string digest_hex(std::span<const std::uint8_t, 32> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

namespace {

// Trimmed of White_Space, every leading "@" removed, fully lower-cased.
icu::UnicodeString name_key(std::string_view name) {
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  // Every White_Space character is in the Basic Multilingual Plane, so code units suffice.
  int32_t start = 0;
  int32_t end = u.length();
  while (start < end && u_isUWhiteSpace(u.charAt(start))) ++start;
  while (end > start && u_isUWhiteSpace(u.charAt(end - 1))) --end;
  while (start < end && u.charAt(start) == u'@') ++start;
  // A copy, not tempSubStringBetween's alias of `u`: lower-casing a text that holds no upper-case
  // letter keeps an alias as it is, and `u` goes at the return.
  icu::UnicodeString key(u, start, end - start);
  key.toLower(icu::Locale::getRoot());
  return key;
}

}  // namespace

std::optional<std::string> normalize_handle(std::string_view handle) {
  std::string_view text = trim_white_space(handle);
  if (text.starts_with('@')) text.remove_prefix(1);
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  // Most handles are plain ASCII, which needs no Unicode tables: the same checks byte by byte.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    if (text.size() > 64) return std::nullopt;
    const bool refused = std::any_of(text.begin(), text.end(), [](char c) {
      return c <= 0x20 || c == 0x7F || c == '@';  // controls, space and the White_Space controls
    });
    if (refused) return std::nullopt;
    return ascii_lower(text);
  }
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (u.countChar32() > 64) return std::nullopt;
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    if (u_isUWhiteSpace(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == U'@') return std::nullopt;
    i += U16_LENGTH(c);
  }
  return to_lower_unicode(text);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

bool ascii_iends_with(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() && ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

std::string to_lower_unicode(std::string_view text) {
  // ASCII lower-cases the same way in the root locale, without the Unicode tables.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return ascii_lower(text);
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string to_upper_unicode(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

struct PlainLetters {
  char32_t letter;
  std::string_view plain;
};

// Small accented Latin letters and ligatures in their plain spelling, sorted.
constexpr std::array<PlainLetters, 51> kPlainLetters{{
    {0xDF, "ss"}, {0xE0, "a"},  {0xE1, "a"},   {0xE2, "a"},  {0xE3, "a"},  {0xE4, "a"},  {0xE5, "a"},  {0xE6, "ae"},
    {0xE7, "c"},  {0xE8, "e"},  {0xE9, "e"},   {0xEA, "e"},  {0xEB, "e"},  {0xEC, "i"},  {0xED, "i"},  {0xEE, "i"},
    {0xEF, "i"},  {0xF1, "n"},  {0xF2, "o"},   {0xF3, "o"},  {0xF4, "o"},  {0xF5, "o"},  {0xF6, "o"},  {0xF8, "o"},
    {0xF9, "u"},  {0xFA, "u"},  {0xFB, "u"},   {0xFC, "u"},  {0xFD, "y"},  {0xFF, "y"},  {0x101, "a"}, {0x107, "c"},
    {0x10D, "c"}, {0x10F, "d"}, {0x111, "d"},  {0x113, "e"}, {0x119, "e"}, {0x11B, "e"}, {0x12B, "i"}, {0x144, "n"},
    {0x148, "n"}, {0x14D, "o"}, {0x153, "oe"}, {0x15B, "s"}, {0x15F, "s"}, {0x161, "s"}, {0x16B, "u"}, {0x16F, "u"},
    {0x17A, "z"}, {0x17C, "z"}, {0x17E, "z"},
}};

// A character of a lower-cased text in its folded form.
void append_folded(std::string& out, char32_t c) {
  if (c >= 0x300 && c <= 0x36F) return;
  if (c >= 0xFF01 && c <= 0xFF5E) {
    out.push_back(ascii_lower(static_cast<char>(c - 0xFEE0)));
    return;
  }
  if (c >= 0xDF && c <= 0x17E) {
    const auto found = std::lower_bound(kPlainLetters.begin(), kPlainLetters.end(), c,
                                        [](const PlainLetters& p, char32_t v) { return p.letter < v; });
    if (found != kPlainLetters.end() && found->letter == c) {
      out += found->plain;
      return;
    }
  }
  append_utf8(out, c);
}

// Lower-case letters of other scripts (and small capitals) that look like Latin letters, sorted,
// with the Latin letter each stands for.
struct LookAlike {
  char32_t letter;
  char latin;
};
constexpr std::array<LookAlike, 55> kLookAlikes{{
    {0x01EB, 'q'}, {0x0262, 'g'}, {0x026A, 'i'}, {0x0274, 'n'}, {0x0280, 'r'}, {0x028F, 'y'}, {0x0299, 'b'},
    {0x029C, 'h'}, {0x029F, 'l'}, {0x03B1, 'a'}, {0x03B2, 'b'}, {0x03B3, 'y'}, {0x03B5, 'e'}, {0x03B7, 'n'},
    {0x03B9, 'i'}, {0x03BA, 'k'}, {0x03BD, 'v'}, {0x03BF, 'o'}, {0x03C1, 'p'}, {0x03C4, 't'}, {0x03C5, 'u'},
    {0x03C7, 'x'}, {0x03C9, 'w'}, {0x03F2, 'c'}, {0x0430, 'a'}, {0x0432, 'b'}, {0x0435, 'e'}, {0x043A, 'k'},
    {0x043C, 'm'}, {0x043D, 'h'}, {0x043E, 'o'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0442, 't'}, {0x0443, 'y'},
    {0x0445, 'x'}, {0x0455, 's'}, {0x0456, 'i'}, {0x0458, 'j'}, {0x1D00, 'a'}, {0x1D04, 'c'}, {0x1D05, 'd'},
    {0x1D07, 'e'}, {0x1D0A, 'j'}, {0x1D0B, 'k'}, {0x1D0D, 'm'}, {0x1D0F, 'o'}, {0x1D18, 'p'}, {0x1D1B, 't'},
    {0x1D1C, 'u'}, {0x1D20, 'v'}, {0x1D21, 'w'}, {0x1D22, 'z'}, {0xA730, 'f'}, {0xA731, 's'},
}};

// Appends the full lower-case mapping of one character, without the context of its neighbours.
template <class Append>
void lower_one(char32_t code_point, Append&& append) {
  std::array<UChar, 2> one{};
  int32_t one_length = 0;
  U16_APPEND_UNSAFE(one.data(), one_length, code_point);
  std::array<UChar, 8> lower{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t lower_length =
      u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), one.data(), one_length, "", &status);
  if (U_FAILURE(status)) {
    append(code_point);
    return;
  }
  for (int32_t k = 0; k < lower_length;) {
    UChar32 c = 0;
    U16_NEXT_UNSAFE(lower.data(), k, c);
    append(static_cast<char32_t>(c));
  }
}

// The text in Unicode NFKC; the text itself when the library refuses it.
std::string nfkc(std::string_view valid_utf8) {
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(valid_utf8.data()), static_cast<utf8proc_ssize_t>(valid_utf8.size()),
      &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
  if (length < 0) return std::string(valid_utf8);
  std::string out(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
  std::free(mapped);
  return out;
}

}  // namespace

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool has_alphanumeric(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const Decoded d = decode(p + i, text.size() - i);
    if (!d.invalid && is_alphanumeric(d.code_point)) return true;
    i += d.length;
  }
  return false;
}

std::string fold_for_matching(std::string_view text) {
  const std::string composed = nfkc(utf8_lossy(text));
  std::string out;
  out.reserve(composed.size());
  const auto* p = reinterpret_cast<const unsigned char*>(composed.data());
  std::size_t i = 0;
  while (i < composed.size()) {
    const Decoded d = decode(p + i, composed.size() - i);
    i += d.length;
    if (d.code_point < 0x80) {
      out.push_back(ascii_lower(static_cast<char>(d.code_point)));
      continue;
    }
    lower_one(d.code_point, [&](char32_t c) {
      const auto found = std::lower_bound(kLookAlikes.begin(), kLookAlikes.end(), c,
                                          [](const LookAlike& l, char32_t v) { return l.letter < v; });
      if (found != kLookAlikes.end() && found->letter == c) {
        out.push_back(found->latin);
      } else {
        append_utf8(out, c);
      }
    });
  }
  return out;
}

std::string clean_single_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const Decoded d = decode(p + i, text.size() - i);
    const bool white_space = !d.invalid && (is_space(d.code_point) || (d.code_point >= 0x09 && d.code_point <= 0x0D) ||
                                            d.code_point == 0x85);
    if (white_space) {
      line.push_back(' ');
    } else {
      line.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return sanitize_text(line, std::numeric_limits<std::size_t>::max());
}

std::string fold_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const Decoded d = decode(p + i, text.size() - i);
    i += d.length;
    if (d.code_point < 0x80) {
      out.push_back(ascii_lower(static_cast<char>(d.code_point)));
      continue;
    }
    lower_one(d.code_point, [&](char32_t c) { append_folded(out, c); });
  }
  return out;
}

std::string to_nfkc(std::string_view text) {
  // Every ASCII character is its own normal form.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status) || nfkc == nullptr) return std::string(text);
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString normal = nfkc->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normal.toUTF8String(out);
  return out;
}

std::vector<std::string> word_tokens(std::string_view text) {
  const std::string folded = fold_text(text);
  std::vector<std::string> tokens;
  std::string token;
  const auto* p = reinterpret_cast<const unsigned char*>(folded.data());
  std::size_t i = 0;
  while (i < folded.size()) {
    const Decoded d = decode(p + i, folded.size() - i);
    if (is_alphanumeric(d.code_point)) {
      token.append(folded, i, d.length);
    } else if (!token.empty()) {
      tokens.push_back(std::move(token));
      token.clear();
    }
    i += d.length;
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

std::vector<std::string> clean_word_list(std::span<const std::string> words, std::size_t max_words,
                                         std::size_t max_word_chars) {
  std::vector<std::string> kept;
  std::vector<std::string> keys;  // the kept words folded
  for (const std::string& word : words) {
    if (kept.size() >= max_words) break;
    // A cut that ends on white space (visible text went past the limit) is trimmed again, so a
    // kept word reads back the same at the next load.
    std::string clean(trim_white_space(sanitize_text(word, max_word_chars)));
    if (clean.empty()) continue;
    std::string key = fold_text(clean);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    kept.push_back(std::move(clean));
  }
  return kept;
}

bool names_equal_ignore_case(std::string_view a, std::string_view b) {
  // Both keys are well-formed UTF-16 turned from UTF-8, so equal code units mean equal bytes.
  return name_key(a) == name_key(b);
}

namespace {

// Appends `text` with its control characters escaped, and its quotes and backslashes too when
// `quoting` (the text then stands between double quotes).
void append_escaped(std::string& out, std::string_view text, bool quoting) {
  for (const char c : text) {
    switch (c) {
      case '"':
      case '\\':
        if (quoting) out.push_back('\\');
        out.push_back(c);
        break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  append_escaped(out, text, true);
  out.push_back('"');
  return out;
}

std::string text_excerpt(std::string_view text, std::size_t max_chars) {
  const std::string_view kept = first_chars(text, max_chars);
  std::string out;
  out.reserve(kept.size() + 3);
  append_escaped(out, utf8_lossy(kept), false);
  if (kept.size() < text.size()) out += "…";
  return out;
}

std::string visible_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, utf8_lossy(text), false);
  return out;
}

std::string with_full_stop(std::string text) {
  if (text.ends_with('.') || text.ends_with('!') || text.ends_with('?') || text.ends_with("…")) return text;
  text.push_back('.');
  return text;
}

bool has_control_char(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F are written C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace trovalen
