// Reading a big store file in one pass, straight into the store's tables: a handler takes the
// parser's events and builds the entries as they come, with no document in between. Such a
// reader accepts only the form its store writes; at anything else (a key it does not know, a
// repeated one, a value of another kind or out of range, a text that is no strict JSON) it
// stops, and the store reads the text the long way, through the document and its mapping, so
// that every refusal, error text and repair stays what it is there. A one-pass reader must give
// exactly what the long way gives for every text it accepts.
//
// Include this header only from the reader's own source file: it brings the parser's whole
// implementation.
#pragma once

#include <boost/json/basic_parser_impl.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace trovalen::json {

// The pieces of a key or a text that the parser hands over in parts (at escapes and at the end
// of its buffer), joined. `whole` gives the complete text; the next piece starts a new one.
class TextPieces {
 public:
  void add(boost::json::string_view part) {
    if (std::exchange(done_, false)) buffer_.clear();
    buffer_.append(part.data(), part.size());
  }
  [[nodiscard]] std::string_view whole(boost::json::string_view last) {
    if (std::exchange(done_, true)) return {last.data(), last.size()};
    buffer_.append(last.data(), last.size());
    return buffer_;
  }

 private:
  std::string buffer_;
  bool done_ = true;
};

// What every one-pass handler shares: the parser's limits, and a refusal of what store files
// never hold (arrays, booleans, fractions), which a handler that takes them declares again.
struct OnePassHandler {
  static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_array_begin(boost::json::error_code&) { return false; }
  bool on_array_end(std::size_t, boost::json::error_code&) { return false; }
  bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_double(double, boost::json::string_view, boost::json::error_code&) { return false; }
  bool on_bool(bool, boost::json::error_code&) { return false; }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return false; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return false; }
};

// Runs `Handler` (constructed with `args`) over the whole of `text` with the strict rules of
// parse_strict (no comments, no trailing commas, valid UTF-8, only white space after the value);
// whether the text was read to its end with every event taken.
template <class Handler, class... Args>
[[nodiscard]] bool read_in_one_pass(std::string_view text, Args&&... args) {
  boost::json::basic_parser<Handler> parser(boost::json::parse_options{}, std::forward<Args>(args)...);
  boost::json::error_code ec;
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  return !ec && used == text.size();
}

// An integer the parser read, as a member of type T takes it (the range the long way checks);
// false when out of range.
template <class T>
[[nodiscard]] bool integer_into(std::int64_t value, T& out) {
  if constexpr (std::is_signed_v<T>) {
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return false;
  } else {
    if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max()) return false;
  }
  out = static_cast<T>(value);
  return true;
}
template <class T>
[[nodiscard]] bool integer_into(std::uint64_t value, T& out) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
  out = static_cast<T>(value);
  return true;
}

}  // namespace trovalen::json
