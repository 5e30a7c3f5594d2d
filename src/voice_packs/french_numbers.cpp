#include "voice_packs/french_numbers.h"

#include "base/text.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>
#include <unicode/uchar.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace trovalen::voice_packs {
namespace {

constexpr std::array<std::string_view, 17> kUnits = {"zéro",  "un",     "deux",     "trois",  "quatre", "cinq",
                                                     "six",   "sept",   "huit",     "neuf",   "dix",    "onze",
                                                     "douze", "treize", "quatorze", "quinze", "seize"};
constexpr std::array<std::string_view, 7> kTens = {"", "", "vingt", "trente", "quarante", "cinquante", "soixante"};

struct Scale {
  std::uint64_t value;
  std::string_view singular;
  std::string_view plural;
};
constexpr std::array<Scale, 3> kScales = {Scale{1'000'000'000, "milliard", "milliards"},
                                          Scale{1'000'000, "million", "millions"}, Scale{1'000, "mille", "mille"}};

// ---- Code points -----------------------------------------------------------------------------

// The code point at `at` of valid UTF-8 and its length in bytes.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {first, 1};
  if (first < 0xE0 && at + 1 < text.size()) return {static_cast<char32_t>(((first & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
  if (first < 0xF0 && at + 2 < text.size()) {
    return {static_cast<char32_t>(((first & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)), 3};
  }
  if (at + 3 < text.size()) {
    return {static_cast<char32_t>(((first & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                                  (byte(3) & 0x3F)),
            4};
  }
  return {U'\uFFFD', 1};
}

bool has_property(char32_t c, UProperty property) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}
bool is_letter(char32_t c) { return has_property(c, UCHAR_ALPHABETIC); }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// ---- Patterns --------------------------------------------------------------------------------

// One compiled pattern, shared by every thread once built.
class Pattern {
 public:
  explicit Pattern(std::string_view source) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), PCRE2_UTF | PCRE2_UCP, &error,
                          &offset, nullptr);
    if (code_ == nullptr) throw std::logic_error("normalize regex");
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // the interpreter matches the same without it
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() { pcre2_code_free(code_); }

  // The captures of one match: group i, or none when it took no part.
  using Groups = std::vector<std::optional<std::string_view>>;

  // Every match replaced by what `replace` gives for it, left to right, matches not overlapping.
  [[nodiscard]] std::string replace_all(std::string_view text,
                                        const std::function<std::string(const Groups&)>& replace) const {
    struct MatchDataFree {
      void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
    };
    const std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code_, nullptr));
    std::string out;
    std::size_t copied = 0;
    std::size_t at = 0;
    Groups groups;
    while (at <= text.size()) {
      const int found = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at,
                                    PCRE2_NO_UTF_CHECK, data.get(), nullptr);
      if (found < 0) break;
      const PCRE2_SIZE* span = pcre2_get_ovector_pointer(data.get());
      const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
      groups.assign(pairs, std::nullopt);
      for (std::uint32_t i = 0; i < pairs && i < static_cast<std::uint32_t>(found); ++i) {
        if (span[2 * i] != PCRE2_UNSET) groups[i] = text.substr(span[2 * i], span[2 * i + 1] - span[2 * i]);
      }
      out.append(text.substr(copied, span[0] - copied));
      out += replace(groups);
      copied = span[1];
      // None of the patterns matches an empty text; the guard keeps a scan moving regardless.
      at = span[1] > span[0] ? span[1] : span[1] + 1;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    out.append(text.substr(copied));
    return out;
  }

 private:
  pcre2_code* code_ = nullptr;
};

const Pattern& thousands_pattern() {
  static const Pattern pattern(R"(\b(\d{1,3})((?:[ .]\d{3})+)\b)");
  return pattern;
}
const Pattern& ordinal_pattern() {
  static const Pattern pattern(R"(\b(\d{1,6})(ères|ère|ers|er|re|res|èmes|ème|emes|eme|es|e|è)\b)");
  return pattern;
}
const Pattern& hour_pattern() {
  static const Pattern pattern(R"(\b([01]?\d|2[0-3]) ?[hH] ?([0-5]\d)?\b)");
  return pattern;
}
const Pattern& thousand_suffix_pattern() {
  static const Pattern pattern(R"(\b(\d+)(?:[.,](\d+))? ?[kK]\b)");
  return pattern;
}
const Pattern& multiplier_pattern() {
  static const Pattern pattern(R"((?i)\bx ?(\d{1,6})\b|\b(\d{1,6}) ?x\b)");
  return pattern;
}
const Pattern& money_after_pattern() {
  static const Pattern pattern(R"((\d+)(?:[.,](\d{1,2}))? ?([€$£]))");
  return pattern;
}
const Pattern& money_before_pattern() {
  static const Pattern pattern(R"(([€$£]) ?(\d+)(?:[.,](\d{1,2}))?)");
  return pattern;
}
const Pattern& percent_pattern() {
  static const Pattern pattern(R"((\d+)(?:[.,](\d+))? ?%)");
  return pattern;
}
const Pattern& decimal_pattern() {
  static const Pattern pattern(R"(\b(\d+)[.,](\d+)\b)");
  return pattern;
}
const Pattern& digits_pattern() {
  static const Pattern pattern(R"(\d+)");
  return pattern;
}
const Pattern& space_pattern() {
  static const Pattern pattern(R"(\s+)");
  return pattern;
}

// ---- Words -----------------------------------------------------------------------------------

std::string below_hundred_to_words(std::uint64_t r) {
  if (r <= 16) return std::string(kUnits[r]);
  if (r <= 19) return fmt::format("dix-{}", kUnits[r - 10]);
  if (r <= 69) {
    const std::string_view tens = kTens[r / 10];
    const std::uint64_t unit = r % 10;
    if (unit == 0) return std::string(tens);
    if (unit == 1) return fmt::format("{} et un", tens);
    return fmt::format("{}-{}", tens, kUnits[unit]);
  }
  if (r <= 79) {
    if (r == 71) return "soixante et onze";
    return fmt::format("soixante-{}", below_hundred_to_words(r - 60));
  }
  if (r == 80) return "quatre-vingts";
  return fmt::format("quatre-vingt-{}", below_hundred_to_words(r - 80));
}

// n from 1 to 999; `final` when the group ends the number (not before "mille").
std::string below_thousand_to_words(std::uint64_t n, bool final) {
  const std::uint64_t h = n / 100;
  const std::uint64_t r = n % 100;
  const std::string tens = r == 80 && !final ? std::string("quatre-vingt") : below_hundred_to_words(r);
  if (h == 0) return tens;
  if (h == 1) return r == 0 ? std::string("cent") : fmt::format("cent {}", tens);
  if (r == 0) return fmt::format("{} cent{}", kUnits[h], final ? "s" : "");
  return fmt::format("{} cent {}", kUnits[h], tens);
}

// The value of a run of digits whose every character is an ASCII digit; zero otherwise.
std::uint64_t whole_value(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string ascii_digits_of(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

// ---- Steps -----------------------------------------------------------------------------------

bool is_calmed_mark(char32_t c) { return c == U'!' || c == U'.' || c == U'?' || c == U'\u2026'; }

// Runs of marks keep their first; a letter keeps at most two copies in a row.
std::string calm_repeats(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t last_written = 0;
  bool wrote = false;
  char32_t previous = 0;
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, length] = decode(text, at);
    run = at > 0 && c == previous ? run + 1 : 1;
    previous = c;
    const std::string_view bytes = text.substr(at, length);
    at += length;
    if (is_calmed_mark(c)) {
      if (wrote && is_calmed_mark(last_written)) continue;
    } else if (run >= 3 && is_letter(c)) {
      continue;
    }
    out.append(bytes);
    last_written = c;
    wrote = true;
  }
  return out;
}

std::string plain_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, length] = decode(text, at);
    if (c == U'\u00A0' || c == U'\u202F') {
      out += ' ';
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string ordinal_words(std::string_view number, std::string_view suffix) {
  const std::string lower = ascii_lower(suffix);
  std::string word;
  if (number == "1") {
    word = lower.starts_with("r") || lower.starts_with("èr") ? "première" : "premier";
  } else {
    std::string w = digits_to_words(number);
    if (w.ends_with("quatre-vingts")) w.pop_back();
    if (w.ends_with(" cents") || w == "cents") {
      while (w.ends_with('s')) w.pop_back();
    }
    if (w == "un") {
      word = "unième";
    } else if (w.ends_with("cinq")) {
      word = fmt::format("{}cinquième", std::string_view(w).substr(0, w.size() - 4));
    } else if (w.ends_with("neuf")) {
      word = fmt::format("{}neuvième", std::string_view(w).substr(0, w.size() - 4));
    } else if (w.ends_with('e')) {
      word = fmt::format("{}ième", std::string_view(w).substr(0, w.size() - 1));
    } else {
      word = fmt::format("{}ième", w);
    }
  }
  if (lower.ends_with('s') && !word.ends_with('s')) word += 's';
  return word;
}

// Hours are feminine: "une heure", "vingt et une heures".
std::string hour_words(std::string_view hour, std::optional<std::string_view> minutes) {
  const std::uint64_t h = whole_value(hour);
  std::string text;
  if (h == 1) {
    text = "une heure";
  } else if (h == 0) {
    text = "zéro heure";
  } else {
    std::string words = number_to_words(h);
    if (words.ends_with(" et un")) words += 'e';
    text = fmt::format("{} heure{}", words, "s");
  }
  if (minutes) text = fmt::format("{} {}", text, number_to_words(whole_value(*minutes)));
  return text;
}

std::string thousand_words(std::string_view units, std::optional<std::string_view> decimals) {
  if (decimals) return fmt::format("{} virgule {} mille", digits_to_words(units), decimal_digits_to_words(*decimals));
  const std::string words = digits_to_words(units);
  // One thousand is "mille", never "un mille".
  if (words == "un") return "mille";
  return fmt::format("{} mille", words);
}

std::pair<std::string_view, std::string_view> currency_names(std::string_view sign) {
  if (sign == "£") return {"livre", "livres"};
  if (sign == "$") return {"dollar", "dollars"};
  return {"euro", "euros"};
}

// One pass: underscores made spaces, a space between a letter and an ASCII digit (either way
// round) and between a lower-case and an upper-case letter.
std::string separate_glued(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  char32_t before = 0;
  bool first = true;
  for (std::size_t at = 0; at < text.size();) {
    auto [c, length] = decode(text, at);
    std::string_view bytes = text.substr(at, length);
    at += length;
    if (c == U'_') {
      c = U' ';
      bytes = " ";
    }
    if (!first) {
      const bool split = (is_letter(before) && is_ascii_digit(c)) || (is_ascii_digit(before) && is_letter(c)) ||
                         (has_property(before, UCHAR_LOWERCASE) && has_property(c, UCHAR_UPPERCASE));
      if (split) out += ' ';
    }
    out.append(bytes);
    before = c;
    first = false;
  }
  return out;
}

std::string symbols_as_words(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '#':
      case '*':
      case '/':
      case '<':
      case '>':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '{':
      case '|':
      case '}':
      case '~': out += ' '; break;
      case '%': out += " pour cent "; break;
      case '&': out += " et "; break;
      case '+': out += " plus "; break;
      case '=': out += " égale "; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string number_to_words(std::uint64_t n) {
  if (n == 0) return std::string(kUnits[0]);
  std::string out;
  auto add = [&out](std::string_view piece) {
    if (!out.empty()) out += ' ';
    out.append(piece);
  };
  for (const Scale& scale : kScales) {
    if (n < scale.value) continue;
    const std::uint64_t q = n / scale.value;
    n %= scale.value;
    if (scale.value == 1'000) {
      add(q == 1 ? std::string("mille") : fmt::format("{} mille", below_thousand_to_words(q, false)));
    } else {
      add(fmt::format("{} {}", below_thousand_to_words(q, true), q == 1 ? scale.singular : scale.plural));
    }
  }
  if (n != 0) add(below_thousand_to_words(n, true));
  return out;
}

std::string digits_to_words(std::string_view digits) {
  const std::string ascii = ascii_digits_of(digits);
  if (ascii.empty()) return {};
  if (ascii.size() <= 12) return number_to_words(whole_value(ascii));
  std::string out;
  for (char c : ascii) {
    if (!out.empty()) out += ' ';
    out.append(kUnits[static_cast<std::size_t>(c - '0')]);
  }
  return out;
}

std::string decimal_digits_to_words(std::string_view digits) {
  std::string out;
  std::size_t at = 0;
  while (at < digits.size() && digits[at] == '0') {
    if (!out.empty()) out += ' ';
    out += "zéro";
    ++at;
  }
  if (at < digits.size()) {
    const std::string rest = digits_to_words(digits.substr(at));
    if (!rest.empty()) {
      if (!out.empty()) out += ' ';
      out += rest;
    }
  }
  return out;
}

std::string amount_to_words(std::string_view units, std::optional<std::string_view> cents, std::string_view singular,
                            std::string_view plural) {
  const std::string words = digits_to_words(units);
  // One unit is singular, cents or not ("un euro cinquante"); a round million or milliard takes
  // "de" before its currency ("deux millions d'euros").
  std::string unit(words == "un" ? singular : plural);
  if (words.ends_with("million") || words.ends_with("millions") || words.ends_with("milliard") ||
      words.ends_with("milliards")) {
    const char first = unit.empty() ? ' ' : unit.front();
    const bool vowel = first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u';
    unit = (vowel ? "d'" : "de ") + unit;
  }
  if (cents && cents->find_first_not_of('0') != std::string_view::npos) {
    // One digit after the comma is tens of cents: "1,5 €" is one euro and fifty cents.
    const std::string cent_digits = cents->size() == 1 ? std::string(*cents) + "0" : std::string(*cents);
    return fmt::format("{} {} {}", words, unit, digits_to_words(cent_digits));
  }
  return fmt::format("{} {}", words, unit);
}

std::string normalize_french_numbers(std::string_view input) {
  const std::string valid = utf8_lossy(input);
  std::string text = calm_repeats(valid);
  text = plain_spaces(text);
  using Groups = Pattern::Groups;
  text = thousands_pattern().replace_all(text, [](const Groups& g) {
    std::string out(*g[1]);
    for (char c : *g[2]) {
      if (c != ' ' && c != '.') out += c;
    }
    return out;
  });
  text = ordinal_pattern().replace_all(text, [](const Groups& g) { return ordinal_words(*g[1], *g[2]); });
  text = hour_pattern().replace_all(
      text, [](const Groups& g) { return hour_words(*g[1], g.size() > 2 ? g[2] : std::nullopt); });
  text = thousand_suffix_pattern().replace_all(
      text, [](const Groups& g) { return thousand_words(*g[1], g.size() > 2 ? g[2] : std::nullopt); });
  text = multiplier_pattern().replace_all(text, [](const Groups& g) {
    if (g.size() > 1 && g[1]) return fmt::format("fois {}", digits_to_words(*g[1]));
    return fmt::format("{} fois", digits_to_words(*g[2]));
  });
  text = money_after_pattern().replace_all(text, [](const Groups& g) {
    const auto [singular, plural] = currency_names(*g[3]);
    return amount_to_words(*g[1], g[2], singular, plural);
  });
  text = money_before_pattern().replace_all(text, [](const Groups& g) {
    const auto [singular, plural] = currency_names(*g[1]);
    return amount_to_words(*g[2], g.size() > 3 ? g[3] : std::nullopt, singular, plural);
  });
  text = percent_pattern().replace_all(text, [](const Groups& g) {
    if (g.size() > 2 && g[2]) {
      return fmt::format("{} virgule {} pour cent", digits_to_words(*g[1]), decimal_digits_to_words(*g[2]));
    }
    return fmt::format("{} pour cent", digits_to_words(*g[1]));
  });
  text = decimal_pattern().replace_all(text, [](const Groups& g) {
    return fmt::format("{} virgule {}", digits_to_words(*g[1]), decimal_digits_to_words(*g[2]));
  });
  text = separate_glued(text);
  text = digits_pattern().replace_all(text, [](const Groups& g) { return digits_to_words(*g[0]); });
  text = symbols_as_words(text);
  text = space_pattern().replace_all(text, [](const Groups&) { return std::string(" "); });
  return std::string(trim_white_space(text));
}

}  // namespace trovalen::voice_packs
