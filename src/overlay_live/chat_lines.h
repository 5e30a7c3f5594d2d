// The chat lines and recent events the overlays show: one bounded log of chat lines and one of
// recent events (follows, shares, subscriptions, gifts, game results), filled as the live goes
// and read through each overlay's own settings, so that a change of settings applies to the
// history at once. Also the chat filter those reads use: commands, blocked words and links.
#pragma once

#include "base/chat_text.h"
#include "overlay_live/text_hashes.h"
#include "overlay_store/game_state.h"
#include "overlay_store/settings_feeds.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovalen::overlay_live {

using overlay_store::ChatSettings;
using overlay_store::EventsSettings;
using overlay_store::Viewer;

inline constexpr std::size_t kChatLogLines = 100;
inline constexpr std::size_t kRecentLogEntries = 50;
inline constexpr std::size_t kChatTextChars = 200;
inline constexpr std::size_t kChatNickChars = 64;

// ---- Blocked words and links ---------------------------------------------------------------------

// A compiled list of blocked words: each word as its word tokens, matched against the words of a
// text whatever the punctuation, case and accents (a phrase matches the same words in a row).
class BlockedWords {
 public:
  explicit BlockedWords(std::vector<std::vector<std::string>> token_lists);
  // Whether a blocked word occurs in the text as whole words.
  [[nodiscard]] bool contains_blocked_word(std::string_view text) const;
  // The same, or with the text's emoji removed.
  [[nodiscard]] bool text_blocked(std::string_view text) const {
    return trovalen::tts_text_blocked(token_lists_, text);
  }

 private:
  std::vector<std::vector<std::string>> token_lists_;
};

// The matcher of a word list; none when no word gives a token (a word of only punctuation or
// emoji never matches anything).
[[nodiscard]] std::shared_ptr<const BlockedWords> compile_blocked_words(std::span<const std::string> words);

// Whether the text holds a blocked word, as it is or with its emoji removed (so that an emoji
// inside a word does not hide it). False without a matcher.
[[nodiscard]] bool tts_text_blocked(const BlockedWords* matcher, std::string_view text);

// The text with every web link (a web scheme or "www." address, or a name on a known top-level
// domain with its path) replaced by one space. Letter case is ignored.
using trovalen::replace_links;

// The text a chat overlay shows for a message, or none when it is hidden: a command (first
// character "!" or "！") when commands are hidden, a blocked word, nothing left once links are
// removed. White space is collapsed. Pure: safe to run outside any lock.
[[nodiscard]] std::optional<std::string> filter_chat_text(std::string_view text, bool hide_commands, bool hide_links,
                                                          const BlockedWords* matcher);

// ---- Chat log ----------------------------------------------------------------------------------

// The author of a chat message.
struct ChatAuthor {
  Viewer user;
  bool moderator = false;
  bool subscriber = false;
};

// One accepted line; immutable once built and shared by the snapshots that show it.
struct ChatLine {
  Viewer user;
  std::string text;  // white space made plain, cleaned, at most 200 characters, not trimmed
  std::uint64_t seq = 0;
  std::uint64_t at_ms = 0;
  std::uint16_t hue = 0;  // 0 to 359
  bool moderator = false;
  bool subscriber = false;
};

// The last 100 accepted lines, oldest first. `seq_counter` only grows. A copy is cheap (the lines
// are shared): a reader copies the log under the lock and filters after releasing it.
struct ChatLog {
  std::deque<std::shared_ptr<const ChatLine>> lines;
  std::uint64_t seq_counter = 0;
  friend bool operator==(const ChatLog&, const ChatLog&) = default;
};

// Appends a message; false (nothing logged, no seq drawn) when the author has no id or the
// message cleans to nothing.
bool push_chat_line(ChatLog& log, const ChatAuthor& author, std::string_view text, std::uint64_t now_ms);

// A line as an overlay shows it: the shared line and its filtered text.
struct VisibleChatLine {
  std::shared_ptr<const ChatLine> line;
  std::string text;
};

// The lines a chat overlay shows, oldest first: the newest that are not older than its lifetime
// and that its filter keeps, at most `max_messages` (at least one).
[[nodiscard]] std::vector<VisibleChatLine> visible_chat_lines(const ChatLog& log, const ChatSettings& settings,
                                                              const BlockedWords* matcher, std::uint64_t now_ms);

// ---- Recent events -----------------------------------------------------------------------------

struct RecentFollow {
  friend bool operator==(const RecentFollow&, const RecentFollow&) = default;
};
struct RecentShare {
  friend bool operator==(const RecentShare&, const RecentShare&) = default;
};
struct RecentSubscribe {
  std::uint32_t months = 0;
  friend bool operator==(const RecentSubscribe&, const RecentSubscribe&) = default;
};
struct RecentGift {
  std::string name;
  std::uint64_t gift_id = 0;
  std::uint32_t diamonds = 0;  // per gift
  std::uint64_t count = 1;     // at least 1
  std::uint64_t total = 0;     // count times diamonds
  friend bool operator==(const RecentGift&, const RecentGift&) = default;
};
// The outcome of a game or draw overlay.
struct RecentResult {
  std::string overlay_name;
  std::string text;
  friend bool operator==(const RecentResult&, const RecentResult&) = default;
};
using RecentWhat = std::variant<RecentFollow, RecentShare, RecentSubscribe, RecentGift, RecentResult>;

struct RecentEntry {
  Viewer user;
  RecentWhat what;
  std::uint64_t seq = 0;
  std::uint64_t at_ms = 0;
  friend bool operator==(const RecentEntry&, const RecentEntry&) = default;
};

// The last 50 entries, oldest first. `seq_counter` only grows.
struct RecentLog {
  std::deque<RecentEntry> entries;
  std::uint64_t seq_counter = 0;
  friend bool operator==(const RecentLog&, const RecentLog&) = default;
};

void push_recent_entry(RecentLog& log, Viewer user, RecentWhat what, std::uint64_t now_ms);

// The entries an events overlay shows, newest first: those of the kinds it shows (gifts from
// `min_diamonds` in total), at most `max_entries` (at least one). Pointers into the log: the
// caller copies them before releasing the lock.
[[nodiscard]] std::vector<const RecentEntry*> visible_recent_entries(const RecentLog& log,
                                                                     const EventsSettings& settings);

}  // namespace trovalen::overlay_live
