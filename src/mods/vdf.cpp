#include "mods/vdf.h"

#include "base/text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <utf8proc.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace trovalen::mods {
namespace {

constexpr int kMaxDepth = 32;

enum class TokenKind { string, open, close };

struct Token {
  TokenKind kind = TokenKind::string;
  std::string text;
};

// One code point at `pos` (invalid bytes count as one each).
std::int32_t code_point_at(std::string_view text, std::size_t pos, std::size_t& length) {
  utf8proc_int32_t cp = -1;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                  static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
  length = n > 0 ? static_cast<std::size_t>(n) : 1;
  return n > 0 ? cp : -1;
}

bool is_white_space(std::int32_t cp) { return cp >= 0 && u_isUWhiteSpace(cp); }

std::expected<std::vector<Token>, std::string> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.substr(pos).starts_with(kBom)) pos += kBom.size();
  while (pos < text.size()) {
    std::size_t length = 1;
    const std::int32_t cp = code_point_at(text, pos, length);
    if (is_white_space(cp)) {
      pos += length;
      continue;
    }
    const char c = text[pos];
    if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
      const auto end = text.find('\n', pos);
      pos = end == std::string_view::npos ? text.size() : end + 1;
      continue;
    }
    if (c == '{' || c == '}') {
      tokens.push_back({c == '{' ? TokenKind::open : TokenKind::close, {}});
      ++pos;
      continue;
    }
    if (c == '"') {
      std::string value;
      ++pos;
      bool closed = false;
      while (pos < text.size()) {
        const char d = text[pos++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          if (pos >= text.size()) break;
          const char e = text[pos++];
          value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
          continue;
        }
        value.push_back(d);
      }
      if (!closed) return std::unexpected(std::string("unterminated string"));
      tokens.push_back({TokenKind::string, std::move(value)});
      continue;
    }
    // A bare word, up to white space, a quote or a brace.
    const std::size_t start = pos;
    while (pos < text.size()) {
      const char d = text[pos];
      if (d == '"' || d == '{' || d == '}') break;
      std::size_t n = 1;
      if (is_white_space(code_point_at(text, pos, n))) break;
      pos += n;
    }
    std::string word(text.substr(start, pos - start));
    if (word.size() >= 2 && word.front() == '[' && word.back() == ']') continue;  // a platform condition
    tokens.push_back({TokenKind::string, std::move(word)});
  }
  return tokens;
}

std::string vdf_quoted(std::string_view key) {
  std::string out = "\"";
  for (const char c : key) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

struct Reader {
  const std::vector<Token>& tokens;
  std::size_t pos = 0;

  std::expected<VdfObject, std::string> object(int depth) {
    if (depth > kMaxDepth) return std::unexpected(std::string("nested too deeply"));
    VdfObject entries;
    while (true) {
      if (pos >= tokens.size()) {
        if (depth == 0) return entries;
        return std::unexpected(std::string("missing '}'"));
      }
      const Token& key = tokens[pos];
      if (key.kind == TokenKind::close) return entries;  // the parent consumes it
      if (key.kind == TokenKind::open) return std::unexpected(std::string("'{' without a key"));
      ++pos;
      if (pos >= tokens.size() || tokens[pos].kind == TokenKind::close) {
        return std::unexpected(fmt::format("key {} has no value", vdf_quoted(key.text)));
      }
      if (tokens[pos].kind == TokenKind::string) {
        entries.emplace_back(key.text, VdfValue{tokens[pos].text});
        ++pos;
        continue;
      }
      ++pos;  // "{"
      auto nested = object(depth + 1);
      if (!nested) return nested;
      if (pos >= tokens.size()) return std::unexpected(std::string("missing '}'"));
      ++pos;  // "}"
      entries.emplace_back(key.text, VdfValue{std::move(*nested)});
    }
  }
};

}  // namespace

const VdfValue* vdf_find(const VdfObject& object, std::string_view key) {
  for (const auto& [name, value] : object) {
    if (ascii_iequals(name, key)) return &value;
  }
  return nullptr;
}

std::expected<VdfObject, std::string> parse_vdf(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  Reader reader{*tokens};
  auto root = reader.object(0);
  if (!root) return root;
  if (reader.pos < tokens->size()) return std::unexpected(std::string("unexpected '}'"));
  return root;
}

std::optional<std::string> read_small_text_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kSteamFileMaxBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  // A file that grew since its size was read is read no further than the bound.
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return utf8_lossy(bytes);
}

}  // namespace trovalen::mods
