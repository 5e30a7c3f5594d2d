#include "base/chat_text.h"

#include "base/text.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace trovalen {
namespace {

// Chat texts come from anyone: a match that runs this long is taken as no link.
constexpr std::uint32_t kLinkMatchLimit = 100'000;
constexpr std::uint32_t kLinkDepthLimit = 2'000;

// The compiled link pattern, shared read-only by every thread.
struct CompiledLinkPattern {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;

  CompiledLinkPattern() {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kLinkPattern.data()), kLinkPattern.size(), PCRE2_UTF | PCRE2_UCP,
                         &error, &offset, nullptr);
    // The pattern is ours and fixed: failing to compile it is a build fault ("link regex").
    if (code == nullptr) std::abort();
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter matches the same
    context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kLinkMatchLimit);
    pcre2_set_depth_limit(context, kLinkDepthLimit);
  }
  ~CompiledLinkPattern() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
  CompiledLinkPattern(const CompiledLinkPattern&) = delete;
  CompiledLinkPattern& operator=(const CompiledLinkPattern&) = delete;
};

const CompiledLinkPattern& compiled_link_pattern() {
  static const CompiledLinkPattern pattern;
  return pattern;
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};

// Calls `found(start, end)` for each link of a valid UTF-8 text, left to right. The text is
// valid by construction (utf8_lossy), so the engine's own check, which reads the rest of the text
// at every call, is skipped: a line of many links costs its length, not its length times its links.
template <class Found>
void for_each_link(const std::string& subject, Found&& found) {
  const CompiledLinkPattern& pattern = compiled_link_pattern();
  const std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(pattern.code, nullptr));
  std::size_t at = 0;
  while (at < subject.size()) {
    const int matched = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), at,
                                    PCRE2_NO_UTF_CHECK, match.get(), pattern.context);
    // No match, or a match past its limits: the rest holds no link.
    if (matched <= 0) return;
    const PCRE2_SIZE* span = pcre2_get_ovector_pointer(match.get());
    found(static_cast<std::size_t>(span[0]), static_cast<std::size_t>(span[1]));
    at = std::max<std::size_t>(span[1], span[0] + 1);
  }
}

// Decodes the next character of `text` at `i` (advancing it); -1 for an invalid byte.
std::int32_t next_char(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t need = 0;
  std::int32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return -1;
  }
  if (i + need >= text.size()) {
    ++i;
    return -1;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += need + 1;
  return cp;
}

// The text with each emoji character replaced by `replacement` (none: removed).
std::string map_emoji(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const std::int32_t c = next_char(text, i);
    if (c >= 0 && is_speech_emoji(static_cast<char32_t>(c))) {
      out += replacement;
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// The text as the link pattern reads it: each emoji character turned into as many "!" as it has
// bytes, so that every offset stays that of the text. A few emoji count as letters or digits for
// the pattern's word boundary ("ℹ", "❶"): glued before an address they would hide its start and
// leave "www." behind; as punctuation they end a word, as the other emoji do.
std::string link_probe(const std::string& subject) {
  std::string probe = subject;
  std::size_t i = 0;
  while (i < probe.size()) {
    const std::size_t start = i;
    const std::int32_t c = next_char(probe, i);
    if (c >= 0 && is_speech_emoji(static_cast<char32_t>(c))) probe.replace(start, i - start, i - start, '!');
  }
  return probe;
}

}  // namespace

std::string replace_links(std::string_view text) {
  const std::string subject = utf8_lossy(text);
  std::string out;
  std::size_t kept = 0;
  for_each_link(link_probe(subject), [&](std::size_t start, std::size_t end) {
    out.append(subject, kept, start - kept);
    out += ' ';
    kept = end;
  });
  if (kept == 0) return subject;
  out.append(subject, kept);
  return out;
}

bool has_link(std::string_view text) {
  bool found = false;
  for_each_link(link_probe(utf8_lossy(text)), [&](std::size_t, std::size_t) { found = true; });
  return found;
}

bool is_speech_emoji(char32_t c) noexcept {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2190 && c <= 0x21FF) ||
         (c >= 0x25A0 && c <= 0x25FF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2B00 && c <= 0x2BFF) ||
         (c >= 0x2900 && c <= 0x297F) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0x00A9 || c == 0x00AE || c == 0x200D || c == 0x20E3 || c == 0x2122 || c == 0x2139 || c == 0x24C2 ||
         c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

std::string without_speech_emoji(std::string_view text) { return map_emoji(text, ""); }

std::string emoji_to_spaces(std::string_view text) { return map_emoji(text, " "); }

std::vector<BannedTokens> banned_word_tokens(std::span<const std::string> words) {
  std::vector<BannedTokens> lists;
  for (const std::string& word : words) {
    BannedTokens tokens = word_tokens(word);
    if (!tokens.empty()) lists.push_back(std::move(tokens));
  }
  return lists;
}

bool contains_banned_word(std::span<const BannedTokens> banned, std::string_view text) {
  if (banned.empty()) return false;
  const std::vector<std::string> words = word_tokens(text);
  for (const BannedTokens& tokens : banned) {
    if (std::search(words.begin(), words.end(), tokens.begin(), tokens.end()) != words.end()) return true;
  }
  return false;
}

bool tts_text_blocked(std::span<const BannedTokens> banned, std::string_view text) {
  if (banned.empty()) return false;
  return contains_banned_word(banned, text) || contains_banned_word(banned, without_speech_emoji(text));
}

BannedWordIndex::BannedWordIndex(std::vector<BannedTokens> entries) : entries_(std::move(entries)) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].empty()) by_first_token_[entries_[i].front()].push_back(i);
  }
}

bool BannedWordIndex::contains_words(const std::vector<std::string>& words) const {
  for (std::size_t at = 0; at < words.size(); ++at) {
    const auto found = by_first_token_.find(words[at]);
    if (found == by_first_token_.end()) continue;
    for (std::size_t index : found->second) {
      const BannedTokens& tokens = entries_[index];
      if (tokens.size() <= words.size() - at && std::equal(tokens.begin(), tokens.end(), words.begin() + at)) {
        return true;
      }
    }
  }
  return false;
}

bool BannedWordIndex::contains(std::string_view text) const {
  return !entries_.empty() && contains_words(word_tokens(text));
}

bool BannedWordIndex::blocks(std::string_view text) const {
  if (entries_.empty()) return false;
  if (contains(text)) return true;
  const std::string plain = without_speech_emoji(text);
  return plain.size() != text.size() && contains(plain);
}

}  // namespace trovalen
