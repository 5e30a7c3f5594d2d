// Bringing a dock profile into the values the dock page can draw without further checks: every
// colour well formed, every word an allowed one, every number within its bounds, the zone order
// and the figures complete, the name clean, the id valid or empty. Silent and total: whatever is
// out of bounds takes its bound or the default profile's value. Pure; any thread.
#pragma once

#include "dock_profiles/records.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace trovalen::dock_profiles {

// The most profiles a file keeps.
inline constexpr std::size_t kMaxProfiles = 30;

// `text` trimmed of white space and in small ASCII letters when that is "#" and six hexadecimal
// digits, else `fallback`.
[[nodiscard]] std::string hex_colour_or(std::string_view text, std::string_view fallback);

// `text` when it is one of `allowed` exactly (case counts, nothing trimmed), else `fallback`.
[[nodiscard]] std::string word_or(std::string_view text, std::initializer_list<std::string_view> allowed,
                                  std::string_view fallback);

// Whether `text` is a profile id: "p-" and 8 digits or small letters a to f, nothing else.
[[nodiscard]] bool is_profile_id(std::string_view text) noexcept;

// The name as stored: control characters gone, white space collapsed, at most 40 characters;
// "Mon dock" when nothing is left. Every other character is kept as typed ("<" and ">" too):
// the pages insert names as text, never as markup.
[[nodiscard]] std::string clean_profile_name(std::string_view name);

// The profile within its bounds (an invalid id becomes empty).
[[nodiscard]] DockProfile normalize_dock_profile(DockProfile profile);

// The file as stored: every profile normalised; profiles with an empty id, with an id taken
// before them, or past the 30th dropped; `obs` and `float` kept only when they name a kept
// profile; `version` 1; `rev` unchanged.
[[nodiscard]] ProfilesFile normalize_profiles_file(ProfilesFile file);

}  // namespace trovalen::dock_profiles
