// The start-up environment of the shell's tests: the application's folders under a throw-away
// folder, the system clock, and the given runtime and interface events.
#pragma once

#include "app/state_builder.h"
#include "base/clock.h"
#include "fakes/temp_dir.h"

#include <filesystem>
#include <memory>

namespace trovalen::shell::testing {

// The application's folders under `dir`.
inline SetupEnv test_env(const std::filesystem::path& dir, async::Runtime& runtime, UiEvents& ui) {
  SetupEnv env;
  env.app_data_dir = dir / "Roaming" / "com.trovalen.zeza";
  env.app_local_data_dir = dir / "Local" / "com.trovalen.zeza";
  env.local_data_dir = dir / "Local";
  env.documents_dir = dir / "Documents";
  auto clock = std::make_shared<SystemClock>();
  env.clock = clock;
  env.day_clock = clock;
  env.runtime = &runtime;
  env.ui = &ui;
  return env;
}

inline SetupEnv test_env(const trovalen::testing::TempDir& dir, async::Runtime& runtime, UiEvents& ui) {
  return test_env(dir.path(), runtime, ui);
}

}  // namespace trovalen::shell::testing
