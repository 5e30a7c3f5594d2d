#include "base/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace trovalen {
namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

struct SanitizeCase {
  const char* what;
  std::string input;
  std::size_t max_chars;
  std::string expected;
};

// Building blocks, spelled out so that each case shows what it holds.
const std::string kZwj = "\u200D";
const std::string kMan = "\U0001F468";
const std::string kWoman = "\U0001F469";
const std::string kGirl = "\U0001F467";
const std::string kLaptop = "\U0001F4BB";
const std::string kGrin = "\U0001F600";
const std::string kFamily = kMan + kZwj + kWoman + kZwj + kGirl;

void PrintTo(const SanitizeCase& c, std::ostream* os) { *os << c.what; }

std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

class SanitizeTextTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTextTest, Cleans) {
  const SanitizeCase& c = GetParam();
  EXPECT_EQ(sanitize_text(c.input, c.max_chars), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeTextTest,
    ::testing::Values(
        SanitizeCase{"empty", "", 64, ""}, SanitizeCase{"zero limit", "hello", 0, ""},
        SanitizeCase{"only controls and format", "\t\r\n\x01\x7F\u0085\u2028\u2029\u00AD\u200B\uFEFF" + kZwj, 64, ""},
        SanitizeCase{"plain text kept", "Bonjour à tous !", 64, "Bonjour à tous !"},
        SanitizeCase{"line break joins the words", "premier\nsecond\r\nfin", 64, "premiersecondfin"},
        SanitizeCase{"line and paragraph separators join the words like a line break",
                     "premier\u2028second\u2029fin\u0085!", 64, "premiersecondfin!"},
        SanitizeCase{"separators at the ends removed", "\u2029\u2028 nom \u2028\u2029", 64, "nom"},
        SanitizeCase{"tab removed without a space", "a\tb", 64, "ab"},
        SanitizeCase{"NUL byte removed", std::string("a\0b", 3), 64, "ab"},
        SanitizeCase{"C1 control removed", "a\u0085b\u009Fc", 64, "abc"},
        SanitizeCase{"soft hyphen removed", "co\u00ADop", 64, "coop"},
        SanitizeCase{"left-to-right mark removed", "\u200Enom\u200F", 64, "nom"},
        SanitizeCase{"byte-order mark removed", "\uFEFFnom", 64, "nom"},
        SanitizeCase{"bidi embedding and isolates removed", "\u202Ax\u202E\u2066y\u2069", 64, "xy"},
        SanitizeCase{"tag characters of a subdivision flag removed",
                     "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", 64, "\U0001F3F4"},
        SanitizeCase{"other Cf blocks removed",
                     "a\u0600\u061C\u06DD\u070F\u0890\u08E2\u180E\u2060"
                     "\uFFF9\U000110BD\U000110CD\U00013430\U0001BCA0"
                     "\U0001D173\U000E0001b",
                     64, "ab"},
        SanitizeCase{"neighbours of the Cf ranges kept", "\u00AC\u00AE\u0606\u2065\uFFFC\U0001D17B", 64,
                     "\u00AC\u00AE\u0606\u2065\uFFFC\U0001D17B"},
        SanitizeCase{"family emoji keeps its joiners", kFamily, 64, kFamily},
        SanitizeCase{"profession emoji keeps its joiner", kMan + kZwj + kLaptop, 64, kMan + kZwj + kLaptop},
        SanitizeCase{"joiner at the start removed", kZwj + kGrin, 64, kGrin},
        SanitizeCase{"joiner at the end removed", kGrin + kZwj, 64, kGrin},
        SanitizeCase{"joiner after ASCII removed", "a" + kZwj + kGrin, 64, "a" + kGrin},
        SanitizeCase{"joiner before ASCII removed", kGrin + kZwj + "a", 64, kGrin + "a"},
        SanitizeCase{"joiner before a space removed", kGrin + kZwj + " " + kGrin, 64, kGrin + " " + kGrin},
        SanitizeCase{"joiner after a space removed", kGrin + " " + kZwj + kGrin, 64, kGrin + " " + kGrin},
        SanitizeCase{"joiner before a no-break space removed", kGrin + kZwj + "\u00A0" + kGrin, 64,
                     kGrin + "\u00A0" + kGrin},
        SanitizeCase{"two joiners leave one", kMan + kZwj + kZwj + kWoman, 64, kMan + kZwj + kWoman},
        SanitizeCase{"joiner beside another format character removed", kMan + kZwj + "\u200B" + kWoman, 64,
                     kMan + kWoman},
        SanitizeCase{"joiner sees through a control character", kMan + kZwj + "\n" + kWoman, 64, kMan + kZwj + kWoman},
        SanitizeCase{"joiner sees through a line separator", kMan + kZwj + "\u2028" + kWoman, 64, kMan + kZwj + kWoman},
        SanitizeCase{"separators not counted by the limit", "ab\u2028\u2029cd", 3, "abc"},
        SanitizeCase{"joiner between accented letters kept", "é" + kZwj + "è", 64, "é" + kZwj + "è"},
        SanitizeCase{"ends trimmed, inner spaces kept", "  deux  mots  ", 64, "deux  mots"},
        SanitizeCase{"no-break and ideographic spaces trimmed", "\u00A0\u3000nom\u2003\u202F\u00A0", 64, "nom"},
        SanitizeCase{"inner no-break space kept", "a\u00A0b", 64, "a\u00A0b"},
        SanitizeCase{"limit counts code points, not bytes", repeat(kGrin, 10), 5, repeat(kGrin, 5)},
        SanitizeCase{"combined emoji counts each code point", kFamily, 3, kMan + kZwj + kWoman},
        SanitizeCase{"trim happens before the cut", "  abcdef", 3, "abc"},
        SanitizeCase{"cut keeps white space inside the text", "ab cd", 3, "ab "},
        SanitizeCase{"trailing space removed when the text fits", "ab   ", 3, "ab"},
        SanitizeCase{"cut text that ends before trailing spaces", "abc   ", 3, "abc"},
        SanitizeCase{"limit larger than the text", "abc", 1000, "abc"},
        SanitizeCase{"no limit", repeat("ab ", 500) + "z", kNoLimit, repeat("ab ", 500) + "z"},
        SanitizeCase{"joiner counted once it survives", kMan + kZwj + kWoman + "x", 2, kMan + kZwj},
        SanitizeCase{"invalid UTF-8 becomes U+FFFD",
                     "a\xFF"
                     "b\xC3",
                     64, "a\uFFFDb\uFFFD"},
        SanitizeCase{"truncated sequence is one U+FFFD",
                     "a\xF0\x9F\x98"
                     "b",
                     64, "a\uFFFDb"},
        SanitizeCase{"overlong and surrogate encodings refused", "\xC0\xAF\xED\xA0\x80", 64,
                     "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        SanitizeCase{"joiner beside U+FFFD kept", "\xFF" + kZwj + kGrin, 64, "\uFFFD" + kZwj + kGrin}),
    [](const ::testing::TestParamInfo<SanitizeCase>& info) { return std::to_string(info.index); });

// The cleaning steps applied literally, one list of characters after another, to check the
// single-pass implementation on many generated texts.
std::u32string reference_sanitize(const std::u32string& text, std::size_t max_chars) {
  auto is_space = [](char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
  };
  auto joins = [&](char32_t c) { return c >= 0x80 && !is_format_char(c) && !is_space(c); };
  std::u32string chars;
  for (char32_t c : text) {
    if (!(c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)) chars += c;
  }
  std::u32string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == 0x200D) {
      if (!out.empty() && joins(out.back()) && i + 1 < chars.size() && joins(chars[i + 1])) out += c;
    } else if (!is_format_char(c)) {
      out += c;
    }
  }
  std::size_t begin = 0;
  std::size_t end = out.size();
  while (begin < end && is_space(out[begin])) ++begin;
  while (end > begin && is_space(out[end - 1])) --end;
  return out.substr(begin, std::min(end - begin, max_chars));
}

std::string to_utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST(SanitizeText, MatchesTheStepByStepDefinitionOnGeneratedTexts) {
  const char32_t alphabet[] = {U'a',    U'Z',    U' ',    U'\n',   U'\t',  0x85,   0xA0,   0xE9,
                               0xAD,    0x200B,  0x200D,  0x200D,  0x200E, 0x2003, 0x3000, 0xFEFF,
                               0xE0067, 0x1F468, 0x1F469, 0x1F600, 0xFFFD, 0x2028, 0x2029};
  const std::size_t limits[] = {0, 1, 2, 3, 5, 8, kNoLimit};
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int round = 0; round < 20000; ++round) {
    std::u32string text;
    const std::size_t length = next() % 12;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[next() % std::size(alphabet)];
    const std::size_t limit = limits[next() % std::size(limits)];
    ASSERT_EQ(sanitize_text(to_utf8(text), limit), to_utf8(reference_sanitize(text, limit)))
        << "round " << round << ", limit " << limit;
  }
}

