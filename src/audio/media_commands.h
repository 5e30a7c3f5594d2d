// The interface's commands on the media library: list, import, rename, users and deletion.
#pragma once

#include "audio/media_library.h"
#include "base/locked.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class UiEvents;
namespace commands {
class CommandTable;
}
}  // namespace trovalen

namespace trovalen::audio {

// One media overlay that shows a media.
struct MediaUser {
  std::string overlay_id;
  std::string overlay;
  friend bool operator==(const MediaUser&, const MediaUser&) = default;
};

// The overlays' side of a media's users; the overlay settings and show queues provide it.
class MediaOverlayUsers {
 public:
  virtual ~MediaOverlayUsers() = default;
  [[nodiscard]] virtual std::vector<MediaUser> find(std::string_view file) = 0;
  // Takes the media out of every media overlay, saves the overlays and tells the interface;
  // "Impossible d'enregistrer les overlays : …" when they cannot be saved.
  [[nodiscard]] virtual std::expected<void, std::string> clear_media(std::string_view file) = 0;
  // Ends the plays of the media, shown or waiting, in the live and preview show queues.
  virtual void end_plays(std::string_view file) = 0;
};
using MediaOverlayUsersSlot = Locked<std::shared_ptr<MediaOverlayUsers>>;

struct MediaCommandDeps {
  std::shared_ptr<MediaLibrary> library;
  std::shared_ptr<MediaOverlayUsersSlot> overlay_users;  // empty slot: no overlay shows a media
};

void emit_media_changed(UiEvents* ui, const MediaLibrary& library);

void register_media_commands(commands::CommandTable& table, MediaCommandDeps deps);

}  // namespace trovalen::audio
