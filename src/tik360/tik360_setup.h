// The TIK360 import's start-up: its commands over the points and taps stores, the viewer
// profiles and the backup made before a replacement, and the reading-mode launch over this
// system's processes; the live read of the boards and of the gift rankings.
#pragma once

#include "tik360/read_driver.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace trovalen {
struct StartupContext;
class ZezaStatusSlot;
}  // namespace trovalen
namespace trovalen::points {
struct PointsModule;
}
namespace trovalen::stats {
class ViewerProfiles;
}
namespace trovalen::backup {
struct BackupContext;
}
namespace trovalen::giftboards {
class GiftBoardsState;
}

namespace trovalen::tik360 {

// Test start-ups (the page bridge) may hand the live read a stand-in TIK360 program: it is
// launched in reading mode as the installed one would be, and no running TIK360 of the machine
// is looked at.
inline constexpr std::string_view kTik360Service = "tik360";
struct Tik360TestOptions {
  std::filesystem::path program;
  // The driver's waits, for tests that launch a stand-in which either quits at once or serves:
  // a short watch for a quit at start spares them the full one at each launch.
  std::optional<DriverTimings> timings;
};

struct Tik360SetupDeps {
  std::shared_ptr<points::PointsModule> points;
  std::shared_ptr<stats::ViewerProfiles> profiles;           // may be null
  std::shared_ptr<backup::BackupContext> backup;             // null: no replacement can be made
  std::shared_ptr<const ZezaStatusSlot> zeza_status;         // the live's status: no reading-mode launch during a live
  std::shared_ptr<giftboards::GiftBoardsState> gift_boards;  // null: no gift read is offered
  // The gift catalogue's ids, which the gift history import reads besides the gifts TIK360 knows.
  std::function<std::vector<std::uint64_t>()> catalogue_gift_ids;
};

// What a test puts in place of TIK360's widget socket (test override `kWidgetSocketService`): the
// port of a stand-in, spoken to without the check that its listener is a TIK360 process, and the
// highest gift id the history import asks about.
struct WidgetSocketTestOptions {
  std::uint16_t port = 0;
  std::uint64_t probed_gift_ids = 3'000'000;
};
inline constexpr std::string_view kWidgetSocketService = "tik360_widget_socket";

void setup_tik360(StartupContext& ctx, Tik360SetupDeps deps);

}  // namespace trovalen::tik360
