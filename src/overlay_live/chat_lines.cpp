#include "overlay_live/chat_lines.h"

#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace trovalen::overlay_live {
namespace {

// The links chat overlays hide: an address with a web scheme or "www." up to the next white
// space, or a dotted name on one of these top-level domains with an optional path.
constexpr std::string_view kLinkPattern =
    R"(\b(?:https?://|www\.)\S+|\b[a-z0-9-]+(?:\.[a-z0-9-]+)*\.)"
    R"((?:com|net|org|fr|io|gg|tv|be|ch|ca|me|co|ly|xyz|link|app|info|tk|ru|de|uk|us|eu|live|shop|site|online)\b(?:/\S*)?)";

// Chat texts come from anyone: a match that runs this long is taken as no link.
constexpr std::uint32_t kLinkMatchLimit = 100'000;
constexpr std::uint32_t kLinkDepthLimit = 2'000;

// The compiled link pattern, shared read-only by every thread; compiled once, on first use.
struct LinkPattern {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;

  LinkPattern() {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kLinkPattern.data()), kLinkPattern.size(),
                         PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, nullptr);
    // The pattern is ours and fixed: failing to compile it is a build fault.
    if (code == nullptr) std::abort();
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter matches the same
    context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, kLinkMatchLimit);
    pcre2_set_depth_limit(context, kLinkDepthLimit);
  }
  ~LinkPattern() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
  LinkPattern(const LinkPattern&) = delete;
  LinkPattern& operator=(const LinkPattern&) = delete;
};

const LinkPattern& link_pattern() {
  static const LinkPattern pattern;
  return pattern;
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};

bool is_speech_emoji(UChar32 c) noexcept {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2190 && c <= 0x21FF) ||
         (c >= 0x25A0 && c <= 0x25FF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2B00 && c <= 0x2BFF) ||
         (c >= 0x2900 && c <= 0x297F) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0x00A9 || c == 0x00AE || c == 0x200D || c == 0x20E3 || c == 0x2122 || c == 0x2139 || c == 0x24C2 ||
         c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// The text without its emoji; none when it holds none. Bytes that are not valid UTF-8 are kept.
std::optional<std::string> without_emoji(std::string_view text) {
  std::string out;
  bool removed = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && is_speech_emoji(c)) {
      removed = true;
      continue;
    }
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  if (!removed) return std::nullopt;
  return out;
}

// The words of a text split at its plain spaces and joined by single spaces.
std::string collapse_spaces(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (!out.empty()) out += ' ';
    out.append(text.substr(start, end - start));
    at = end;
  }
  return out;
}

// Which entries an events overlay shows.
struct RecentShown {
  const EventsSettings& settings;
  bool operator()(const RecentFollow&) const { return settings.follows; }
  bool operator()(const RecentShare&) const { return settings.shares; }
  bool operator()(const RecentSubscribe&) const { return settings.subscribes; }
  bool operator()(const RecentGift& gift) const { return settings.gifts && gift.total >= settings.min_diamonds; }
  bool operator()(const RecentResult&) const { return settings.results; }
};

bool is_command(std::string_view text) noexcept { return text.starts_with('!') || text.starts_with("\uFF01"); }

// The text on one line and cleaned, at most `max_chars`. The shared cleaning trims both ends;
// one leading space is put back when the text opened with white space, because a message that
// opens with a space is not a command.
std::string clean_chat_text(std::string_view text, std::size_t max_chars) {
  const bool opens_with_space = !text.empty() && trim_white_space(text).data() != text.data();
  if (!opens_with_space) return sanitize_text(clean_single_line(text), max_chars);
  std::string cleaned = sanitize_text(clean_single_line(text), max_chars == SIZE_MAX ? max_chars : max_chars - 1);
  if (!cleaned.empty()) cleaned.insert(0, 1, ' ');
  return cleaned;
}

}  // namespace

BlockedWords::BlockedWords(std::vector<std::vector<std::string>> token_lists) : token_lists_(std::move(token_lists)) {}

bool BlockedWords::contains_blocked_word(std::string_view text) const {
  if (token_lists_.empty()) return false;
  const std::vector<std::string> words = word_tokens(text);
  for (const auto& tokens : token_lists_) {
    if (std::search(words.begin(), words.end(), tokens.begin(), tokens.end()) != words.end()) return true;
  }
  return false;
}

std::shared_ptr<const BlockedWords> compile_blocked_words(std::span<const std::string> words) {
  std::vector<std::vector<std::string>> token_lists;
  for (const std::string& word : words) {
    std::vector<std::string> tokens = word_tokens(word);
    if (!tokens.empty()) token_lists.push_back(std::move(tokens));
  }
  if (token_lists.empty()) return nullptr;
  return std::make_shared<const BlockedWords>(std::move(token_lists));
}

