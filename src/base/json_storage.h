#pragma once
// Strict parsing into a memory resource of the caller's choice.
#include "base/json.h"

#include <boost/json/storage_ptr.hpp>

#include <expected>
#include <string_view>

namespace trovalen::json {

// parse_strict, with the document's nodes taken from `storage`. A large document that is read once
// and dropped is faster in a shared monotonic resource: one allocation per block, one free at the end.
[[nodiscard]] std::expected<Json, ParseError> parse_strict(std::string_view text, boost::json::storage_ptr storage,
                                                           ParseOptions options = {});

}  // namespace trovalen::json
