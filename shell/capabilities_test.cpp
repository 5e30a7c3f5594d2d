#include "shell/capabilities.h"

#include <gtest/gtest.h>

#include <set>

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
  EXPECT_TRUE(commands_granted(true));
  EXPECT_FALSE(commands_granted(false));
}

}  // namespace
}  // namespace trovalen::shell
