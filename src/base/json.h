// JSON values, strict parsing and the text forms the application writes (pretty for store files,
// compact, and the pages' form), from a value or straight from the caller's writes. Record
// mappings live in json_mapping.h.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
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

// The JSON text with each escape of an unpaired UTF-16 surrogate ("\\ud83d" without its other
// half, as a script's text cut inside an emoji holds) made "\\ufffd", the replacement character:
// parse_strict refuses such an escape, and a page's text may hold one.
[[nodiscard]] std::string without_lone_surrogates(std::string_view text);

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

// Writes JSON text straight into a buffer, in the order the caller writes: for large store files,
// whose document would cost more to build than the text itself, and for the snapshots the overlay
// pages read. The caller keeps objects and arrays balanced and gives a key before each member.
class Writer {
 public:
  enum class Form {
    // to_pretty's text, byte for byte.
    pretty,
    // to_compact's text, byte for byte.
    compact,
    // The compact layout with doubles in their shortest form that reads back the same, without
    // a fraction or an exponent forced ("1", "0.5", "1e+21"): what the pages read, where a
    // number is a number.
    page,
  };
  Writer(std::string& out, Form form) : out_(out), form_(form) {}

  // Between two values, hands the text written so far to `drain`, which empties it, whenever it
  // holds `above` bytes or more: a large file is written piece by piece as it is laid out, never
  // held whole. The text the pieces make up is the same, byte for byte.
  void drain_above(std::size_t above, std::function<void(std::string&)> drain) {
    drain_above_ = above;
    drain_ = std::move(drain);
  }

  // The text being written, for a layout that writes a part of it itself, byte for byte as the
  // form would (a board's rows); may_drain() after each part hands it on as drain_above says.
  [[nodiscard]] std::string& text() { return out_; }
  void may_drain() {
    if (drain_ && out_.size() >= drain_above_) drain_(out_);
  }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The key of the next value inside an object.
  Writer& key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  // NaN and infinities as null.
  void f64(double value);
  // A whole value, laid out as to_pretty (or to_compact) lays it out at this place (pretty and
  // compact forms only).
  void json(const Json& value);
  // A value already written as compact JSON (in the compact forms only).
  void raw(std::string_view json);

  // A key and its value.
  void field(std::string_view name, std::string_view text) { key(name).string(text); }
  void field(std::string_view name, const char* text) { key(name).string(text); }
  void field(std::string_view name, const std::string& text) { key(name).string(text); }
  void field(std::string_view name, bool value) { key(name).boolean(value); }
  void field(std::string_view name, double value) { key(name).f64(value); }
  void field(std::string_view name, std::uint64_t value) { key(name).u64(value); }
  void field(std::string_view name, std::uint32_t value) { key(name).u64(value); }
  void field(std::string_view name, std::uint16_t value) { key(name).u64(value); }
  void field(std::string_view name, std::uint8_t value) { key(name).u64(value); }
  void field(std::string_view name, std::int64_t value) { key(name).i64(value); }
  void field(std::string_view name, std::int32_t value) { key(name).i64(value); }
  // A key holding null when the value is absent.
  template <class T>
  void nullable(std::string_view name, const std::optional<T>& value) {
    if (value) {
      field(name, *value);
    } else {
      key(name).null();
    }
  }
  // A key left out when the value is absent.
  template <class T>
  void omitted_unless(std::string_view name, const std::optional<T>& value) {
    if (value) field(name, *value);
  }

 private:
  // The line break, indent and comma before a value (none after its key).
  void start_value();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  Form form_ = Form::pretty;
  std::size_t drain_above_ = 0;
  std::function<void(std::string&)> drain_;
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
