// What the ranked list and the CSV export read of the statistics' viewer profiles. The
// statistics implement it over their registry; without it no viewer has a profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trovalen::points {

struct ViewerProfile {
  std::uint32_t lives = 0;
  std::uint64_t first_seen_ms = 0;
  std::uint64_t last_seen_ms = 0;
  std::optional<std::string> team_name;
  std::optional<std::uint8_t> team_level;
  friend bool operator==(const ViewerProfile&, const ViewerProfile&) = default;
};

class ViewerProfileReader {
 public:
  virtual ~ViewerProfileReader() = default;
  // The profile of each id (compared byte for byte), in order, read in one pass under the
  // registry's lock.
  [[nodiscard]] virtual std::vector<std::optional<ViewerProfile>> read_profiles(
      std::span<const std::string> ids) const = 0;
};

}  // namespace trovalen::points
