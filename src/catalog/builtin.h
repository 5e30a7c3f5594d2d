// The catalogues the program carries inside itself, one row per built-in game, compiled from the
// folder resources/catalogs (one "<game>.json" per row, in file name order).
#pragma once

#include <span>
#include <string_view>

namespace trovalen::catalog {

// One built-in game: its id (which also names its installable file) and its catalogue text.
struct BuiltinCatalog {
  std::string_view id;
  std::string_view text;
};

// The built-in table, in loading order.
[[nodiscard]] std::span<const BuiltinCatalog> builtin_catalogs();

// Whether `id` is the id of a row of `rows` (exact comparison).
[[nodiscard]] bool is_builtin_game_id(std::span<const BuiltinCatalog> rows, std::string_view id);

}  // namespace trovalen::catalog
