#include "overlay_live/chat_lines.h"

#include "base/chat_text.h"
#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace trovalen::overlay_live {
namespace {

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
  return contains_banned_word(token_lists_, text);
}

std::shared_ptr<const BlockedWords> compile_blocked_words(std::span<const std::string> words) {
  std::vector<BannedTokens> token_lists = banned_word_tokens(words);
  if (token_lists.empty()) return nullptr;
  return std::make_shared<const BlockedWords>(std::move(token_lists));
}

bool tts_text_blocked(const BlockedWords* matcher, std::string_view text) {
  return matcher != nullptr && matcher->text_blocked(text);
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
  // The same avatars come back with every line of a viewer, and the check parses the whole address.
  static const gifts::CdnImageUrlCache avatars;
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
              .avatar = author.user.avatar ? avatars.check(*author.user.avatar) : std::nullopt,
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
