// Bringing a creation within the model's limits before it is stored or shown: malformed keys,
// names, colours, picture names and links repaired or emptied, sizes and places clamped, repeated
// element ids replaced, long lists and texts cut. Never fails; touches nothing but the record.
#pragma once

#include "creation_kit/records.h"

#include <functional>
#include <string>
#include <string_view>

namespace trovalen::creations {

inline constexpr std::string_view kDefaultCreationName = "Mon overlay";
inline constexpr std::string_view kDefaultElementName = "Sans nom";
inline constexpr std::string_view kDefaultCaseDesign = "cartes-arrondies";
inline constexpr std::size_t kMaxNameChars = 40;
inline constexpr std::size_t kMaxTextChars = 300;
inline constexpr std::size_t kMaxElements = 300;
inline constexpr std::size_t kMaxCaseEdits = 200;

// Where new short identifiers come from (8 lower-case hexadecimal digits).
using NewShortId = std::function<std::string()>;

// The text cleaned by the shared sanitiser, at most 40 characters, without white space at its
// ends; `fallback` when nothing is left.
[[nodiscard]] std::string clean_creation_name(std::string_view text, std::string_view fallback);

// "#" and six hexadecimal digits, lower-cased; `fallback` for any other text.
[[nodiscard]] std::string clean_colour(std::string_view text, std::string_view fallback);

// A shape look unchanged; a design look's style kept when it is a slug, else "cartes-arrondies";
// a frame look's file kept when it is a creation picture name, else empty.
[[nodiscard]] CaseLook clean_case_look(const CaseLook& look);

// The creation within every limit of the model; normalising it again changes nothing.
[[nodiscard]] Creation normalize_creation(Creation creation, const NewShortId& new_id);

}  // namespace trovalen::creations
