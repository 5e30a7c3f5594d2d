// How one live event changes the map from TikTok handles to viewer ids that the points keep.
#pragma once

#include "live_records/zeza_event.h"

#include <optional>
#include <string>

namespace trovalen::zeza {

// The handle key (`normalize_handle`) to map to the viewer's id, when the viewer has a handle
// and an id of 1 to 24 ASCII digits (white space around it ignored) that is not all zeros.
std::optional<std::string> handle_mapping(const ZezaUser& user);

}  // namespace trovalen::zeza
