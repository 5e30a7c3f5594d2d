#include "presets/internal/document.h"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

namespace trovalen::presets::internal {
namespace {

namespace bj = boost::json;

// "~" and "/" escaped as in a JSON pointer, so that any key gives one unambiguous step.
void append_step(std::string& pointer, std::string_view key) {
  pointer.push_back('/');
  for (char c : key) {
    if (c == '~') {
      pointer.append("~0");
    } else if (c == '/') {
      pointer.append("~1");
    } else {
      pointer.push_back(c);
    }
  }
}

// Walks a document without building it and notes every object that repeats a key, by the JSON
// pointer of the object.
class RepeatScanner {
 public:
  static constexpr std::size_t max_object_size = bj::object::max_size();
  static constexpr std::size_t max_array_size = bj::array::max_size();
  static constexpr std::size_t max_key_size = bj::string::max_size();
  static constexpr std::size_t max_string_size = bj::string::max_size();

  RepeatedKeys repeated;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code&) {
    frames_.push_back(Frame{});
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code&) { return close(); }
  bool on_array_begin(bj::error_code&) {
    frames_.push_back(Frame{.array = true});
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code&) { return close(); }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    key_.append(s.data(), s.size());
    Frame& frame = frames_.back();
    if (!frame.keys.insert(key_).second) {
      std::string pointer = pointer_of_top();
      append_step(pointer, key_);
      repeated.insert(std::move(pointer));
    }
    frame.key = std::move(key_);
    key_.clear();
    return true;
  }
  bool on_string_part(bj::string_view, std::size_t, bj::error_code&) { return true; }
  bool on_string(bj::string_view, std::size_t, bj::error_code&) { return done(); }
  bool on_number_part(bj::string_view, bj::error_code&) { return true; }
  bool on_int64(std::int64_t, bj::string_view, bj::error_code&) { return done(); }
  bool on_uint64(std::uint64_t, bj::string_view, bj::error_code&) { return done(); }
  bool on_double(double, bj::string_view, bj::error_code&) { return done(); }
  bool on_bool(bool, bj::error_code&) { return done(); }
  bool on_null(bj::error_code&) { return done(); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  struct Frame {
    bool array = false;
    std::size_t index = 0;  // arrays: the element being read
    std::string key;        // objects: the member being read
    std::unordered_set<std::string> keys;
  };

  // The pointer of the innermost open object.
  std::string pointer_of_top() const {
    std::string pointer;
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
      if (frames_[i].array) {
        pointer += fmt::format("/{}", frames_[i].index);
      } else {
        append_step(pointer, frames_[i].key);
      }
    }
    return pointer;
  }

  bool close() {
    frames_.pop_back();
    return done();
  }

  bool done() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    return true;
  }

  std::vector<Frame> frames_;
  std::string key_;
};

}  // namespace

std::expected<Document, std::string> parse_document(std::string_view text, std::size_t max_depth) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(value.error().to_string());

  bj::parse_options limits;
  limits.max_depth = max_depth;
  bj::basic_parser<RepeatScanner> scanner(limits);
  bj::error_code ec;
  scanner.write_some(false, text.data(), text.size(), ec);
  if (ec) return std::unexpected(ec.message());
  return Document{std::move(*value), std::move(scanner.handler().repeated)};
}

bool ReadPlace::repeats(std::string_view key) const {
  if (repeated_ == nullptr || repeated_->empty()) return false;
  std::string pointer = pointer_;
  append_step(pointer, key);
  return repeated_->contains(pointer);
}

ReadPlace ReadPlace::key(std::string_view key) const {
  ReadPlace place = *this;
  if (repeated_ != nullptr && !repeated_->empty()) append_step(place.pointer_, key);
  return place;
}

ReadPlace ReadPlace::index(std::size_t index) const {
  ReadPlace place = *this;
  if (repeated_ != nullptr && !repeated_->empty()) place.pointer_ += fmt::format("/{}", index);
  return place;
}

}  // namespace trovalen::presets::internal
