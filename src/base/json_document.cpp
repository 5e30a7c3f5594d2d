// Reading whole documents into records: the keys each object repeats, the place of a member path
// in the text, and the error that tells what went wrong and where.
#include "base/json_mapping.h"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace trovalen::json {
namespace {

namespace bj = boost::json;

// "~" and "/" escaped as in a JSON pointer, so that any key gives one unambiguous step.
void append_pointer_step(std::string& pointer, std::string_view key) {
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
// pointer of the member.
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
      append_pointer_step(pointer, key_);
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
        append_pointer_step(pointer, frames_[i].key);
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

// Follows the path of every value as the parser meets it ("" for the document, ".key" and "[i]"
// for each step) and stops at the one sought.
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

// The path one step up ("a.b[2]" gives "a.b", "a.b" gives "a", "a" gives "").
std::string_view parent_path(std::string_view path) {
  if (path.ends_with(']')) {
    const std::size_t open = path.rfind('[');
    return open == std::string_view::npos ? std::string_view() : path.substr(0, open);
  }
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
}

}  // namespace

bool MapTag::repeats_slow(std::string_view key) const {
  if (step->repeated == nullptr || step->repeated->empty()) return false;
  std::vector<const detail::ReadStep*> steps;
  for (const detail::ReadStep* s = step; s != nullptr; s = s->parent) steps.push_back(s);
  std::string pointer;
  // The last step is the document's root, which adds nothing to the pointer.
  for (auto it = steps.rbegin() + 1; it != steps.rend(); ++it) {
    if ((*it)->element) {
      pointer += fmt::format("/{}", (*it)->index);
    } else {
      append_pointer_step(pointer, (*it)->key);
    }
  }
  append_pointer_step(pointer, key);
  return step->repeated->contains(pointer);
}

namespace detail {
MapError repeated_key(std::string_view key) { return MapError{"clé en double", std::string(key)}; }
MapError missing_key(std::string_view key) { return MapError{std::string(kMissingKeyText), std::string(key)}; }

MapError record_mismatch(const RecordForm& form, const Json& found) {
  const std::string_view forms = form.positional ? "un objet ou une liste" : "un objet";
  if (form.expected.empty()) return kind_mismatch(forms, found).expecting(form.named);
  return kind_mismatch(fmt::format("{} ({})", form.expected, forms), found).expecting(form.named);
}

MapError positional_length(std::string_view expected, std::string_view named, std::size_t needed, std::size_t members,
                           std::size_t found) {
  const std::string what = expected.empty() ? std::string() : fmt::format(" pour {}", expected);
  const auto values = [](std::size_t count) { return fmt::format("{} valeur{}", count, count > 1 ? "s" : ""); };
  if (found > members) {
    return MapError{fmt::format("liste trop longue{} : {} au plus, pas {}", what, values(members), found), {}};
  }
  // The format's text names the record with all of its members, however many of them are needed.
  MapError error{fmt::format("liste trop courte{} : {} au moins, pas {}", what, values(needed), found), {}};
  if (!named.empty()) error.expecting(fmt::format("{} with {} element{}", named, members, members == 1 ? "" : "s"));
  return error;
}
}  // namespace detail

std::expected<std::size_t, MapError> read_name(MapTag tag, const Json& json, const NameForm& form) {
  auto index_of = [&](std::string_view text) -> std::expected<std::size_t, MapError> {
    for (std::size_t i = 0; i < form.names.size(); ++i) {
      if (form.names[i] == text) return i;
    }
    if (form.fallback) return *form.fallback;
    return std::unexpected(unknown_value(text, form.names));
  };
  if (const auto* text = json.if_string()) return index_of(std::string_view(text->data(), text->size()));
  const auto* object = json.if_object();
  if (form.one_key == OneKeyValue::refused) return std::unexpected(kind_mismatch("un texte", json));
  constexpr std::string_view kNameForms = "un texte ou un objet d'une seule clé";
  if (!object) return std::unexpected(kind_mismatch(kNameForms, json).expecting("string or map"));
  if (object->size() != 1) {
    const std::string found = object->empty() ? "un objet vide" : fmt::format("un objet de {} clés", object->size());
    return std::unexpected(
        MapError{fmt::format("il faut {}, pas {}", kNameForms, found), {}}.expecting("map with a single key"));
  }
  const auto& only = *object->begin();
  const Json& value = only.value();
  bool accepted = value.is_null();
  switch (form.one_key) {
    case OneKeyValue::null_or_empty_object:
      accepted = accepted || (value.is_object() && value.get_object().empty());
      break;
    case OneKeyValue::any_in_text: accepted = accepted || tag.in_text; break;
    case OneKeyValue::refused:
    case OneKeyValue::null_only: break;
  }
  if (!accepted) {
    MapError error = kind_mismatch(
        form.one_key == OneKeyValue::null_or_empty_object ? "une valeur vide ou un objet vide" : "une valeur vide",
        value);
    error.in_key(only.key());
    return std::unexpected(std::move(error));
  }
  return index_of(only.key());
}

std::expected<std::string_view, MapError> read_tag(MapTag tag, const Json& json, std::string_view tag_key) {
  if (tag.repeats(tag_key) && json.is_object()) return std::unexpected(detail::repeated_key(tag_key));
  return read_tag(json, tag_key);
}

TextPosition text_position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  TextPosition position;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      line_start = i + 1;
    }
  }
  // Characters, not bytes: count every byte that does not continue a UTF-8 sequence.
  for (std::size_t i = line_start; i < offset; ++i) {
    position.column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  }
  return position;
}

std::expected<Document, ParseError> parse_document(std::string_view text, ParseOptions options) {
  auto value = parse_strict(text, options);
  if (!value) return std::unexpected(std::move(value.error()));
  bj::parse_options limits;
  limits.max_depth = std::min(options.max_depth, kMaxDepth);
  bj::basic_parser<RepeatScanner> scanner(limits);
  bj::error_code ec;
  const std::size_t used = scanner.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    const TextPosition at = text_position(text, used);
    return std::unexpected(ParseError{ec.message(), at.line, at.column});
  }
  return Document{std::move(*value), std::move(scanner.handler().repeated)};
}

std::optional<TextPosition> value_position(std::string_view text, std::string_view path) {
  std::string target;
  if (!path.empty() && path.front() != '[') target.push_back('.');
  target.append(path);
  bj::parse_options options;
  options.max_depth = kMaxDepth;
  bj::basic_parser<PathHandler> parser(options, target);
  bj::error_code ec;
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (!parser.handler().found) return std::nullopt;
  // Reading stops at a container's first character, after the whole of a scalar.
  return text_position(text, used);
}

std::string ReadError::to_string() const {
  if (syntax) return fmt::format("{} at line {} column {}", message, position.line, position.column);
  return path.empty() ? message : path + " : " + message;
}

ReadError ReadError::of_syntax(const ParseError& error) {
  return ReadError{.syntax = true, .message = error.message, .position = {error.line, error.column}};
}

ReadError ReadError::of_mapping(std::string_view text, MapError error) {
  ReadError out{.message = std::move(error.message), .path = std::move(error.path)};
  // A missing key has no value of its own: the place is the object that lacks it.
  for (std::string_view path = out.path;; path = parent_path(path)) {
    if (auto at = value_position(text, path)) {
      out.position = *at;
      break;
    }
    if (path.empty()) break;
  }
  return out;
}

}  // namespace trovalen::json
