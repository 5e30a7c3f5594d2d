// A web hook's address template read for what it calls: each placeholder ("{pseudo}") stands for
// a sample value while the address is parsed, so that the host and port read as they will at send
// time whatever the viewer's values.
#pragma once

#include <string>
#include <string_view>

namespace trovalen::webhook_address {

// The sample that stands for a placeholder while templates are checked.
[[nodiscard]] std::string sample_placeholder_value(std::string_view name);
// The address with each placeholder replaced by its percent-encoded sample.
[[nodiscard]] std::string render_sample_address(std::string_view url);
// The host, with ":" and the port when the address names one other than its scheme's default;
// empty when the address does not parse.
[[nodiscard]] std::string webhook_host_label(std::string_view url);

}  // namespace trovalen::webhook_address
