// A store folder in a temporary folder with a clock the test moves: Wednesday 11 March 2026 at
// noon (UTC) unless told otherwise.
#pragma once

#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "points/store.h"

#include <chrono>
#include <memory>

namespace trovalen::points::testing {

using namespace std::chrono_literals;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

inline std::uint64_t unix_ms(std::chrono::year_month_day day, std::chrono::hours hour = 12h) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>((std::chrono::sys_days{day} + hour).time_since_epoch())
          .count());
}

inline constexpr std::chrono::year_month_day kWednesday{std::chrono::year{2026}, std::chrono::March,
                                                        std::chrono::day{11}};

struct StoreFixture {
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(unix_ms(kWednesday));
  std::filesystem::path folder = dir / "points";

  OpenedStore open() { return open_points_store(folder, clock, clock); }
  std::shared_ptr<PointsStore> store() { return open().store; }
};

inline Viewer viewer(std::string id, std::string nick, std::optional<std::string> avatar = std::nullopt) {
  return Viewer{std::move(id), std::move(nick), std::move(avatar)};
}

}  // namespace trovalen::points::testing
