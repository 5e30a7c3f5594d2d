// The gift catalogue's start-up: its two network services (or their switched-off forms), the
// load from the built-in list and the gifts folder, the hooks that reach the pages, and its two
// long-lived tasks.
#pragma once

#include "async/cancellation_token.h"
#include "gifts/catalogue.h"
#include "gifts/gift_list_fetch.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace trovalen {
class Clock;
class SettingsStore;
class UiEvents;
struct StartupContext;
namespace async {
class Runtime;
}
}  // namespace trovalen

namespace trovalen::gifts {

// The folder of the gift cache inside the user's roaming application-data folder.
[[nodiscard]] std::filesystem::path gift_folder_in(const std::filesystem::path& roaming_folder);

struct GiftSetup {
  std::optional<std::filesystem::path> roaming_folder;  // none: the catalogue keeps nothing on disk
  // Whether the catalogue reaches the platform (list and pictures) and runs its tasks.
  bool network = false;
  async::Runtime* runtime = nullptr;  // runs the tasks and the blocking work
  UiEvents* ui = nullptr;             // receives gifts_updated and gifts_progress
  std::shared_ptr<const Clock> clock;
  async::CancellationToken token;  // each task gets its own handle
  RoomIdLookup room_id;            // the live room of a user name, when connected
};

// Builds the catalogue and starts the learning task, then the refresh loop.
std::shared_ptr<GiftCatalogue> setup_gift_catalogue(const GiftSetup& setup);

// The gift catalogue's start-up: the cache beside the data folder (in the roaming folder that
// holds it), its learning and refresh tasks when the start-up reaches the network, the gift
// commands and the live learning.
// `room_id` gives the room of the live being watched, for the list request (the live starts after
// the catalogue, so the start-up hands it a look-up that it fills later).
[[nodiscard]] std::shared_ptr<GiftCatalogue> setup_gifts(StartupContext& ctx, std::shared_ptr<SettingsStore> settings,
                                                         RoomIdLookup room_id = {});

}  // namespace trovalen::gifts
