// What the back end refuses of a share's fields and of a library picture, over the limits table
// that the interface checks with (sharing/limits_table.h): the same limits and the same texts on
// both sides, so a caller that skips the interface's checks is refused as the interface would.
#pragma once

#include "sharing/limits_table.h"
#include "sharing/share_copy.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::sharing {

// A share's title and games as they are sent (the title trimmed, the games without repeats):
// the French text of the first limit they break, or nothing.
[[nodiscard]] std::optional<std::string> share_fields_problem(std::string_view title,
                                                              const std::vector<std::string>& games);

// The author's handle as it is sent (trimmed, without its "@"): the French text when it is too
// long, or nothing.
[[nodiscard]] std::optional<std::string> author_problem(std::string_view author);

// The part of a report's reason that is sent: its first characters up to the limit.
[[nodiscard]] std::string_view report_reason_sent(std::string_view reason);

// A picture of `bytes` bytes and of `size` (nothing: a header not recognised, judged by its bytes
// alone) is over the share limits.
[[nodiscard]] bool over_share_limits(std::uint64_t bytes, std::optional<ImageSize> size);

// The French text when a library picture breaks its limits, or nothing.
[[nodiscard]] std::optional<std::string> library_picture_problem(std::uint64_t bytes, std::optional<ImageSize> size);

}  // namespace trovalen::sharing
