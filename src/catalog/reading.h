// Reading a catalogue entry from its JSON text or from a parsed JSON value, and writing it back
// as the JSON object the interface receives.
#pragma once

#include "catalog/records.h"

#include <expected>
#include <string>
#include <string_view>

namespace trovalen::catalog {

// Reads one catalogue document and validates the entry. The error is the reading error (with
// the line and column for a JSON syntax error, with the place in the entry for a field error)
// or the validation's message unchanged.
[[nodiscard]] std::expected<GameCatalog, std::string> parse_game_catalog_text(std::string_view text);

// Reads an already parsed entry without validating it: the caller validates after its changes.
[[nodiscard]] std::expected<GameCatalog, std::string> parse_game_catalog_value(const Json& value);

// The entry as one JSON object, keys in record order, optional members only when they hold
// something. Reads back as the same entry.
Json to_json(const GameCatalog& catalog);

}  // namespace trovalen::catalog
