#include "tik360/process_scan.h"

#include <gtest/gtest.h>

namespace trovalen::tik360 {
namespace {

platform::ProcessInfo process(std::uint32_t pid, std::string name, std::vector<std::string> args = {}) {
  platform::ProcessInfo info;
  info.pid = pid;
  info.name = std::move(name);
  info.args = std::move(args);
  return info;
}

TEST(ProcessScan, NamesAndDebuggingPorts) {
  for (const char* name : {"tik360", "TIK360.exe", "Tik360-Dashboard", "tik360-dashboard.EXE"}) {
    EXPECT_TRUE(is_tik360_process_name(name)) << name;
  }
  for (const char* name : {"tik3600", "tik360.exe.bak", "tık360", ""})
    EXPECT_FALSE(is_tik360_process_name(name)) << name;

  struct Case {
    std::vector<std::string> args;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {{"tik360", "--remote-debugging-port=9222"}, 9222},
      {{"tik360", "--remote-debugging-port", " \"9333\" "}, 9333},
      {{"tik360", "--remote-debugging-port=0", "--remote-debugging-port=+77"}, 77},
      {{"tik360", "--remote-debugging-port", "--remote-debugging-port=5"}, 5},
      {{"tik360", "--remote-debugging-port=65536"}, std::nullopt},
      {{"tik360", "--remote-debugging-port=12a"}, std::nullopt},
      {{"tik360", "--Remote-Debugging-Port=9222"}, std::nullopt},
      {{"tik360", "--remote-debugging-port"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(debugging_port_of(c.args), c.port) << ::testing::PrintToString(c.args);
}

TEST(ProcessScan, FirstPortOfTheTik360ProcessesOnly) {
  const auto found = scan_tik360_processes({process(1, "chrome", {"chrome", "--remote-debugging-port=9000"}),
                                            process(2, "tik360", {"tik360"}),
                                            process(3, "tik360-dashboard", {"x", "--remote-debugging-port=9222"}),
                                            process(4, "TIK360", {"x", "--remote-debugging-port=9333"})});
  EXPECT_TRUE(found.running);
  EXPECT_EQ(found.port, 9222);
  EXPECT_EQ(found.pids, (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_FALSE(scan_tik360_processes({process(1, "chrome")}).running);
}

}  // namespace
}  // namespace trovalen::tik360
