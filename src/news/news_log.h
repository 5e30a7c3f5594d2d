// The news module's log target.
#pragma once

#include "base/logging.h"

namespace trovalen::news {
inline constexpr auto news_log = logging::logger<"trovalen_app::news">;
}