TEST(DigestHex, FormatsEveryByteAsTwoLowerCaseDigits) {
  std::array<std::uint8_t, 32> bytes{};
  EXPECT_EQ(digest_hex(bytes), std::string(64, '0'));
  bytes.fill(0xFF);
  EXPECT_EQ(digest_hex(bytes), std::string(64, 'f'));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 8 + 0x0A);
  EXPECT_EQ(digest_hex(bytes), "0a121a222a323a424a525a626a727a828a929aa2aab2bac2cad2dae2eaf2fa02");
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  deux  mots \n", "deux  mots"},
      {"\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000nom\u3000\u00A0\u0085", "nom"},
      {"\u200Bnom\u200B", "\u200Bnom\u200B"},  // zero-width space is not white space
      {"\u00A1x\u2030", "\u00A1x\u2030"},      // neighbours of white space characters
      {"\xC2x\xE2\x80", "\xC2x\xE2\x80"},      // truncated sequences are not white space
      {"@ nom", "@ nom"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trim_white_space(input), expected) << input;
}

TEST(CollapseWhiteSpace, JoinsTheWordsWithOneSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\n\u3000", ""},
      {"  deux \t\n mots  ", "deux mots"},
      {"a\u00A0\u2028b\u202Fc", "a b c"},
      {"été\u200Bici", "été\u200Bici"},  // zero-width space is not white space
      {"\u00A1 \u2030", "\u00A1 \u2030"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(collapse_white_space(input), expected) << input;
}

struct NamesCase {
  const char* a;
  const char* b;
  bool equal;
};

TEST(FirstChars, CutsByCharacterNeverInsideOne) {
  const struct {
    std::string_view text;
    std::size_t count;
    std::string_view kept;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 10, "abc"},
      {"", 1, ""},
      {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},                        // two-byte characters
      {"\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE", 1, "\xF0\x9F\x8E\xAE"},  // four-byte characters
      {"ab", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(first_chars(c.text, c.count), c.kept) << c.text << " " << c.count;
}

TEST(NamesEqualIgnoreCase, ComparesNormalisedNames) {
  const NamesCase cases[] = {
      {"  @@Streamer \u00A0", "streamer", true},
      {"streamer", "streamér", false},
      {"\t@STREAMER\n", "@streamer", true},
      {"stream er", "streamer", false},
      {"", " @ ", true},
      {"@", "", true},
      // Full case mapping: a capital letter may lower-case to several characters, and a final
      // sigma lower-cases to its final form.
      {"\u0130stanbul", "i\u0307stanbul", true},
      {"\u0130stanbul", "istanbul", false},
      {"\u1E9E", "\u00DF", true},
      {"STRASSE", "stra\u00DFe", false},
      {"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3", "\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C2", true},
      {"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3", "\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C3", false},
  };
  for (const NamesCase& c : cases) {
    EXPECT_EQ(names_equal_ignore_case(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(names_equal_ignore_case(c.b, c.a), c.equal) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
  // Names longer than a string's inner buffer, already in lower case (nothing to change) or trimmed
  // of a leading @: their keys are their own (under AddressSanitizer, a key read after the text it
  // was taken from went away is a fault).
  const std::string long_name(200, 'x');
  EXPECT_TRUE(names_equal_ignore_case(long_name, long_name));
  EXPECT_TRUE(names_equal_ignore_case("@" + long_name, " " + long_name));
  EXPECT_FALSE(names_equal_ignore_case(long_name, long_name + "y"));
  EXPECT_TRUE(names_equal_ignore_case(std::string(1 << 20, 'a'), std::string(1 << 20, 'A')));
}

// Protocol names (schemes, hosts, header names, extensions) compare without regard to the case of
// their ASCII letters only: other bytes, UTF-8 included, never fold, and neighbours of the letter
// ranges ("@[`{") stay apart from the letters.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("HTTPS://Example.COM/Path?Q=1"), "https://example.com/path?q=1");
  EXPECT_EQ(ascii_lower("\u00C9COLE.MP3 \u0130"), "\u00C9cole.mp3 \u0130");
  EXPECT_EQ(ascii_lower(std::string_view("A\0B", 3)), std::string_view("a\0b", 3));
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_lower('\xC9'), '\xC9');

  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true},
      {"", "", true},
      {"GAME.EXE", "game.exe", true},
      {"\xC3\x89", "\xC3\xA9", false},
      {"@[", "`{", false},
      {"abc", "abcd", false},
      {"key_a", "KEY_A", true},
      {"Z", "z", true},
      {"z", "[", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
  EXPECT_TRUE(ascii_istarts_with("HTTPS://x", "https://"));
  EXPECT_FALSE(ascii_istarts_with("http", "https://"));
  EXPECT_TRUE(ascii_iends_with("Game.EXE", ".exe"));
  EXPECT_FALSE(ascii_iends_with("exe", ".exe"));
  EXPECT_FALSE(ascii_iends_with("game.ex\xC3\xA9", ".ex\xC3\x89"));
}

TEST(Utf8Lossy, InvalidSubsequencesBecomeOneReplacementEachAndTheRestStays) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain \t text", "plain \t text"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\uFFFDb"},
      {"\xC3\x28", "\uFFFD("},
      {"a\xF0\x9F\x98"
       "b",
       "a\uFFFDb"},                                      // truncated: one replacement
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"end\xE2\x82", "end\uFFFD"},
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(Text, WithoutByteOrderMarkRemovesOneLeadingMarkOnly) {
  EXPECT_EQ(without_byte_order_mark("\xEF\xBB\xBF{}"), "{}");
  EXPECT_EQ(without_byte_order_mark("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "\xEF\xBB\xBF{}");
  EXPECT_EQ(without_byte_order_mark("{}\xEF\xBB\xBF"), "{}\xEF\xBB\xBF");
  EXPECT_EQ(without_byte_order_mark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(without_byte_order_mark(""), "");
}

// Outside text quoted into a log line or a message can never start a line of its own.
TEST(Text, QuotedTextEscapesWhatCouldBreakALine) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"Léa \"la\" \\ 🌹", R"("Léa \"la\" \\ 🌹")"},
      {"a\nb\r\tc", R"("a\nb\r\tc")"},
      {std::string_view("x\0y", 3), R"("x\0y")"},
      {"\x1b[31m\x7f", R"("\u{1b}[31m\u{7f}")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_text(c.in), c.out) << c.in;
}

// What a message repeats of an outside text: a short part, whole characters, and every control
// character shown, so that a NUL neither ends the sentence nor hides the rest.
TEST(Text, TextExcerptIsShortVisibleAndWhole) {
  struct Case {
    std::string in;
    std::size_t max_chars;
    std::string out;
  };
  const Case cases[] = {
      {"", 80, ""},
      {"jour", 80, "jour"},
      {"Léa \"la\" \\ 🌹", 80, "Léa \"la\" \\ 🌹"},  // quotes and backslashes stay as typed
      {std::string("jour\0x", 6), 80, "jour\\0x"},
      {"a\nb\x1b\x7f", 80, "a\\nb\\u{1b}\\u{7f}"},
      {"ééééé", 3, "ééé…"},  // counted in characters, never cut inside one
      {"🌹🌹", 2, "🌹🌹"},       // exactly as long: nothing left out
      {"ab\xFF\xFE"
       "cd",
       80, "ab\uFFFD\uFFFDcd"},  // invalid UTF-8 shown as U+FFFD
      {std::string(1 << 20, 'x'), 80, std::string(80, 'x') + "…"},
      {std::string(100, '\0'), 2, "\\0\\0…"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_excerpt(c.in, c.max_chars), c.out) << c.in.substr(0, 20);
  EXPECT_EQ(text_excerpt(std::string(81, 'y')), std::string(80, 'y') + "…");
}

TEST(CleanWordList, CleansCutsAndDropsRepeatsButForCase) {
  const std::vector<std::string> words = {
      "  Gros  ", "gROS", "", "ma\x01l", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", std::string(80, 'x')};
  EXPECT_EQ(clean_word_list(words, 200, 60),
            (std::vector<std::string>{"Gros", "mal", "\xC3\x89T\xC3\x89", std::string(60, 'x')}))
      << "accented capitals repeat their small forms";
  EXPECT_EQ(clean_word_list(words, 2, 60), (std::vector<std::string>{"Gros", "mal"}));
  const std::vector<std::string> spaces = {" ", "\t"};
  EXPECT_TRUE(clean_word_list(spaces, 200, 60).empty());
}

// A word cut where visible text goes past the limit keeps the white space it ends on; the next
// load trimmed it, so a stored word changed across a restart.
TEST(CleanWordList, AWordCutOnWhiteSpaceReadsBackTheSame) {
  const std::string head(59, 'a');
  const struct {
    std::string word;
    std::string kept;
  } cases[] = {
      {head + " suite", head},
      {head + "\u3000suite", head},
      {head + "\u00A0suite", head},
      {"  " + head + "b suite", head + "b"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> once = clean_word_list(std::vector<std::string>{c.word}, 10, 60);
    EXPECT_EQ(once, std::vector<std::string>{c.kept}) << c.word;
    EXPECT_EQ(clean_word_list(once, 10, 60), once) << c.word;
  }
}

TEST(FoldText, WritesTheComparisonForm) {
  const struct {
    const char* input;
    const char* folded;
  } cases[] = {
      {"Élève À l'ÉCOLE", "eleve a l'ecole"},
      {"Straße Æsir Œuvre", "strasse aesir oeuvre"},
      {"ÇćČ ďĐ ēĘĚ īÏ ñŃŇ øŌ śŞŠ ūŮ ýŸ źŻŽ", "ccc dd eee ii nnn oo sss uu yy zzz"},
      {"ＡＢＣ！ｚ～", "abc!z~"},
      {"e\u0301\u036F\u0370", "e\u0371"},  // marks of the range dropped, the next letter lower-cased
      {"İ", "i"},                          // its full mapping is "i" and a dot above
      {"ΣΑΣ", "σασ"},                      // without context: no final sigma
      {"Ⅻ 日本 🎉", "ⅻ 日本 🎉"},
      {"\xFF", "\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_text(c.input), c.folded) << c.input;
}

TEST(FoldText, NfkcMakesCompatibilityFormsPlain) {
  EXPECT_EQ(to_nfkc("！ｒｏｓｅ ﬁ e\u0301"), "!rose fi \u00e9");
  EXPECT_EQ(to_nfkc("plain"), "plain");
}

TEST(FoldText, WordTokensAreRunsOfLettersAndDigits) {
  const struct {
    const char* input;
    std::vector<std::string> tokens;
  } cases[] = {
      {"L'Été-2024", {"l", "ete", "2024"}},
      {"  ¡Hola!!  ", {"hola"}},
      {"x²+ⅻ=日本", {"x²", "ⅻ", "日本"}},
      {"…—;", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(word_tokens(c.input), c.tokens) << c.input;
}

TEST(CleanSingleLine, MakesEveryWhiteSpaceAPlainSpaceBeforeCleaning) {
  EXPECT_EQ(clean_single_line("\tun\ndeux\u00A0trois\u2028quatre\r\n"), "un deux trois quatre");
  EXPECT_EQ(clean_single_line("a\u200Bb\x01"
                              "c"),
            "abc");
}

TEST(FoldForMatching, PlainLowerCaseLatinForLookAlikes) {
  const struct {
    const char* input;
    const char* folded;
  } cases[] = {
      {"", ""},
      {"deja en minuscules", "deja en minuscules"},
      {"ＨＥＬＬＯ", "hello"},    // full-width forms through NFKC, then lower case
      {"ᴄᴏᴅᴇ", "code"},           // small capitals
      {"ТОР", "top"},             // Cyrillic capitals, lowered then mapped
      {"ÉTÉ", "été"},             // accents stay
      {"\xC4\xB0", "i\xCC\x87"},  // İ: its full mapping, i and a combining dot above
      {"ﬁn ²", "fin 2"},          // ligature and superscript through NFKC
      {"αβγ ѕꜱ", "aby ss"},
      {"!RoLL \xF0\x9F\x8E\xB2", "!roll \xF0\x9F\x8E\xB2"},
      {"\xFF", "\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_for_matching(c.input), c.folded) << c.input;
}

TEST(HasAlphanumeric, LettersAndDigitsOfAnyScript) {
  EXPECT_TRUE(has_alphanumeric("?! 1"));
  EXPECT_TRUE(has_alphanumeric("日本"));
  EXPECT_TRUE(has_alphanumeric("Ⅻ"));
  EXPECT_FALSE(has_alphanumeric("?! \xF0\x9F\x98\x80 …"));
  EXPECT_FALSE(has_alphanumeric(""));
}

TEST(CleanWordList, RepeatsCompareFolded) {
  const std::vector<std::string> words = {"Élodie", "elodie", "ELODIE ", "Straße", "strasse"};
  EXPECT_EQ(clean_word_list(words, 500, 60), (std::vector<std::string>{"Élodie", "Straße"}));
}

}  // namespace
}  // namespace trovalen

namespace trovalen {
namespace {

// Plain ASCII handles take a path of their own without the Unicode tables: the same answers as
// the others for the same kinds of input.
TEST(NormalizeHandle, AsciiAndUnicodeHandlesFollowTheSameRules) {
  struct Case {
    std::string handle;
    std::optional<std::string> key;
  };
  const std::string ascii_64(64, 'A');
  const std::string unicode_64 = [] {
    std::string out;
    for (int i = 0; i < 64; ++i) out += "É";
    return out;
  }();
  const Case cases[] = {
      {"Lea_Stream", "lea_stream"},
      {"  @@Lea  ", std::nullopt},  // an "@" left after the first
      {" @Lea.42 ", "lea.42"},
      {"\t@ Lea\n", "lea"},
      {"Léa_Stream", "léa_stream"},
      {"ÉLODIE", "élodie"},
      {"lea stream", std::nullopt},
      {"léa stream", std::nullopt},
      {"lea\tstream", std::nullopt},
      {"lea\x01x", std::nullopt},
      {"lea\x7Fx", std::nullopt},
      {"lé\x7Fx", std::nullopt},
      {"lea\u00A0x", std::nullopt},  // a no-break space
      {"lea@x", std::nullopt},
      {"lé@x", std::nullopt},
      {"", std::nullopt},
      {"@", std::nullopt},
      {ascii_64, std::string(64, 'a')},
      {ascii_64 + "B", std::nullopt},
      {unicode_64,
       [] {
         std::string out;
         for (int i = 0; i < 64; ++i) out += "é";
         return out;
       }()},
      {unicode_64 + "B", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_handle(c.handle), c.key) << c.handle;
}

TEST(ToLowerUnicode, AsciiAndOtherTextsLowerCaseAlike) {
  EXPECT_EQ(to_lower_unicode("Hello WORLD 42 !@#"), "hello world 42 !@#");
  EXPECT_EQ(to_lower_unicode("ÉCOLE Ünd İ"), "école ünd i̇");
  EXPECT_EQ(to_lower_unicode(""), "");
  EXPECT_EQ(to_lower_unicode(std::string_view("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace trovalen
