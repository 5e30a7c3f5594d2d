#include "catalog/internal/value_position.h"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trovalen::catalog {

namespace {

namespace bj = boost::json;

// Follows the path of every value as the parser meets it and stops at the one sought.
class PathHandler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit PathHandler(std::string_view target) : target_(target) {}

  bool found = false;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code& ec) {
    if (!begin_value(ec)) return false;
    frames_.push_back({false, 0, path_.size()});
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    end_container();
    return true;
  }
  bool on_array_begin(bj::error_code& ec) {
    if (!begin_value(ec)) return false;
    frames_.push_back({true, 0, path_.size()});
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code&) {
    end_container();
    return true;
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    key_.append(s.data(), s.size());
    frames_.back().key = std::move(key_);
    key_.clear();
    return true;
  }
  bool on_string_part(bj::string_view, std::size_t, bj::error_code& ec) { return begin_scalar(ec); }
  bool on_string(bj::string_view, std::size_t, bj::error_code& ec) { return begin_scalar(ec) && end_scalar(); }
  bool on_number_part(bj::string_view, bj::error_code& ec) { return begin_scalar(ec); }
  bool on_int64(std::int64_t, bj::string_view, bj::error_code& ec) { return begin_scalar(ec) && end_scalar(); }
  bool on_uint64(std::uint64_t, bj::string_view, bj::error_code& ec) { return begin_scalar(ec) && end_scalar(); }
  bool on_double(double, bj::string_view, bj::error_code& ec) { return begin_scalar(ec) && end_scalar(); }
  bool on_bool(bool, bj::error_code& ec) { return begin_scalar(ec) && end_scalar(); }
  bool on_null(bj::error_code& ec) { return begin_scalar(ec) && end_scalar(); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  struct Frame {
    bool array;
    std::size_t index;
    std::size_t path_size;  // the container's own path length
    std::string key;
  };

  // The path of the value that begins now; false (and `found`) when it is the one sought.
  bool begin_value(bj::error_code& ec) {
    if (!frames_.empty()) {
      auto& frame = frames_.back();
      path_.resize(frame.path_size);
      path_ += frame.array ? fmt::format("[{}]", frame.index++) : "." + frame.key;
    }
    if (path_ == target_) {
      found = true;
      ec = bj::error::incomplete;  // any error: it only stops the parser here
      return false;
    }
    return true;
  }
  bool begin_scalar(bj::error_code& ec) {
    if (in_scalar_) return true;
    in_scalar_ = true;
    return begin_value(ec);
  }
  bool end_scalar() {
    in_scalar_ = false;
    return true;
  }
  void end_container() {
    frames_.pop_back();
    if (!frames_.empty()) path_.resize(frames_.back().path_size);
  }

  std::string_view target_;
  std::string path_;
  std::string key_;
  std::vector<Frame> frames_;
  bool in_scalar_ = false;
};

}  // namespace

std::optional<TextPosition> value_position(std::string_view text, std::string_view path) {
  bj::parse_options options;
  options.max_depth = 128;
  bj::basic_parser<PathHandler> parser(options, path);
  bj::error_code ec;
  std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (!parser.handler().found) return std::nullopt;
  // Reading stops just after the value's first character (after the whole of a scalar).
  std::size_t offset = std::min(used, text.size());
  TextPosition position;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++position.column;
    }
  }
  return position;
}

}  // namespace trovalen::catalog
