// JSON values, strict parsing and the two text forms the application writes (pretty for store
// files, compact for the pages). Record mappings live in json_mapping.h.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::json {

using Json = boost::json::value;

// Deepest nesting of arrays and objects a document may have.
inline constexpr std::size_t kMaxDepth = 128;

struct ParseOptions {
  // Refuse an object that holds the same key twice (otherwise the last one wins).
  bool reject_duplicate_keys = false;
  // With reject_duplicate_keys: the objects at this nesting of objects (1 the outermost object,
  // arrays not counted) keep the last of a repeated key instead (a table whose keys are data,
  // inside records whose members must not repeat). 0: none.
  std::size_t last_key_wins_depth = 0;
  // Deepest nesting the document may have; at most kMaxDepth.
  std::size_t max_depth = kMaxDepth;
};

// Why a text is not a JSON document, and where (1-based; the column counts characters).
struct ParseError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // "{message} at line {line} column {column}".
  std::string to_string() const;
};

// Parses one strict JSON document: no comments, no trailing commas, no byte-order mark, valid
// UTF-8, at most `max_depth` levels, and only spaces, tabs, CR and LF after the document.
[[nodiscard]] std::expected<Json, ParseError> parse_strict(std::string_view text, ParseOptions options = {});

// Two spaces of indent per level, one member or element per line, `"key": value`, "[]" and "{}"
// for empty containers, no newline at the end. Doubles in their shortest round-trip form, with
// a fraction or an exponent always present ("1.0", "0.1", "1e16"); NaN and infinities as null.
std::string to_pretty(const Json& value);

// The same values on one line with no spaces.
std::string to_compact(const Json& value);

// Appends `text` as to_pretty and to_compact write a string: quoted, with the standard escapes
// (control characters as \u00 and two lower-case hexadecimal digits). For writers of large files
// that lay out the rest themselves.
void append_string(std::string& out, std::string_view text);

// Writes the pretty form (to_pretty's, byte for byte), or the compact one (to_compact's), straight
// into a text buffer, in the order the caller writes: for large store files, whose document would
// cost more to build than the text itself. The caller keeps objects and arrays balanced and gives
// a key before each member.
class PrettyOut {
 public:
  enum class Layout { pretty, compact };
  explicit PrettyOut(std::string& out, Layout layout = Layout::pretty)
      : out_(out), compact_(layout == Layout::compact) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The key of the next value inside an object.
  PrettyOut& key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  void f64(double value);
  // A whole value, laid out as to_pretty (or to_compact) lays it out at this place.
  void json(const Json& value);

 private:
  // The line break, indent and comma before a value (none after its key).
  void start_value();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  bool compact_ = false;
  std::size_t depth_ = 0;
  bool first_ = true;       // the open object or array has no member or element yet
  bool after_key_ = false;  // the next value follows its key on the same line
};

// The member `key` of `object`; nothing when there is no object or no such member.
[[nodiscard]] const Json* member(const boost::json::object* object, std::string_view key);

// Whether the value nests at most `max_depth` levels of arrays and objects, counted as
// ParseOptions::max_depth counts them (a scalar has none, "[]" and "{}" one); looks no deeper.
[[nodiscard]] bool depth_at_most(const Json& value, std::size_t max_depth) noexcept;

// A whole number that fits a signed 64-bit value; nothing for a missing value, another kind,
// a fraction or a larger number.
[[nodiscard]] std::optional<std::int64_t> whole_int64(const Json* value);

}  // namespace trovalen::json
