// livefest.json: its reading rules (a record is an object or an array of its values in order, a
// member given twice or a value of the wrong type or out of range makes the file unreadable, a
// map key given twice keeps the later value, an enumeration word not listed reads as the list's
// last), its pretty text, and the overlay's JSON form that the interface sends and receives.
#pragma once

#include "base/json.h"
#include "base/json_mapping.h"
#include "livefest/fest_records.h"

#include <boost/json/value.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace trovalen::livefest {

// The file's content, or why it is unreadable ("{message} at line {l} column {c}" for a text
// that is no JSON, "{path} : {message}" for a value that does not read).
[[nodiscard]] std::expected<FestFile, std::string> parse_fest_file(std::string_view text);

// The file's text: two-space pretty JSON, every field in its order, `days` by key. `size_hint`,
// the size a text of about the same data had (the last one written), is reserved at once: a text
// of 25 MB grown step by step was copied again and again.
[[nodiscard]] std::string fest_file_text(const std::vector<FestOverlay>& overlays, const Counts& counts,
                                         std::size_t size_hint = 0);

// One overlay sent by the interface, read by the file's rules (a missing key takes its default);
// the error names the field.
[[nodiscard]] std::expected<FestOverlay, json::MapError> read_fest_overlay(const boost::json::value& value);

// The overlay's 24 fields, in order, enumerations as their words.
[[nodiscard]] boost::json::object overlay_json(const FestOverlay& overlay);
void write_overlay(json::Writer& out, const FestOverlay& overlay);

}  // namespace trovalen::livefest
