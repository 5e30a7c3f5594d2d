// The chat-command patterns of the rules: streamers write them, so they are compiled with
// Unicode-aware classes and matched under limits that stop a pattern with runaway backtracking
// from stalling the live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace trovalen::engine::internal {

// Backtracking steps and nesting depth one match may use; a match that reaches either is taken
// as no match.
inline constexpr std::uint32_t kChatMatchLimit = 100'000;
inline constexpr std::uint32_t kChatDepthLimit = 2'000;

class ChatPattern {
 public:
  // Compiles with UTF-8 and Unicode properties for \d, \s, \w and \b; the error is the
  // compiler's own message.
  static std::expected<ChatPattern, std::string> compile(std::string_view pattern);

  // Whether the pattern matches somewhere in `text`. Text that is not valid UTF-8 never matches.
  [[nodiscard]] bool matches(std::string_view text) const;

 private:
  struct CodeFree {
    void operator()(pcre2_real_code_8* code) const noexcept;
  };
  struct MatchDataFree {
    void operator()(pcre2_real_match_data_8* data) const noexcept;
  };
  ChatPattern() = default;

  std::unique_ptr<pcre2_real_code_8, CodeFree> code_;
  // Owned by the pattern so that a match allocates nothing; an engine is used by one task at a time.
  std::unique_ptr<pcre2_real_match_data_8, MatchDataFree> match_data_;
};

// The command word a chat line opens with: what follows its "!" (after white space) up to the
// next white space, white space being what the rules' patterns take for \s; none when the line
// does not open with "!" or is not valid UTF-8. A view into `text`.
[[nodiscard]] std::optional<std::string_view> command_token(std::string_view text);

// The key of a command word: its characters case-folded one by one (Unicode simple folding), so
// that words a caseless pattern takes for each other have one key and others do not.
[[nodiscard]] std::string command_key(std::string_view word);

// The NFKC normal form of a text (full-width letters become plain ones), or none when it is the
// text itself; invalid UTF-8 is read leniently.
[[nodiscard]] std::optional<std::string> nfkc_form(std::string_view text);

}  // namespace trovalen::engine::internal
