#include "tts/chunks.h"

#include "base/text.h"

namespace trovalen::tts {
namespace {

// The characters of a UTF-8 text, each a view of its bytes.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i + 1;
    while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

bool is_closing_mark(std::string_view c) {
  return c == "!" || c == "," || c == "." || c == ":" || c == ";" || c == "?" || c == "\u2026";
}

bool is_white(std::string_view c) { return trim_white_space(c).empty(); }

// A text kept with its length in characters.
struct Piece {
  std::string text;
  std::size_t chars = 0;
  void append(std::string_view bytes, std::size_t count) {
    text += bytes;
    chars += count;
  }
  void clear() {
    text.clear();
    chars = 0;
  }
};

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

std::vector<std::string> chunk_text(std::string_view text, std::size_t max_chars) {
  if (max_chars == 0) max_chars = 1;
  // Clauses: each ends right after a closing mark; the last one may be empty.
  std::vector<Piece> clauses(1);
  for (std::string_view c : characters(text)) {
    clauses.back().append(c, 1);
    if (is_closing_mark(c)) clauses.emplace_back();
  }

  std::vector<std::string> out;
  Piece current;
  auto emit = [&] {
    const std::string_view trimmed = trim_white_space(current.text);
    if (!trimmed.empty()) out.emplace_back(trimmed);
    current.clear();
  };
  for (const Piece& clause : clauses) {
    if (current.chars + clause.chars <= max_chars) {
      current.append(clause.text, clause.chars);
      continue;
    }
    emit();
    const std::string_view trimmed = trim_white_space(clause.text);
    if (count_chars(trimmed) <= max_chars) {
      current = clause;
      continue;
    }
    // Word by word: a word is a run of characters that are not white space.
    std::vector<std::string_view> chars = characters(clause.text);
    std::size_t i = 0;
    while (i < chars.size()) {
      while (i < chars.size() && is_white(chars[i])) ++i;
      if (i == chars.size()) break;
      std::size_t end = i;
      while (end < chars.size() && !is_white(chars[end])) ++end;
      const std::size_t word_chars = end - i;
      const std::size_t needed = current.chars + (current.chars > 0 ? 1 : 0) + word_chars;
      if (needed <= max_chars) {
        if (current.chars > 0) current.append(" ", 1);
        for (std::size_t k = i; k < end; ++k) current.append(chars[k], 1);
      } else {
        emit();
        std::size_t k = i;
        while (end - k > max_chars) {
          std::string head;
          for (std::size_t m = k; m < k + max_chars; ++m) head += chars[m];
          out.push_back(std::move(head));
          k += max_chars;
        }
        for (; k < end; ++k) current.append(chars[k], 1);
      }
      i = end;
    }
  }
  emit();
  return out;
}

}  // namespace trovalen::tts
