#include "base/json.h"

#include "base/json_mapping.h"
#include "base/json_storage.h"
#include "base/text.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace trovalen::json {
namespace {

namespace bj = boost::json;

// The one parse error of our own; Boost's own codes cover the rest.
class DuplicateKeyCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "trovalen.json"; }
  std::string message(int) const override { return "duplicate key"; }
};

const DuplicateKeyCategory& duplicate_key_category() {
  static const DuplicateKeyCategory category;
  return category;
}

// The keys seen so far in one object. Most objects are small: their keys are compared in a short
// list whose strings keep their capacity from one object to the next; a larger object moves to a
// hash set.
class KeySet {
 public:
  void start() {
    count_ = 0;
    hashed_ = false;
  }

  // False when `key` was already there.
  bool add(std::string_view key) {
    if (!hashed_) {
      for (std::size_t i = 0; i < count_; ++i) {
        if (list_[i] == key) return false;
      }
      if (count_ < kListSize) {
        if (count_ == list_.size()) list_.emplace_back();
        list_[count_++].assign(key);
        return true;
      }
      // A set left large by an earlier object would make clear() cost its whole capacity.
      if (set_.bucket_count() > 4096) set_ = {};
      set_.clear();
      for (std::size_t i = 0; i < count_; ++i) set_.emplace(list_[i]);
      hashed_ = true;
    }
    return set_.emplace(key).second;
  }

 private:
  static constexpr std::size_t kListSize = 8;
  std::vector<std::string> list_;
  std::size_t count_ = 0;
  bool hashed_ = false;
  boost::unordered_flat_set<std::string, detail::StringHash, std::equal_to<>> set_;
};

// Builds the value like Boost's own parser handler, with two changes: doubles are converted
// again from their text (Boost 1.81's conversion is not always correctly rounded, so values
// would drift on each save), and an optional check for keys repeated in one object.
class Handler {
 public:
  static constexpr std::size_t max_object_size = bj::object::max_size();
  static constexpr std::size_t max_array_size = bj::array::max_size();
  static constexpr std::size_t max_key_size = bj::string::max_size();
  static constexpr std::size_t max_string_size = bj::string::max_size();

  Handler(bool reject_duplicate_keys, std::size_t last_key_wins_depth)
      : check_keys_(reject_duplicate_keys), last_key_wins_depth_(last_key_wins_depth) {}

  bj::value_stack stack;
  std::string duplicate_key;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code&) {
    if (check_keys_) {
      if (depth_ == levels_.size()) levels_.emplace_back();
      levels_[depth_].start();
      ++depth_;
    }
    return true;
  }
  bool on_object_end(std::size_t n, bj::error_code&) {
    if (check_keys_) --depth_;
    stack.push_object(n);
    return true;
  }
  bool on_array_begin(bj::error_code&) { return true; }
  bool on_array_end(std::size_t n, bj::error_code&) {
    stack.push_array(n);
    return true;
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    stack.push_chars(s);
    if (check_keys_) key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code& ec) {
    stack.push_key(s);
    if (!check_keys_) return true;
    std::string_view key(s.data(), s.size());
    if (!key_.empty()) {
      key_.append(key);
      key = key_;
    }
    bool added = levels_[depth_ - 1].add(key) || depth_ == last_key_wins_depth_;
    if (!added) {
      duplicate_key = key;
      ec.assign(1, duplicate_key_category());
    }
    key_.clear();
    return added;
  }
  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    stack.push_chars(s);
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    stack.push_string(s);
    return true;
  }
  bool on_number_part(bj::string_view s, bj::error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
    number_.clear();
    stack.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
    number_.clear();
    stack.push_uint64(u);
    return true;
  }
  bool on_double(double d, bj::string_view s, bj::error_code&) {
    std::string_view text(s.data(), s.size());
    if (!number_.empty()) {
      number_.append(text);
      text = number_;
    }
    double exact = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exact);
    // Out of range (1e400) keeps Boost's value; the text was checked by the parser already.
    if (error == std::errc() && end == text.data() + text.size()) d = exact;
    number_.clear();
    stack.push_double(d);
    return true;
  }
  bool on_bool(bool b, bj::error_code&) {
    stack.push_bool(b);
    return true;
  }
  bool on_null(bj::error_code&) {
    stack.push_null();
    return true;
  }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  bool check_keys_;
  std::size_t last_key_wins_depth_ = 0;
  std::size_t depth_ = 0;
  std::vector<KeySet> levels_;  // one per open object, reused across objects
  std::string key_;
  std::string number_;
};

ParseError error_at(std::string_view text, std::size_t offset, std::string message) {
  const TextPosition at = text_position(text, offset);
  return ParseError{std::move(message), at.line, at.column};
}

// ---- Writing ---------------------------------------------------------------------------------

