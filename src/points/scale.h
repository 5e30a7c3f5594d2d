// The point scale: how many points each kind of live event earns, read once at start-up from
// "points.json". A file older than version 2 is replaced once by the default scale (a diamond
// is worth one point, nothing else earns).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace trovalen::points {

struct PointsScale {
  std::uint64_t diamond = 1;
  std::uint64_t like = 0;
  std::uint64_t follow = 0;
  std::uint64_t share = 0;
  std::uint64_t subscribe = 0;
  std::uint64_t chat = 0;
  friend bool operator==(const PointsScale&, const PointsScale&) = default;
};

// Each factor of a file is held to this.
inline constexpr std::uint64_t kMaxScaleFactor = 100'000;
inline constexpr std::uint32_t kScaleVersion = 2;

// The scale in use and the notice for the start-up warnings when the file was unreadable.
struct LoadedScale {
  PointsScale scale;
  std::optional<std::string> notice;
};

// Reads the scale: no file gives the default (and writes nothing); an unreadable one is set
// aside and its ".bak" or the default used, with a notice; a readable file below version 2 is
// replaced by the version-2 default file and the default is used. Never fails.
[[nodiscard]] LoadedScale load_scale(const std::filesystem::path& path);

}  // namespace trovalen::points
