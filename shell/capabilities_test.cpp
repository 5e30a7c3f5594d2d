#include "shell/capabilities.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace trovalen::shell {
namespace {

using Op = ShellOperation;

TEST(Capabilities, GrantsPerWindow) {
  const Op all[] = {Op::app_version,          Op::event_listen,    Op::event_unlisten, Op::dialog_open,
                    Op::dialog_save,          Op::process_restart, Op::updater_check,  Op::updater_download_and_install,
                    Op::window_start_dragging};
  const std::set<Op> main = {
      Op::app_version, Op::event_listen,    Op::event_unlisten, Op::dialog_open,
      Op::dialog_save, Op::process_restart, Op::updater_check,  Op::updater_download_and_install};
  const std::set<Op> dock = {Op::event_listen, Op::event_unlisten, Op::window_start_dragging};
  for (Op op : all) {
    std::string name(shell_operation_name(op));
    EXPECT_EQ(operation_granted("main", op, true), main.contains(op)) << name;
    EXPECT_EQ(operation_granted("dock-float", op, true), dock.contains(op)) << name;
    EXPECT_FALSE(operation_granted("irl-display", op, true)) << name;
    EXPECT_FALSE(operation_granted("elsewhere", op, true)) << name;
    // A page from anywhere but the application's origin gets nothing, in any window.
    EXPECT_FALSE(operation_granted("main", op, false)) << name;
    EXPECT_FALSE(operation_granted("dock-float", op, false)) << name;
    // Names round-trip.
    EXPECT_EQ(parse_shell_operation(name), op);
  }
  EXPECT_FALSE(parse_shell_operation("process:exit"));
  EXPECT_FALSE(parse_shell_operation("Event:Listen"));
}

TEST(Capabilities, CommandsAreOpenToTheApplicationsPagesOnly) {
  EXPECT_TRUE(commands_granted("main", "dock_float_open", true));
  EXPECT_FALSE(commands_granted("main", "dock_float_open", false));
}

TEST(Capabilities, EachWindowCallsOnlyItsOwnCommands) {
  struct Case {
    std::string_view label;
    std::string_view command;
    bool granted;
  };
  const std::vector<Case> cases = {
      {"main", "settings_get", true},
      {"main", "irl_set_on", true},
      {"dock-float", "dock_float_status", true},
      {"dock-float", "dock_float_set_locked", true},
      {"dock-float", "dock_float_set_settings", true},
      {"dock-float", "dock_float_close", true},
      {"dock-float", "dock_float_open", false},
      {"dock-float", "dock_float_reset_position", false},
      {"dock-float", "settings_get", false},
      {"dock-float", "screens_add_irl", false},
      {"irl-display", "irl_status", false},
      {"irl-display", "dock_float_status", false},
      {"other", "settings_get", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands_granted(c.label, c.command, true), c.granted) << c.label << " " << c.command;
    EXPECT_FALSE(commands_granted(c.label, c.command, false)) << c.label << " " << c.command;
  }
}

}  // namespace
}  // namespace trovalen::shell