// Whether any of the 8 bytes of `word` needs an escape: below 0x20, '"' or '\\'.
constexpr bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const bool below_space = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
  return below_space || has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\'));
}

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Long texts (pictures as data URLs) are mostly plain: skip eight plain bytes at a time.
    while (i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, 8);
      if (word_needs_escape(word)) break;
      i += 8;
    }
    if (i >= text.size()) break;
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

// Shortest round-trip digits, laid out as a reader expects: plain decimals between 1e-5 and
// 1e16 ("1.0", "0.00001", "123.45"), an exponent outside ("1e16", "1.5e-7").
void write_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  std::array<char, 64> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  std::size_t e_pos = text.find('e');
  std::string digits;
  digits.reserve(20);
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e_pos + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  if (point > 0 && point <= 16) {
    if (length <= point) {
      out.append(digits);
      out.append(static_cast<std::size_t>(point - length), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(point));
    }
  } else if (point > -5 && point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.append(std::to_string(exponent));
  }
}

template <class I>
void write_integer(std::string& out, I value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

void newline(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

void write_value(std::string& out, const Json& value, bool pretty, std::size_t depth) {
  switch (value.kind()) {
    case bj::kind::null: out.append("null"); break;
    case bj::kind::bool_: out.append(value.get_bool() ? "true" : "false"); break;
    case bj::kind::int64: write_integer(out, value.get_int64()); break;
    case bj::kind::uint64: write_integer(out, value.get_uint64()); break;
    case bj::kind::double_: write_double(out, value.get_double()); break;
    case bj::kind::string: {
      const auto& s = value.get_string();
      write_string(out, std::string_view(s.data(), s.size()));
      break;
    }
    case bj::kind::array: {
      const auto& array = value.get_array();
      out.push_back('[');
      bool first = true;
      for (const auto& element : array) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) newline(out, depth + 1);
        write_value(out, element, pretty, depth + 1);
      }
      if (pretty && !array.empty()) newline(out, depth);
      out.push_back(']');
      break;
    }
    case bj::kind::object: {
      const auto& object = value.get_object();
      out.push_back('{');
      bool first = true;
      for (const auto& member : object) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) newline(out, depth + 1);
        write_string(out, std::string_view(member.key().data(), member.key().size()));
        out.append(pretty ? ": " : ":");
        write_value(out, member.value(), pretty, depth + 1);
      }
      if (pretty && !object.empty()) newline(out, depth);
      out.push_back('}');
      break;
    }
  }
}

// A close upper estimate of the written size, from the sizes the value already knows (strings
// counted without escapes, numbers at their longest). Writing into one buffer of that size keeps
// the cost linear: growing the text step by step copied it again and again, and a large reply
// (2,000 gift pictures, 88 MB) spent most of its time there.
std::size_t written_size_estimate(const Json& value, bool pretty, std::size_t depth) {
  const std::size_t indent = pretty ? 2 * (depth + 1) + 1 : 0;
  switch (value.kind()) {
    case bj::kind::null:
    case bj::kind::bool_: return 5;
    case bj::kind::int64:
    case bj::kind::uint64: return 20;
    case bj::kind::double_: return 32;
    case bj::kind::string: return value.get_string().size() + 2;
    case bj::kind::array: {
      std::size_t n = 2;
      for (const auto& element : value.get_array()) n += written_size_estimate(element, pretty, depth + 1) + 1 + indent;
      return n + indent;
    }
    case bj::kind::object: {
      std::size_t n = 2;
      for (const auto& member : value.get_object()) {
        n += member.key().size() + 4 + written_size_estimate(member.value(), pretty, depth + 1) + 1 + indent;
      }
      return n + indent;
    }
  }
  return 0;
}

// What a value is, as a message names it after "pas" ("il faut un texte, pas une liste").
std::string_view found_phrase(const Json& value) {
  switch (value.kind()) {
    case bj::kind::null: return "une valeur vide";
    case bj::kind::bool_: return value.get_bool() ? "la valeur vrai" : "la valeur faux";
    case bj::kind::int64:
    case bj::kind::uint64: return "un nombre entier";
    case bj::kind::double_: return "un nombre à virgule";
    case bj::kind::string: return "un texte";
    case bj::kind::array: return "une liste";
    case bj::kind::object: return "un objet";
  }
  return "une autre valeur";
}

}  // namespace

std::string ParseError::to_string() const { return fmt::format("{} at line {} column {}", message, line, column); }

std::expected<Json, ParseError> parse_strict(std::string_view text, ParseOptions options) {
  return parse_strict(text, {}, options);
}