bool tts_text_blocked(const BlockedWords* matcher, std::string_view text) {
  if (matcher == nullptr) return false;
  if (matcher->contains_blocked_word(text)) return true;
  const auto plain = without_emoji(text);
  return plain && matcher->contains_blocked_word(*plain);
}

std::string replace_links(std::string_view text) {
  const LinkPattern& pattern = link_pattern();
  const std::string subject = utf8_lossy(text);
  const std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(pattern.code, nullptr));
  std::string out;
  std::size_t at = 0;
  while (at < subject.size()) {
    const int found = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), at, 0,
                                  match.get(), pattern.context);
    // No match, or a match past its limits: the rest stays as it is.
    if (found <= 0) break;
    const PCRE2_SIZE* span = pcre2_get_ovector_pointer(match.get());
    out.append(subject, at, span[0] - at);
    out += ' ';
    at = std::max<std::size_t>(span[1], span[0] + 1);
  }
  if (at < subject.size()) out.append(subject, at);
  return out;
}

std::optional<std::string> filter_chat_text(std::string_view text, bool hide_commands, bool hide_links,
                                            const BlockedWords* matcher) {
  std::string line = clean_chat_text(text, SIZE_MAX);
  if (hide_commands && is_command(line)) return std::nullopt;
  if (tts_text_blocked(matcher, line)) return std::nullopt;
  if (hide_links) line = replace_links(line);
  std::string shown = collapse_spaces(line);
  if (shown.empty() || tts_text_blocked(matcher, shown)) return std::nullopt;
  return shown;
}

bool push_chat_line(ChatLog& log, const ChatAuthor& author, std::string_view text, std::uint64_t now_ms) {
  if (trim_white_space(author.user.id).empty()) return false;
  std::string cleaned = clean_chat_text(text, kChatTextChars);
  if (trim_white_space(cleaned).empty()) return false;
  log.seq_counter = add_saturating(log.seq_counter, 1);
  if (log.lines.size() >= kChatLogLines) log.lines.pop_front();
  log.lines.push_back(std::make_shared<const ChatLine>(ChatLine{
      .user =
          Viewer{
              .id = author.user.id,
              .nick = sanitize_text(author.user.nick, kChatNickChars),
              .avatar = author.user.avatar ? gifts::tiktok_cdn_image_url(*author.user.avatar) : std::nullopt,
          },
      .text = std::move(cleaned),
      .seq = log.seq_counter,
      .at_ms = now_ms,
      .hue = viewer_hue(author.user.id),
      .moderator = author.moderator,
      .subscriber = author.subscriber,
  }));
  return true;
}

std::vector<VisibleChatLine> visible_chat_lines(const ChatLog& log, const ChatSettings& settings,
                                                const BlockedWords* matcher, std::uint64_t now_ms) {
  const std::size_t limit = std::max<std::size_t>(settings.max_messages, 1);
  const std::uint64_t lifetime_ms = mul_saturating(settings.lifetime_s, 1000);
  std::vector<VisibleChatLine> shown;
  for (auto it = log.lines.rbegin(); it != log.lines.rend() && shown.size() < limit; ++it) {
    const auto& line = *it;
    if (lifetime_ms != 0 && now_ms >= add_saturating(line->at_ms, lifetime_ms)) continue;
    auto text = filter_chat_text(line->text, settings.hide_commands, settings.hide_links, matcher);
    if (!text) continue;
    shown.push_back(VisibleChatLine{line, std::move(*text)});
  }
  std::reverse(shown.begin(), shown.end());
  return shown;
}

void push_recent_entry(RecentLog& log, Viewer user, RecentWhat what, std::uint64_t now_ms) {
  log.seq_counter = add_saturating(log.seq_counter, 1);
  if (log.entries.size() >= kRecentLogEntries) log.entries.pop_front();
  log.entries.push_back(
      RecentEntry{.user = std::move(user), .what = std::move(what), .seq = log.seq_counter, .at_ms = now_ms});
}

std::vector<const RecentEntry*> visible_recent_entries(const RecentLog& log, const EventsSettings& settings) {
  const std::size_t limit = std::max<std::size_t>(settings.max_entries, 1);
  std::vector<const RecentEntry*> shown;
  for (auto it = log.entries.rbegin(); it != log.entries.rend() && shown.size() < limit; ++it) {
    if (std::visit(RecentShown{settings}, it->what)) shown.push_back(&*it);
  }
  return shown;
}

}  // namespace trovalen::overlay_live
