#include "engine/internal/chat_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace trovalen::engine::internal {
namespace {

// Shared by every match: a match context is only read during a match.
const pcre2_match_context* chat_match_context() {
  static pcre2_match_context* const context = [] {
    pcre2_match_context* made = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(made, kChatMatchLimit);
    pcre2_set_depth_limit(made, kChatDepthLimit);
    return made;
  }();
  return context;
}

// The opening of a chat command, compiled once with the options of the rules' patterns (so that
// \s and \S read as theirs do); the word is its first group.
const pcre2_code* command_opening() {
  static pcre2_code* const code = [] {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    constexpr std::string_view kOpening = R"(^\s*!(\S*))";
    pcre2_code* made = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kOpening.data()), kOpening.size(),
                                     PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
    if (made != nullptr) (void)pcre2_jit_compile(made, PCRE2_JIT_COMPLETE);
    return made;
  }();
  return code;
}

}  // namespace

void ChatPattern::CodeFree::operator()(pcre2_real_code_8* code) const noexcept { pcre2_code_free(code); }

void ChatPattern::MatchDataFree::operator()(pcre2_real_match_data_8* data) const noexcept {
  pcre2_match_data_free(data);
}

std::expected<ChatPattern, std::string> ChatPattern::compile(std::string_view pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                                   &error_code, &error_offset, nullptr);
  if (code == nullptr) {
    std::array<PCRE2_UCHAR, 256> message{};
    const int length = pcre2_get_error_message(error_code, message.data(), message.size());
    if (length < 0) return std::unexpected(fmt::format("error {}", error_code));
    return std::unexpected(
        std::string(reinterpret_cast<const char*>(message.data()), static_cast<std::size_t>(length)));
  }
  ChatPattern made;
  made.code_.reset(code);
  // One pair is enough to learn whether it matched; where does not matter.
  made.match_data_.reset(pcre2_match_data_create(1, nullptr));
  return made;
}

bool ChatPattern::matches(std::string_view text) const {
  if (!code_ || !match_data_) return false;
  // A negative result is no match, a UTF-8 error or a reached limit: all of them are no match.
  return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match_data_.get(),
                     const_cast<pcre2_match_context*>(chat_match_context())) >= 0;
}

std::optional<std::string_view> command_token(std::string_view text) {
  const pcre2_code* opening = command_opening();
  if (opening == nullptr) return std::nullopt;
  // Each thread its own: engines of several tasks may read chat lines at once.
  thread_local const std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
      pcre2_match_data_create(2, nullptr), pcre2_match_data_free);
  if (!data) return std::nullopt;
  if (pcre2_match(opening, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr) < 2) {
    return std::nullopt;
  }
  const PCRE2_SIZE* found = pcre2_get_ovector_pointer(data.get());
  return text.substr(found[2], found[3] - found[2]);
}

std::string command_key(std::string_view word) {
  std::string key;
  key.reserve(word.size());
  for (std::int32_t i = 0, length = static_cast<std::int32_t>(word.size()); i < length;) {
    UChar32 c = 0;
    U8_NEXT(word.data(), i, length, c);
    if (c < 0) c = 0xFFFD;
    const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    char bytes[U8_MAX_LENGTH];
    std::int32_t used = 0;
    UBool error = false;
    U8_APPEND(bytes, used, U8_MAX_LENGTH, folded, error);
    (void)error;  // a folded code point is always one that UTF-8 writes
    key.append(bytes, static_cast<std::size_t>(used));
  }
  return key;
}

std::optional<std::string> nfkc_form(std::string_view text) {
  // Every ASCII character is its own normal form.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status) || nfkc == nullptr) return std::nullopt;
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString normal = nfkc->normalize(source, status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  normal.toUTF8String(out);
  if (out == text) return std::nullopt;
  return out;
}

}  // namespace trovalen::engine::internal
