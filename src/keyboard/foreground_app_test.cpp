#include "keyboard/capture.h"
#include "platform/processes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace trovalen::keyboard {
namespace {

TEST(KeyboardForegroundApp, WhatTheCaptureKeepsOfTheWindowInFront) {
  const auto self = platform::current_process_id();
  const std::string own_exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // The parent of this test runs something else than this test (ctest, a shell).
  const auto parent = static_cast<std::uint32_t>(::getppid());
  const auto parent_exe = platform::process_executable_name(parent);
  ASSERT_TRUE(parent_exe);
  ASSERT_NE(*parent_exe, own_exe);

  struct Case {
    std::optional<platform::ForegroundWindow> window;
    ForegroundApp expected;
  };
  const Case cases[] = {
      {std::nullopt, ForegroundApp{}},
      {platform::ForegroundWindow{7, 0}, ForegroundApp{7, std::nullopt, Elevation::unknown}},
      {platform::ForegroundWindow{8, self}, ForegroundApp{8, "trovalen-app.exe", Elevation::not_elevated}},
      {platform::ForegroundWindow{9, parent}, ForegroundApp{9, parent_exe, Elevation::not_elevated}},
      // A process id that no process holds (above the kernel's limit of 2^22).
      {platform::ForegroundWindow{10, 0x7FFFFFFF}, ForegroundApp{10, std::nullopt, Elevation::unknown}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foreground_app_of(c.window), c.expected) << (c.window ? c.window->window : 0);
  }
}

}  // namespace
}  // namespace trovalen::keyboard