std::expected<Json, ParseError> parse_strict(std::string_view text, bj::storage_ptr storage, ParseOptions options) {
  bj::parse_options limits;
  limits.max_depth = std::min(options.max_depth, kMaxDepth);
  bj::basic_parser<Handler> parser(limits, options.reject_duplicate_keys, options.last_key_wins_depth);
  parser.handler().stack.reset(std::move(storage));
  bj::error_code ec;
  std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    std::string message = parser.handler().duplicate_key.empty()
                              ? ec.message()
                              : fmt::format("duplicate key \"{}\"", parser.handler().duplicate_key);
    return std::unexpected(error_at(text, used, std::move(message)));
  }
  // The parser stops after the document and the white space that follows it.
  if (used < text.size()) {
    return std::unexpected(error_at(text, used, bj::error_code(bj::error::extra_data).message()));
  }
  return parser.handler().stack.release();
}

namespace {

// The code unit of the escape "\\uXXXX" at `at` in `text`, if there is one.
std::optional<unsigned> unicode_escape(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

}  // namespace

std::string without_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!in_string || c != '\\') {
      if (c == '"') in_string = !in_string;
      out.push_back(c);
      ++i;
      continue;
    }
    const auto unit = unicode_escape(text, i);
    if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
      // Any other escape, its second character included (an escaped quote ends nothing).
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    const auto next = *unit <= 0xDBFF ? unicode_escape(text, i + 6) : std::nullopt;
    if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
      out.append(text.substr(i, 12));
      i += 12;
    } else {
      out.append("\\ufffd");
      i += 6;
    }
  }
  return out;
}

void append_string(std::string& out, std::string_view text) { write_string(out, text); }

std::string to_pretty(const Json& value) {
  std::string out;
  out.reserve(written_size_estimate(value, true, 0));
  write_value(out, value, true, 0);
  return out;
}

void Writer::start_value() {
  may_drain();
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (!first_) out_.push_back(',');
  first_ = false;
  if (form_ == Form::pretty) newline(out_, depth_);
}

void Writer::open(char bracket) {
  start_value();
  out_.push_back(bracket);
  ++depth_;
  first_ = true;
}

void Writer::close(char bracket) {
  --depth_;
  if (!first_ && form_ == Form::pretty) newline(out_, depth_);
  out_.push_back(bracket);
  first_ = false;
}

Writer& Writer::key(std::string_view name) {
  start_value();
  write_string(out_, name);
  out_.append(form_ == Form::pretty ? ": " : ":");
  after_key_ = true;
  return *this;
}

void Writer::string(std::string_view text) {
  start_value();
  write_string(out_, text);
}

void Writer::boolean(bool value) {
  start_value();
  out_.append(value ? "true" : "false");
}

void Writer::null() {
  start_value();
  out_.append("null");
}

void Writer::u64(std::uint64_t value) {
  start_value();
  write_integer(out_, value);
}

void Writer::i64(std::int64_t value) {
  start_value();
  write_integer(out_, value);
}

void Writer::f64(double value) {
  start_value();
  if (form_ != Form::page) {
    write_double(out_, value);
  } else if (!std::isfinite(value)) {
    out_.append("null");
  } else {
    // The shortest form that reads back to the same double; 32 bytes hold any of them.
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out_.append(digits.data(), result.ptr);
  }
}

void Writer::raw(std::string_view json) {
  start_value();
  out_.append(json);
}

void Writer::json(const Json& value) {
  start_value();
  write_value(out_, value, form_ == Form::pretty, depth_);
}

std::string to_compact(const Json& value) {
  std::string out;
  out.reserve(written_size_estimate(value, false, 0));
  write_value(out, value, false, 0);
  return out;
}

// ---- Mapping of the scalars ------------------------------------------------------------------

MapError& MapError::in_key(std::string_view key) {
  std::string step(key);
  if (!path.empty() && path.front() != '[') step.push_back('.');
  path.insert(0, step);
  return *this;
}

MapError& MapError::in_index(std::size_t index) {
  std::string step = fmt::format("[{}]", index);
  if (!path.empty() && path.front() != '[') step.push_back('.');
  path.insert(0, step);
  return *this;
}

MapError& MapError::expecting(std::string_view expectation) {
  if (!expectation.empty()) message += fmt::format(" (attendu : {})", expectation);
  return *this;
}

std::string MapError::to_string() const { return path.empty() ? message : path + " : " + message; }

MapError kind_mismatch(std::string_view expected, const Json& found) {
  return MapError{fmt::format("il faut {}, pas {}", expected, found_phrase(found)), {}};
}

MapError unknown_value(std::string_view given, std::span<const std::string_view> allowed) {
  const std::string shown = text_excerpt(given);
  if (allowed.empty() || allowed.size() > kListedValues)
    return MapError{fmt::format("valeur inconnue : « {} »", shown), {}};
  std::string list;
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (i > 0) list += i + 1 == allowed.size() ? " ou " : ", ";
    list += fmt::format("« {} »", allowed[i]);
  }
  return MapError{fmt::format("il faut {}, pas « {} »", list, shown), {}};
}

