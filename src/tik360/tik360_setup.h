// The TIK360 import's start-up: its commands over the points and taps stores, the viewer
// profiles and the backup made before a replacement, and the reading-mode launch over this
// system's processes; the live read of the boards and of the gift rankings.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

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
};

struct Tik360SetupDeps {
  std::shared_ptr<points::PointsModule> points;
  std::shared_ptr<stats::ViewerProfiles> profiles;           // may be null
  std::shared_ptr<backup::BackupContext> backup;             // null: no replacement can be made
  std::shared_ptr<const ZezaStatusSlot> zeza_status;         // the live's status: no reading-mode launch during a live
  std::shared_ptr<giftboards::GiftBoardsState> gift_boards;  // null: no gift read is offered
};

void setup_tik360(StartupContext& ctx, Tik360SetupDeps deps);

}  // namespace trovalen::tik360
