// The ranked list's and the CSV export's profiles read from the statistics' viewer profiles.
#pragma once

#include "points/profiles.h"

#include <memory>

namespace trovalen::stats {
class ViewerProfiles;
}

namespace trovalen::points {

// A reader over the statistics' registry; none without a registry (no viewer has a profile).
[[nodiscard]] std::shared_ptr<const ViewerProfileReader> stats_profile_reader(
    std::shared_ptr<const stats::ViewerProfiles> profiles);

}  // namespace trovalen::points
