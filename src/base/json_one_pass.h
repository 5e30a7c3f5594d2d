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

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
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

// The parser's events as a store's reader takes them: keys and texts whole, both integer kinds
// through one template, objects' ends without their sizes. `Reader` derives from
// OnePassReader<Reader> and declares, public:
//   bool object_begin(); bool object_end(); bool key(std::string_view key);
//   template <class Integer> bool integer(Integer value);
// and, where its form holds them, bool text(std::string_view text) and bool null() (refused
// otherwise).
template <class Reader>
class OnePassReader : public OnePassHandler {
 public:
  bool on_object_begin(boost::json::error_code&) { return reader().object_begin(); }
  bool on_object_end(std::size_t, boost::json::error_code&) { return reader().object_end(); }
  bool on_key_part(boost::json::string_view part, std::size_t, boost::json::error_code&) {
    pieces_.add(part);
    return true;
  }
  bool on_key(boost::json::string_view last, std::size_t, boost::json::error_code&) {
    return reader().key(pieces_.whole(last));
  }
  bool on_string_part(boost::json::string_view part, std::size_t, boost::json::error_code&) {
    pieces_.add(part);
    return true;
  }
  bool on_string(boost::json::string_view last, std::size_t, boost::json::error_code&) {
    return reader().text(pieces_.whole(last));
  }
  bool on_int64(std::int64_t value, boost::json::string_view, boost::json::error_code&) {
    return reader().integer(value);
  }
  bool on_uint64(std::uint64_t value, boost::json::string_view, boost::json::error_code&) {
    return reader().integer(value);
  }
  bool on_null(boost::json::error_code&) { return reader().null(); }

  bool text(std::string_view) { return false; }
  bool null() { return false; }

 private:
  Reader& reader() { return static_cast<Reader&>(*this); }

  TextPieces pieces_;
};

// A reader that knows its open objects by kind, `Frame` (its first value the root), and their
// members by name, `Field` (its first value none; each a bit of its object's `seen`), taking every
// member once. The objects `Reader::keyed` names hold entries under keys of their own: such a key
// is kept as `entry_key()` and read as the member `Field::entry`. `Reader` declares, public:
//   static bool keyed(Frame frame);
//   std::optional<Frame> opened_by(Field field);  // the object a member opens, its parts made ready
//   Field field_named(Frame frame, std::string_view key) const;  // none for a key it does not know
//   bool closed(const Level& level);  // the object `level` ended; `top()` is then its parent's
// and takes the members' values (see OnePassReader) as `field()` says.
template <class Reader, class Frame, class Field, std::size_t MaxDepth>
class FramedReader : public OnePassReader<Reader> {
 public:
  struct Level {
    Frame frame{};
    std::uint32_t seen = 0;
  };

  bool object_begin() {
    if (depth_ == MaxDepth) return false;
    Frame frame{};
    if (depth_ == 0) {
      if (field_ != Field{}) return false;
    } else {
      const std::optional<Frame> opened = reader().opened_by(field_);
      if (!opened) return false;
      frame = *opened;
    }
    levels_[depth_++] = Level{frame, 0};
    field_ = Field{};
    return true;
  }
  bool object_end() { return reader().closed(levels_[--depth_]); }
  bool key(std::string_view key) {
    Level& level = top();
    if (Reader::keyed(level.frame)) {
      entry_key_.assign(key);
      field_ = Field::entry;
      return true;
    }
    field_ = reader().field_named(level.frame, key);
    if (field_ == Field{} || (level.seen & bit(field_)) != 0) return false;
    level.seen |= bit(field_);
    return true;
  }

 protected:
  // Whether every one of `fields` stood in the object.
  static bool has(const Level& level, std::initializer_list<Field> fields) {
    for (Field field : fields)
      if ((level.seen & bit(field)) == 0) return false;
    return true;
  }
  Level& top() { return levels_[depth_ - 1]; }
  [[nodiscard]] std::size_t depth() const { return depth_; }
  // The member whose value comes next.
  [[nodiscard]] Field field() const { return field_; }
  [[nodiscard]] const std::string& entry_key() const { return entry_key_; }

 private:
  static constexpr std::uint32_t bit(Field field) { return 1u << static_cast<unsigned>(field); }
  Reader& reader() { return static_cast<Reader&>(*this); }

  std::array<Level, MaxDepth> levels_{};
  std::size_t depth_ = 0;
  Field field_{};
  std::string entry_key_;
};

// A `Result` read by `Handler` (constructed on it) over the whole of `text`, with the strict
// rules of parse_strict (no comments, no trailing commas, valid UTF-8, only white space after the
// value); nothing unless the text was read to its end with every event taken.
template <class Handler, class Result>
[[nodiscard]] std::optional<Result> read_in_one_pass(std::string_view text) {
  std::optional<Result> result(std::in_place);
  bool whole = false;
  {
    boost::json::basic_parser<Handler> parser(boost::json::parse_options{}, *result);
    boost::json::error_code ec;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    whole = !ec && used == text.size();
  }
  if (!whole) result.reset();
  return result;
}

// An integer the parser read, as a member of type T takes it (the range the long way checks);
// false when out of range.
template <class T>
requires std::is_integral_v<T>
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
requires std::is_integral_v<T>
[[nodiscard]] bool integer_into(std::uint64_t value, T& out) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
  out = static_cast<T>(value);
  return true;
}
// The same into an optional member, which is left as it was when out of range.
template <class T, class Integer>
[[nodiscard]] bool integer_into(Integer value, std::optional<T>& out) {
  T taken{};
  if (!integer_into(value, taken)) return false;
  out = taken;
  return true;
}

}  // namespace trovalen::json
