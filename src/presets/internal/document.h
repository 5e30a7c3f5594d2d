// Reading the scenes' records from text documents (presets.json, scene files): a key of a record
// given twice fails the record there, while inside free values (`params`, a rule's `sound`, the
// board settings) the last value of a repeated key wins. The document is scanned once for the
// objects that repeat a key, and the record readers ask about the keys they know.
#pragma once

#include "base/json_mapping.h"
#include "presets/records.h"

#include <cstddef>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::presets::internal {

// The members given twice in one object, by their JSON pointer ("/presets/0/name").
using RepeatedKeys = std::set<std::string, std::less<>>;

// A parsed document and the keys its objects repeat.
struct Document {
  Json value;
  RepeatedKeys repeated;
};

// Parses one strict JSON document nested at most `max_depth` levels; the error is the parser's
// message with its position.
[[nodiscard]] std::expected<Document, std::string> parse_document(std::string_view text, std::size_t max_depth);

// Where a record reader stands in the document: the JSON pointer of the current value and the
// document's repeated keys (none for a generic value, such as a command argument).
class ReadPlace {
 public:
  ReadPlace() = default;
  explicit ReadPlace(const RepeatedKeys* repeated) : repeated_(repeated) {}

  [[nodiscard]] bool repeats(std::string_view key) const;
  [[nodiscard]] ReadPlace key(std::string_view key) const;
  [[nodiscard]] ReadPlace index(std::size_t index) const;

 private:
  const RepeatedKeys* repeated_ = nullptr;
  std::string pointer_;
};

// The record readers, at a place of a document.
[[nodiscard]] json::Status read_rule_list(const Json& value, const ReadPlace& place, std::vector<Rule>& out);
[[nodiscard]] json::Status read_action_value(const Json& value, ActionRef& out);
[[nodiscard]] json::Status read_presets_value(const Json& value, const ReadPlace& place, PresetsFile& out);

// Reads `key` of a record object: a key repeated there fails, an absent one fails when
// `required` and keeps `out` otherwise; errors name the key.
template <class T, class Read>
[[nodiscard]] json::Status read_field(const boost::json::object& object, const ReadPlace& place, std::string_view key,
                                      bool required, T& out, Read&& read) {
  if (place.repeats(key)) return std::unexpected(json::MapError{"clé en double", std::string(key)});
  const Json* value = object.if_contains(key);
  if (value == nullptr) {
    if (required) return std::unexpected(json::MapError{"clé manquante", std::string(key)});
    return {};
  }
  json::Status status = read(*value, place.key(key), out);
  if (!status) status.error().in_key(key);
  return status;
}

// The reader of plain values (texts, integers, booleans, optionals) through the mapping.
inline constexpr auto plain = [](const Json& value, const ReadPlace&, auto& out) {
  return json::read_value(value, out);
};

}  // namespace trovalen::presets::internal
