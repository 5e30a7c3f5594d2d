// The list of gifts carried inside the program, so that names, prices and the streakable flag are
// known before any list has been fetched from the platform (first start, no network, list fetch
// disabled). It is approximate: cached and live data supersede it.
#pragma once

#include "gifts/catalogue_types.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::gifts {

// One gift of the built-in list: the gift as a source reports it, and its picture as a data URL
// when the list carries one.
struct FallbackEntry {
  SeenGift gift;
  std::optional<std::string> image;
};

// The JSON text of the built-in list.
[[nodiscard]] std::string_view fallback_gifts_text() noexcept;

// Parses the built-in list anew: every gift in file order, or the error (all or nothing).
[[nodiscard]] std::expected<std::vector<FallbackEntry>, std::string> parse_fallback_gifts();

// The same rules for any text in the built-in list's format.
[[nodiscard]] std::expected<std::vector<FallbackEntry>, std::string> parse_fallback_gifts_text(std::string_view text);

}  // namespace trovalen::gifts
