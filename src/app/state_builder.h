// The state builder: creates every store and long-lived worker of the application, once per
// process, in a strict order, and returns the one `AppState`. Only a data folder that cannot be
// had stops the start; every other failure degrades one feature with a start-up warning or a
// log line.
#pragma once

#include "app/app_state.h"
#include "async/cancellation_token.h"
#include "base/version.h"
#include "platform/data_folder.h"
#include "startup/test_overrides.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trovalen {
class Clock;
class DayClock;
class LiveConsumers;
class UiEvents;
namespace async {
class Runtime;
}
namespace platform {
class SecretStore;
}

// What the builder takes from its surroundings; `from_system` reads the real folders.
struct SetupEnv {
  std::optional<std::filesystem::path> app_data_dir;  // the data folder; nothing stops the start
  // What the start found of the data folder's rights before anything was opened in it (one open to
  // other accounts' writes is said); a hand-built environment found nothing.
  platform::DataFolderAccess data_folder_access;
  std::optional<std::filesystem::path> app_local_data_dir;  // the application's local folder
  std::optional<std::filesystem::path> local_data_dir;      // the user's local application-data folder
  std::optional<std::filesystem::path> documents_dir;       // the user's documents folder
  // The user's configuration folder, outside the data folder: where the start notes the warnings
  // it gave when the data folder takes no such note (none: nowhere else).
  std::optional<std::filesystem::path> config_dir;
  // The folder of resources installed with the program (the IRL animations; a game's catalogue
  // file there replaces its built-in copy), or the text saying which folder is missing (then the
  // built-in catalogue copies only, and no IRL animations).
  std::expected<std::filesystem::path, std::string> resource_dir =
      std::unexpected(std::string("dossier des ressources introuvable"));
  std::shared_ptr<platform::SecretStore> secrets;  // may be null: the key then stays in the file
  std::shared_ptr<Clock> clock;
  std::shared_ptr<DayClock> day_clock;
  async::Runtime* runtime = nullptr;
  UiEvents* ui = nullptr;
  // The gift catalogue reaches the platform and runs its refresh and learning tasks (on from the
  // system; a hand-built environment keeps it offline).
  bool gift_network = false;
  // The overlay server's port; none: TROVALEN_OVERLAY_PORT or 17910 (tests ask for 0, any free port).
  std::optional<std::uint16_t> overlay_port;
  // The key that the shell's web views send to the overlay server with their requests, made for
  // this run; empty: the server knows no web view by its key.
  std::string overlay_view_key;
  // Told the overlay server's port once it listens (on a thread of the runtime).
  std::function<void(std::uint16_t)> on_overlay_bound;
  // What tests put in place of the features' outside services and system facilities, by each
  // service's name (the live's adapter, the sound search, the voices, the key presses, the link
  // names...); empty in the shipped program, where every feature reaches the real ones.
  TestOverrides test_overrides;

  static SetupEnv from_system(async::Runtime& runtime, UiEvents& ui);
};

// The folder of installed resources: "resources" beside the executable when it is a folder (every
// build puts it there, as an installed program has it); otherwise the text naming the folder
// looked for.
[[nodiscard]] std::expected<std::filesystem::path, std::string> locate_resource_dir(
    const std::optional<std::filesystem::path>& executable);

// Builds the application state. `token` is the shared cancellation token; every task the
// builder starts gets its own handle of it.
[[nodiscard]] std::expected<std::shared_ptr<AppState>, std::string> setup_state(const SetupEnv& env,
                                                                                async::CancellationToken token);

// Every live consumer of the program, each registered by its own feature's setup, over the stores
// of `env`'s data folder: the start-up run offline (no runtime, so no task, saver or server runs,
// and no network), for the benchmarks of the live path. `state` holds what the consumers use.
struct ProgramLive {
  std::shared_ptr<AppState> state;
  std::shared_ptr<LiveConsumers> consumers;
};
[[nodiscard]] std::expected<ProgramLive, std::string> program_live_consumers(SetupEnv env);

}  // namespace trovalen