Status from_json_value(MapTag, const Json& json, bool& out) {
  if (!json.is_bool()) return std::unexpected(kind_mismatch("vrai ou faux", json));
  out = json.get_bool();
  return {};
}

Status from_json_value(MapTag, const Json& json, Json& out) {
  out = json;
  return {};
}

Json to_json_value(MapTag, const std::string& value) { return Json(value); }

Status from_json_value(MapTag, const Json& json, std::string& out) {
  const auto* text = json.if_string();
  if (!text) return std::unexpected(kind_mismatch("un texte", json));
  out.assign(text->data(), text->size());
  return {};
}

namespace detail {

Status read_signed(const Json& json, std::int64_t min, std::int64_t max, std::int64_t& out) {
  bool in_range = false;
  if (const auto* i = json.if_int64()) {
    in_range = *i >= min && *i <= max;
    out = *i;
  } else if (const auto* u = json.if_uint64()) {
    in_range = *u <= static_cast<std::uint64_t>(max);
    out = static_cast<std::int64_t>(*u);
  } else {
    return std::unexpected(kind_mismatch("un nombre entier", json));
  }
  if (!in_range) {
    return std::unexpected(
        MapError{fmt::format("il faut un nombre entier entre {} et {}, pas {}", min, max, to_compact(json)), {}});
  }
  return {};
}

Status read_unsigned(const Json& json, std::uint64_t max, std::uint64_t& out) {
  bool in_range = false;
  if (const auto* i = json.if_int64()) {
    in_range = *i >= 0 && static_cast<std::uint64_t>(*i) <= max;
    out = static_cast<std::uint64_t>(*i);
  } else if (const auto* u = json.if_uint64()) {
    in_range = *u <= max;
    out = *u;
  } else {
    return std::unexpected(kind_mismatch("un nombre entier", json));
  }
  if (!in_range) {
    // Only a negative number is out of the whole range, whose end means nothing to the streamer.
    if (max == std::numeric_limits<std::uint64_t>::max()) {
      return std::unexpected(
          MapError{fmt::format("il faut un nombre entier positif ou nul, pas {}", to_compact(json)), {}});
    }
    return std::unexpected(
        MapError{fmt::format("il faut un nombre entier entre 0 et {}, pas {}", max, to_compact(json)), {}});
  }
  return {};
}

Status read_double(const Json& json, double& out) {
  if (const auto* d = json.if_double()) {
    out = *d;
  } else if (const auto* i = json.if_int64()) {
    out = static_cast<double>(*i);
  } else if (const auto* u = json.if_uint64()) {
    out = static_cast<double>(*u);
  } else {
    return std::unexpected(kind_mismatch("un nombre", json));
  }
  return {};
}

Json with_tag(std::string_view tag_key, std::string_view tag, Json&& record) {
  bj::object out;
  auto* members = record.if_object();
  out.reserve(1 + (members ? members->size() : 0));
  out.emplace(tag_key, tag);
  if (members) {
    for (auto& member : *members) out.emplace(member.key(), std::move(member.value()));
  }
  return out;
}

}  // namespace detail

std::expected<std::string_view, MapError> read_tag(const Json& json, std::string_view tag_key) {
  const auto* object = json.if_object();
  if (!object) return std::unexpected(kind_mismatch("un objet", json));
  const Json* tag = object->if_contains(tag_key);
  if (!tag) return std::unexpected(detail::missing_key(tag_key));
  const auto* text = tag->if_string();
  if (!text) return std::unexpected(kind_mismatch("un texte", *tag).in_key(tag_key));
  return std::string_view(text->data(), text->size());
}

MapError unknown_tag(std::string_view tag_key, std::string_view tag) {
  MapError error = unknown_value(tag, {});
  error.path = std::string(tag_key);
  return error;
}

const Json* member(const boost::json::object* object, std::string_view key) {
  return object != nullptr ? object->if_contains(key) : nullptr;
}

bool depth_at_most(const Json& value, std::size_t max_depth) noexcept {
  if (const auto* array = value.if_array()) {
    if (max_depth == 0) return false;
    return std::all_of(array->begin(), array->end(),
                       [&](const Json& item) { return depth_at_most(item, max_depth - 1); });
  }
  if (const auto* object = value.if_object()) {
    if (max_depth == 0) return false;
    return std::all_of(object->begin(), object->end(),
                       [&](const auto& member) { return depth_at_most(member.value(), max_depth - 1); });
  }
  return true;
}

std::optional<std::int64_t> whole_int64(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* i = value->if_int64()) return *i;
  if (const auto* u = value->if_uint64(); u != nullptr && *u <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(*u);
  }
  return std::nullopt;
}

}  // namespace trovalen::json
