// The base of the overlay server's linked addresses: the server's base address followed by "/k/"
// and the overlay link code, to which a page path is appended.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace trovalen::desktop_kit {

// `base` without its trailing slashes; empty stays empty; a base already holding "/k/" is kept;
// otherwise "/k/" and the code `link_code` gives (called only then) are appended.
[[nodiscard]] std::string overlay_link_base(std::string_view base, const std::function<std::string()>& link_code);

}  // namespace trovalen::desktop_kit
