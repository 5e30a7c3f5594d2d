// A compact JSON writer that appends straight to a text buffer, in the order the caller writes:
// what the snapshots of the overlay pages are written with. No spaces or line breaks; strings
// with the standard escapes (control characters as \u00 and two lower-case hexadecimal digits,
// everything else unescaped); doubles in their shortest form that reads back the same, NaN and
// infinity as null. The caller keeps objects and arrays balanced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay_engine {

class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next value inside an object.
  JsonOut& key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  void f64(double value);
  // A value already written as compact JSON.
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
  // A key holding null when the value is absent ("or null" in the snapshots' tables).
  template <class T>
  void nullable(std::string_view name, const std::optional<T>& value) {
    if (value) {
      field(name, *value);
    } else {
      key(name).null();
    }
  }
  // A key left out when the value is absent ("omitted when").
  template <class T>
  void omitted_unless(std::string_view name, const std::optional<T>& value) {
    if (value) field(name, *value);
  }

 private:
  void separate();

  std::string& out_;
  bool after_value_ = false;  // a comma comes before the next key or array element
};

}  // namespace trovalen::overlay_engine
