// The names of a creation's pictures: uploaded pictures ("f-" names, files of the creation's own
// folder) and pictures of the shared image library ("b-" names, never stored locally), and the
// rule that says which files of its folder a creation's elements use.
#pragma once

#include "creation_kit/records.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::creations {

// "b-", 12 lower-case hexadecimal digits, ".", then "png", "jpg" or "webp"; nothing else.
[[nodiscard]] bool is_library_image_name(std::string_view name);

// "f-", 16 lower-case hexadecimal digits, ".", then "png", "jpg", "gif" or "webp".
[[nodiscard]] bool is_creation_image_name(std::string_view name);

// Eight characters, each a digit or a lower-case letter a to f: a creation's key, an element id.
[[nodiscard]] bool is_short_id(std::string_view text);

// The distinct names that the elements count as files of their creation: an image's `file` and a
// case's `picture` unless they are library names, a frame look's `file`, a picture background's
// `file`, and the `image` of every grid override; never the empty name.
[[nodiscard]] std::set<std::string_view> creation_image_files(const std::vector<Element>& elements);

// The same names, owned, in ascending byte order.
[[nodiscard]] std::vector<std::string> list_creation_images(const std::vector<Element>& elements);

}  // namespace trovalen::creations
