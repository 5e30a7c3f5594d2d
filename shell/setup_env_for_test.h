// The start-up environment of the shell's tests: the application's folders under a throw-away
// folder, the system clock, the given runtime and interface events, and link names that lead to
// this machine.
#pragma once

#include "app/state_builder.h"
#include "async/cancellation_token.h"
#include "base/clock.h"
#include "fakes/loopback_port.h"
#include "fakes/temp_dir.h"
#include "overlay/link_names.h"
#include "overlay/overlay_setup.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::shell::testing {

// Unless the test gave its own, a resolver by which every local link name leads to 127.0.0.1, as
// a working network resolves them. The test machines may reach no name service: the program then
// takes the local links for blocked and, 4 s after start, opens its notice about them, which
// every dialog the test asks for later waits behind, so that a loaded machine, bringing the
// test's dialogs after it, failed tests that never look at the links.
inline void resolve_link_names_locally(TestOverrides& overrides) {
  if (overrides.find<const overlay::ResolveName>(overlay::kLinkNamesService)) return;
  overrides.set<const overlay::ResolveName>(
      overlay::kLinkNamesService,
      std::make_shared<overlay::ResolveName>(
          [](std::string, std::uint16_t) -> boost::asio::awaitable<std::optional<std::vector<std::string>>> {
            co_return std::vector<std::string>{"127.0.0.1"};
          }));
}

// A silent name server: every look-up of a link name waits until `answer` is set (then the names
// lead to 127.0.0.1), or ends unanswered when `token` fires; the links' host stays unchosen.
inline void resolve_link_names_once_answered(TestOverrides& overrides, std::shared_ptr<std::atomic<bool>> answer,
                                             async::CancellationToken token) {
  overrides.set<const overlay::ResolveName>(
      overlay::kLinkNamesService,
      std::make_shared<overlay::ResolveName>([answer, token](std::string, std::uint16_t)
                                                 -> boost::asio::awaitable<std::optional<std::vector<std::string>>> {
        while (!answer->load()) {
          if (!co_await async::sleep_for(token, std::chrono::milliseconds(20))) co_return std::nullopt;
        }
        co_return std::vector<std::string>{"127.0.0.1"};
      }));
}

// The application's folders under `dir`, and an overlay port of its own, free a moment ago: the
// program's default one may be held by another program of this machine or by a test running
// beside this one, and the server then waits for it (however long), its pages unserved, and
// takes it when it comes free, in the middle of the test.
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
  env.overlay_port = trovalen::testing::unused_loopback_port();
  resolve_link_names_locally(env.test_overrides);
  return env;
}

inline SetupEnv test_env(const trovalen::testing::TempDir& dir, async::Runtime& runtime, UiEvents& ui) {
  return test_env(dir.path(), runtime, ui);
}

}  // namespace trovalen::shell::testing
