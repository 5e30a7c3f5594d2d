#include "overlay_engine/json_out.h"

#include <array>
#include <charconv>
#include <cmath>

namespace trovalen::overlay_engine {

void JsonOut::separate() {
  if (after_value_) out_.push_back(',');
}

void JsonOut::begin_object() {
  separate();
  out_.push_back('{');
  after_value_ = false;
}

void JsonOut::end_object() {
  out_.push_back('}');
  after_value_ = true;
}

void JsonOut::begin_array() {
  separate();
  out_.push_back('[');
  after_value_ = false;
}

void JsonOut::end_array() {
  out_.push_back(']');
  after_value_ = true;
}

JsonOut& JsonOut::key(std::string_view name) {
  string(name);
  out_.push_back(':');
  after_value_ = false;
  return *this;
}

void JsonOut::string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  separate();
  out_.push_back('"');
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out_.append(text.substr(plain_from, i - plain_from));
    plain_from = i + 1;
    switch (byte) {
      case '"': out_.append("\\\""); break;
      case '\\': out_.append("\\\\"); break;
      case '\b': out_.append("\\b"); break;
      case '\f': out_.append("\\f"); break;
      case '\n': out_.append("\\n"); break;
      case '\r': out_.append("\\r"); break;
      case '\t': out_.append("\\t"); break;
      default:
        out_.append("\\u00");
        out_.push_back(kHex[byte >> 4]);
        out_.push_back(kHex[byte & 0xF]);
    }
  }
  out_.append(text.substr(plain_from));
  out_.push_back('"');
  after_value_ = true;
}

void JsonOut::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
  after_value_ = true;
}

void JsonOut::null() {
  separate();
  out_.append("null");
  after_value_ = true;
}

void JsonOut::u64(std::uint64_t value) {
  separate();
  std::array<char, 24> digits{};
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out_.append(digits.data(), end);
  after_value_ = true;
}

void JsonOut::i64(std::int64_t value) {
  separate();
  std::array<char, 24> digits{};
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out_.append(digits.data(), end);
  after_value_ = true;
}

void JsonOut::f64(double value) {
  if (!std::isfinite(value)) {
    null();
    return;
  }
  separate();
  // The shortest form that reads back to the same double; 32 bytes hold any of them.
  std::array<char, 32> digits{};
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out_.append(digits.data(), end);
  after_value_ = true;
}

void JsonOut::raw(std::string_view json) {
  separate();
  out_.append(json);
  after_value_ = true;
}

}  // namespace trovalen::overlay_engine
